// The board flavour of the seams: board paths, descriptors and clocks are the
// real ones. Runs against the host's own file system, inside a temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "port_clock.h"
#include "port_dev.h"
#include "port_path.h"

namespace {

// Exercises the port_* calls with no sandbox and no virtual clock in place, so paths, descriptors,
// modes and time come from the host. The path checks run from a table, each row with its own
// buffer length and expected errno. The file test works in a fresh temporary folder that its
// fixture creates before the test and deletes after it. The last test needs no second thread,
// because its deadline has passed before the wait begins.
TEST(BoardFlavour, PathMapIsTheIdentityWhereItFits) {
    struct Case {
        const char* path;
        size_t len;
        int rc;
        int err;
    };
    const Case cases[] = {
        {"/mnt/app_data/system.ini", 64, 0, 0},
        {"./uvc_app.conf", 15, 0, 0},  // exactly fits with its terminator
        {"./uvc_app.conf", 14, -1, ENAMETOOLONG},
        {nullptr, 64, -1, EINVAL},
    };
    for (const auto& c : cases) {
        // Known text shows that a refused mapping leaves the buffer alone. The path
        // "./uvc_app.conf" has 14 characters, so a length of 15 holds it with its terminator and
        // 14 does not.
        char out[64] = "untouched";
        errno = 0;
        EXPECT_EQ(port_path_map(c.path, out, c.len), c.rc) << (c.path ? c.path : "null");
        EXPECT_EQ(errno, c.err) << (c.path ? c.path : "null");
        EXPECT_STREQ(out, c.rc == 0 ? c.path : "untouched");
    }
}

struct BoardFiles : ::testing::Test {
    std::string dir;
    BoardFiles() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/vx-board-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = tmpl;
    }
    ~BoardFiles() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

TEST_F(BoardFiles, DescriptorsAndFilesAreTheRealOnes) {
    const std::string a = dir + "/a.ini", b = dir + "/b.ini";
    // With a umask of 077 the file would get 0600 instead of 0640. The old mask is put back before
    // the ASSERT, which may leave the test early.
    mode_t old = umask(0);
    int fd = port_open(a.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0640);  // the mode travels through the varargs
    umask(old);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(port_write(fd, "af=1\n", 5), 5);
    EXPECT_EQ(port_lseek(fd, 0, SEEK_CUR), 5);
    EXPECT_EQ(port_close(fd), 0);

    struct stat st;
    ASSERT_EQ(port_stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(st.st_size, 5);

    ASSERT_EQ(port_rename(a.c_str(), b.c_str()), 0);
    EXPECT_NE(port_access(a.c_str(), F_OK), 0);
    FILE* f = port_fopen(b.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[16] = {};
    EXPECT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    EXPECT_STREQ(line, "af=1\n");

    EXPECT_EQ(port_open((dir + "/none").c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(BoardFlavour, ConditionWaitPastItsDeadlineReturnsTimedOut) {
    pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cv = PTHREAD_COND_INITIALIZER;
    timespec past{};
    ASSERT_EQ(port_clock_gettime(CLOCK_MONOTONIC, &past), 0);
    pthread_mutex_lock(&mu);
    EXPECT_EQ(port_cond_timedwait(&cv, &mu, CLOCK_MONOTONIC, &past), ETIMEDOUT);
    pthread_mutex_unlock(&mu);
}

}  // namespace
