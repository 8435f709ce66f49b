// The run command's look for what running needs, and the set-up's package
// sets: running sets up only what it needs, the test command everything.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "sim.h"

namespace {

// Standard output and exit status of a shell command line.
std::pair<std::string, int> run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {"", -1};
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::set<std::string> packages(const std::string& args) {
    std::istringstream in(run("bash " VX_SOURCE_DIR "/scripts/setup " + args).first);
    std::set<std::string> s;
    for (std::string l; std::getline(in, l);) s.insert(l);
    return s;
}

TEST(RunSetUpTest, RunningSetsUpOnlyWhatItNeedsAndTheTestsEverything) {
    const std::set<std::string> for_run = packages("run --list"), all = packages("--list");
    for (const char* p : {"cmake", "ninja-build", "pkg-config", "libsdl2-image-dev", "libavcodec-dev", "libssl-dev",
                          "libiniparser-dev", "libcjson-dev", "libasound2-dev", "libturbojpeg0-dev"}) {
        EXPECT_EQ(for_run.count(p), 1u) << p;
        EXPECT_EQ(all.count(p), 1u) << p;
    }
    for (const std::string& p : for_run) {
        EXPECT_EQ(p.find(':'), std::string::npos) << p;  // another architecture's
        EXPECT_EQ(p.find("arm"), std::string::npos) << p;
        EXPECT_EQ(p.find("qemu"), std::string::npos) << p;
        EXPECT_EQ(all.count(p), 1u) << p;
    }
    for (const char* p : {"g++-arm-linux-gnueabihf", "qemu-user", "libsdl2-dev:armhf", "libgtest-dev", "clang-format"})
        EXPECT_EQ(all.count(p), 1u) << p;
    EXPECT_NE(run("bash " VX_SOURCE_DIR "/scripts/setup bogus 2>/dev/null").second, 0);
}

// The look with a PATH that has some tools and a pkg-config that knows some
// libraries: it names what is missing, and succeeds only when nothing is.
TEST(RunSetUpTest, TheRunCommandNamesWhatItLacks) {
    vxsim::Sandbox sb;
    struct Case {
        const char* tools;    // on the PATH besides dirname
        const char* unknown;  // libraries the fake pkg-config does not know
        const char* missing;  // what the command says
    } cases[] = {
        {"cmake ninja pkg-config cc c++", "", ""},
        {"cmake ninja pkg-config cc c++", "sdl2 libavcodec", "sdl2 libavcodec"},
        {"cmake pkg-config cc c++", "", "ninja"},
        {"cmake ninja cc c++", "", "pkg-config"},
        {"ninja pkg-config cc", "libcrypto", "cmake c++ libcrypto"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tools + std::string(" / ") + c.unknown);
        const std::string bin = sb.dir() + "/bin" + std::to_string(++n);
        ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
        ASSERT_EQ(symlink("/usr/bin/dirname", (bin + "/dirname").c_str()), 0);
        std::istringstream tools(c.tools);
        for (std::string t; tools >> t;) {
            if (t == "pkg-config") {
                std::ofstream f(bin + "/pkg-config");
                f << "#!/bin/sh\nfor m in " << c.unknown << "; do [ \"$2\" = \"$m\" ] && exit 1; done\nexit 0\n";
                f.close();
                ASSERT_EQ(chmod((bin + "/pkg-config").c_str(), 0755), 0);
            } else {
                ASSERT_EQ(symlink("/bin/true", (bin + "/" + t).c_str()), 0);
            }
        }
        const auto [out, status] = run("PATH=" + bin + " /bin/bash " VX_SOURCE_DIR "/scripts/run --missing");
        EXPECT_EQ(out, std::string(c.missing) + "\n");
        EXPECT_EQ(status == 0, std::string(c.missing).empty()) << status;
    }
}

}  // namespace
