// What firmware code prints on standard output or standard error, and how
// often a part stands in it.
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

template <class F>
std::string stderr_of(F&& fn) {
    std::fflush(stderr);
    testing::internal::CaptureStderr();
    fn();
    std::fflush(stderr);
    return testing::internal::GetCapturedStderr();
}

// How often part stands in text, overlapping runs each counted.
inline int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

}  // namespace vxtest

#endif
