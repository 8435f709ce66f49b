// The USB camera configuration file: defaults without a file, the file's
// values, the failure lines, path limits and lookups without a service.
#include <gtest/gtest.h>

#include <string>

#include "sim.h"
#include "support/stdout_of.h"
#include "vx_uvc_conf.h"

namespace {

using vxtest::count_of;
using vxtest::stderr_of;

const char kFailLine[] = "open config file failuer[./uvc_app.conf], returen default value:";

struct UvcConfTest : ::testing::Test {
    vxsim::Sandbox sb;
    void TearDown() override { Vx_Config_Svc_Release(); }
};

// What the gadget looks up at its first start: cache size and count, then the
// device's image size and bulk size (default: the image size just read).
struct GadgetSizes {
    int cache_image, cache_count, image, bulk;
};
GadgetSizes gadget_lookups() {
    GadgetSizes g;
    g.cache_image = Vx_Config_Get_Value("uvc:imagesize", 1843200);
    g.cache_count = Vx_Config_Get_Value("uvc:cache_count", 6);
    g.image = Vx_Config_Get_Value("uvc:imagesize", 20736000);
    g.bulk = Vx_Config_Get_Value("uvc:bulksize", g.image);
    return g;
}

TEST_F(UvcConfTest, WithoutTheFileEveryLookupPrintsAndAnswersItsDefault) {
    int created = -1;
    GadgetSizes g{};
    std::string err = stderr_of([&] {
        created = Vx_Config_Svc_Creat(VX_UVC_CONF_FILE);
        g = gadget_lookups();
    });
    ASSERT_EQ(created, 0);
    EXPECT_EQ(g.cache_image, 1843200);
    EXPECT_EQ(g.cache_count, 6);
    EXPECT_EQ(g.image, 20736000);
    EXPECT_EQ(g.bulk, 20736000);
    EXPECT_EQ(count_of(err, kFailLine), 5);  // the multi-payload flag at creation, then four
    EXPECT_NE(err.find(std::string(kFailLine) + "20736000\n"), std::string::npos);
    EXPECT_EQ(pstConfigSvc.load()->s32MultiPayload, 0);
}

TEST_F(UvcConfTest, FileValuesAreReadAtEveryLookup) {
    vxsim::write_file(VX_UVC_CONF_FILE, "[stream]\nis_multi_payload = 1\n[uvc]\nimagesize = 4000000\n");
    ASSERT_EQ(Vx_Config_Svc_Creat(VX_UVC_CONF_FILE), 0);
    EXPECT_EQ(pstConfigSvc.load()->s32MultiPayload, 1);
    GadgetSizes g = gadget_lookups();
    EXPECT_EQ(g.cache_image, 4000000);
    EXPECT_EQ(g.cache_count, 6);
    EXPECT_EQ(g.image, 4000000);
    EXPECT_EQ(g.bulk, 4000000);

    vxsim::write_file(VX_UVC_CONF_FILE, "[uvc]\nimagesize = 4000000\nbulksize = 1024\ncache_count = 3\n");
    EXPECT_EQ(Vx_Config_Get_Value("uvc:bulksize", 0), 1024);
    EXPECT_EQ(Vx_Config_Get_Value("uvc:cache_count", 6), 3);
}

TEST_F(UvcConfTest, PathOfUpTo255CharactersIsTaken) {
    const std::string ok = "./" + std::string(253, 'c');
    std::string err = stderr_of([&] {
        EXPECT_EQ(Vx_Config_Svc_Creat(ok.c_str()), 0);
        EXPECT_EQ(std::string(pstConfigSvc.load()->ps8Path), ok);
        EXPECT_EQ(Vx_Config_Svc_Creat((ok + "c").c_str()), -1);
    });
    EXPECT_NE(err.find("config path is too length\n"), std::string::npos);
    EXPECT_EQ(pstConfigSvc.load(), nullptr);  // the old service went too
}

TEST_F(UvcConfTest, LookupAfterReleaseAnswersTheDefault) {
    vxsim::write_file(VX_UVC_CONF_FILE, "[uvc]\ncache_count = 3\n");
    ASSERT_EQ(Vx_Config_Svc_Creat(VX_UVC_CONF_FILE), 0);
    Vx_Config_Svc_Release();
    Vx_Config_Svc_Release();  // twice is harmless
    stderr_of([] { EXPECT_EQ(Vx_Config_Get_Value("uvc:cache_count", 6), 6); });
    // The gadget started again makes a new service.
    ASSERT_EQ(Vx_Config_Svc_Creat(VX_UVC_CONF_FILE), 0);
    EXPECT_EQ(Vx_Config_Get_Value("uvc:cache_count", 6), 3);
}

}  // namespace
