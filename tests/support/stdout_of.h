// What a piece of firmware prints on standard output.
#ifndef VX_TEST_STDOUT_OF_H
#define VX_TEST_STDOUT_OF_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vxtest {

template <class F>
std::string stdout_of(F&& fn) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace vxtest

#endif
