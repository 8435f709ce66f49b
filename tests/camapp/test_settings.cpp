// Settings file: load with its fallbacks, the formatted save, the power-cut
// safe replacement, region rules, hardware version and the Wi-Fi first start.
#include <gtest/gtest.h>

#include "support/stdout_of.h"

#include <sys/wait.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim.h"
#include "vx_data.h"
#include "vx_system_state.h"
#include "wifi_model.h"

namespace {

using vxtest::count_of;
using vxtest::stdout_of;

const char kCurrent[] = "/mnt/app_data/system.ini";
const char kFactory[] = "/mnt/app_data/default_system.ini";

std::string golden(const char* name) {
    std::ifstream f(std::string(VX_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A settings file text: the given members inside one object.
std::string json(const std::string& members) { return "{" + members + "}"; }

struct SettingsTest : ::testing::Test {
    vxsim::Sandbox sb;
    void SetUp() override {
        Vx_SystemState_Clear();
        std::memset(&g_stSystemData, 0, sizeof g_stSystemData);
        vxsim::make_dirs("/mnt/app_data");
    }

    static VX_SYSTEM_DATA_S defaults() {
        VX_SYSTEM_DATA_S d{};
        Vx_Use_Default_Data(&d, 0);
        return d;
    }
    static void expect_current_equal(const VX_SYSTEM_DATA_S& a, const VX_SYSTEM_DATA_S& b) {
        EXPECT_EQ(0, std::memcmp(&a.stOsdData[1], &b.stOsdData[1], sizeof a.stOsdData[1]));
        EXPECT_EQ(0, std::memcmp(&a.stUvcData[1], &b.stUvcData[1], sizeof a.stUvcData[1]));
        EXPECT_EQ(0, std::memcmp(&a.stSysData[1], &b.stSysData[1], sizeof a.stSysData[1]));
    }
};

// ---- load ----

TEST_F(SettingsTest, MissingCurrentFileLoadsTheFactoryFile) {
    vxsim::write_file(kFactory, json("\"volume\": 7, \"brightness\": 3, \"mira_dev\": \"tv\""));
    VX_SYSTEM_DATA_S d{};
    std::string out = stdout_of([&] { EXPECT_EQ(Vx_Data_LoadDataFile(&d, 0), 0); });
    EXPECT_EQ(out, "current config file no exit, use default config file!\r");
    EXPECT_EQ(d.stOsdData[1].s8Volume, 7);
    EXPECT_EQ(d.stUvcData[1].s32Brightness, 3);
    EXPECT_STREQ(d.stOsdData[1].as8MirDev, "tv");
    EXPECT_EQ(d.stUvcData[1].s8Saturation, 41);  // missing member: default

    // The factory load fills element 0 only, without a message.
    VX_SYSTEM_DATA_S f{};
    out = stdout_of([&] { Vx_Data_LoadDataFile(&f, 1); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(f.stOsdData[0].s8Volume, 7);
    EXPECT_EQ(f.stOsdData[1].s8Volume, 0);
}

TEST_F(SettingsTest, UnusableFilesGiveTheBuiltInDefaults) {
    struct Case {
        const char* what;
        bool write;
        std::string text;
    };
    const Case cases[] = {
        {"no file", false, ""},
        {"empty file", true, ""},
        {"not JSON", true, "resolution=1"},
        {"object cut by the read limit", true,
         "{\"volume\": 7," + std::string(VX_DATA_FILE_MAX, ' ') + "\"contrast\": 1}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vxsim::Sandbox box;
        vxsim::make_dirs("/mnt/app_data");
        if (c.write) vxsim::write_file(kCurrent, c.text);
        VX_SYSTEM_DATA_S d{};
        std::strcpy(d.stOsdData[1].as8MirDev, "kept");
        d.stOsdData[1].bMirror = 1;
        stdout_of([&] { EXPECT_EQ(Vx_Data_LoadDataFile(&d, 0), 0); });
        VX_SYSTEM_DATA_S want = defaults();
        std::strcpy(want.stOsdData[1].as8MirDev, "kept");
        want.stOsdData[1].bMirror = 1;
        expect_current_equal(d, want);
    }
}

TEST_F(SettingsTest, MembersAreTakenByNameWidthAndKind) {
    g_stSystemState.s32FwVariant = 1;
    vxsim::write_file(kCurrent, json("\"frequency\": 2, \"volume\": \"loud\", \"contrast\": 12.9, \"saturation\": 300,"
                                     "\"balance\": 70000, \"hue\": -5, \"roll\": -1, \"power_on_times\": 4294967303,"
                                     "\"af_mode\": true, \"version\": \"other\", \"nation\": \"nowhere\","
                                     "\"mira_dev\": \"0123456789012345678901234567890123456789\""));
    VX_SYSTEM_DATA_S d{};
    Vx_Data_LoadDataFile(&d, 0);
    const VX_OSD_DATA_S& o = d.stOsdData[1];
    const VX_UVC_DATA_S& u = d.stUvcData[1];
    EXPECT_EQ(u.s8Frequency, 2);
    EXPECT_EQ(u.bNDFilter, 0);      // missing
    EXPECT_EQ(o.s8Volume, 0);       // text where a number belongs
    EXPECT_EQ(u.s8Contrast, 12);    // cut towards zero
    EXPECT_EQ(u.s8Saturation, 44);  // low 8 bits of 300
    EXPECT_EQ(u.s16Balance, 4464);  // low 16 bits of 70000
    EXPECT_EQ(u.s32Hue, -5);
    EXPECT_EQ(VX_UINT8(u.s8Roll), 255);  // low 8 bits of -1
    EXPECT_EQ(d.stSysData[1].s32PowerOnTimes, 7);
    EXPECT_EQ(o.bAFMode, 1);
    EXPECT_STREQ(o.as8Version, "TQ-HUV517-2037");  // the region's, not the file's
    EXPECT_STREQ(o.as8Nation, "NORTH AMERICA");
    EXPECT_STREQ(o.as8MirDev, "0123456789012345678901234567890");  // first 31
}

// A flag holds whatever word the file gives; reading it back is well defined
// (the sanitizer build checks that) and a save writes the same word.
TEST_F(SettingsTest, FlagsKeepTheWordTheFileGives) {
    vxsim::write_file(kCurrent, json("\"af_mode\": 2, \"backlight\": 4294967295, \"mic_switch\": -1"));
    VX_SYSTEM_DATA_S d{};
    Vx_Data_LoadDataFile(&d, 0);
    const VX_BOOL af = d.stOsdData[1].bAFMode;
    EXPECT_EQ(af, 2u);
    EXPECT_TRUE(af);
    EXPECT_NE(af, VX_TRUE);
    EXPECT_EQ(d.stUvcData[1].bBackLight, 0xFFFFFFFFu);
    EXPECT_EQ(d.stSysData[1].bMicSwitch, 0xFFFFFFFFu);  // low 32 bits of -1

    ASSERT_EQ(Vx_Data_SaveDataFile(d), 0);
    std::string text = vxsim::read_file(kCurrent);
    EXPECT_NE(text.find("\t\"af_mode\":\t2,\n"), std::string::npos);
    EXPECT_NE(text.find("\t\"backlight\":\t4294967295,\n"), std::string::npos);
}

// ---- save ----

TEST_F(SettingsTest, SavedFileIsTheFormattedPrintOfTheDefaults) {
    VX_SYSTEM_DATA_S d = defaults();
    EXPECT_EQ(Vx_Data_SaveDataFile(d), 0);
    std::string text = vxsim::read_file(kCurrent);
    EXPECT_EQ(text, golden("system_default.ini"));
    EXPECT_EQ(vxsim::shell_log(), std::vector<std::string>{"sync"});

    VX_SYSTEM_DATA_S back{};
    Vx_Data_LoadDataFile(&back, 0);
    expect_current_equal(back, d);
}

TEST_F(SettingsTest, SaveWritesElementOneAsTheFileShowsIt) {
    g_stSystemState.s32FwVariant = 1;
    VX_SYSTEM_DATA_S d = defaults();
    d.stOsdData[1].s8Volume = 7;
    d.stUvcData[1].s16Focus = -3;
    d.stUvcData[1].s8Roll = VX_INT8(255);
    d.stOsdData[0].s8Volume = 9;  // the factory element is never written
    Vx_Data_SaveDataFile(d);
    std::string text = vxsim::read_file(kCurrent);
    for (const char* want :
         {"\t\"volume\":\t7,\n", "\t\"focus\":\t-3,\n", "\t\"roll\":\t255,\n", "\t\"version\":\t\"TQ-HUV517-2037\",\n"})
        EXPECT_NE(text.find(want), std::string::npos) << want;
}

// Every field at its widest and every text 32 characters that print as
// \u00XX escapes, without a terminator: the longest file the writer can write.
TEST_F(SettingsTest, LargestFileTheWriterCanWriteLoadsBack) {
    VX_SYSTEM_DATA_S d{};
    VX_OSD_DATA_S& o = d.stOsdData[1];
    VX_UVC_DATA_S& u = d.stUvcData[1];
    VX_SYS_DATA_S& s = d.stSysData[1];
    for (VX_INT8* t : {o.as8Version, o.as8Nation, o.as8MirDev}) std::memset(t, 0x01, VX_DATA_TEXT_LEN);
    for (VX_INT8* b : {&o.s8Resolution, &o.s8ViewingAngle, &o.s8VideoRecQuality, &o.s8PhotoQuality, &o.s8Language,
                       &o.s8TimePluse,  &o.s8PowerOff,     &o.s8Volume,          &o.s8RotateAngle,  &o.s8CurrentRotate,
                       &o.sUsbMode,     &u.s8PictureMode,  &u.s8Dzoom,           &u.s8Frequency,    &u.s8Contrast,
                       &u.s8Saturation, &u.s8Sharpness,    &u.s8Gamma,           &u.bAutoBalance,   &u.s8DeNoise,
                       &u.s8AutoFocus,  &u.s8Roll,         &u.s8Priority,        &u.s8WBMode,       &s.bModeR1})
        *b = VX_INT8(255);
    const VX_UINT32 all_ones = 0xFFFFFFFFu;
    for (VX_BOOL* f : {&o.bAFMode, &o.bMFMode, &o.bVideoMode, &o.bDigitalZoom, &o.bAutoMiracast, &o.bAutoStart,
                       &o.bMenuMode, &o.bRecAudioOut, &o.bRecFreeze, &o.bDoubleAF, &u.bNDFilter, &u.bBackLight,
                       &s.bMicSwitch, &s.bAudioSwitch, &s.bInOutSwitch, &s.bConstantLoop})
        std::memcpy(f, &all_ones, sizeof all_ones);
    u.s32Brightness = u.s32Hue = s.s32PowerOnTimes = INT32_MIN;
    u.s16Balance = u.s16Focus = INT16_MIN;

    ASSERT_EQ(Vx_Data_SaveDataFile(d), 0);
    std::string text = vxsim::read_file(kCurrent);
    EXPECT_GT(text.size(), 1024u);  // beyond what the loader used to read
    EXPECT_LE(text.size(), size_t(VX_DATA_FILE_MAX));
    EXPECT_NE(text.find("\"mira_dev\":\t\"\\u0001"), std::string::npos);

    VX_SYSTEM_DATA_S back{};
    Vx_Data_LoadDataFile(&back, 0);
    VX_SYSTEM_DATA_S want = d;
    // Model string and region name follow the variant; the peer name keeps 31 characters.
    std::memset(want.stOsdData[1].as8Version, 0, VX_DATA_TEXT_LEN);
    std::memset(want.stOsdData[1].as8Nation, 0, VX_DATA_TEXT_LEN);
    std::strcpy(want.stOsdData[1].as8Version, "TQ-HUV517-1037");
    std::strcpy(want.stOsdData[1].as8Nation, "EUROPE");
    want.stOsdData[1].as8MirDev[31] = 0;
    expect_current_equal(back, want);
}

const char kTmp[] = "/mnt/app_data/system.ini.tmp";

// Two snapshots that differ in one setting, and the files they save as; the
// old one is on disk.
struct OldAndNew {
    VX_SYSTEM_DATA_S old_data = SettingsTest::defaults(), new_data = SettingsTest::defaults();
    std::string old_text, new_text;
    OldAndNew() {
        old_data.stOsdData[1].s8Volume = 1;
        new_data.stOsdData[1].s8Volume = 9;
        EXPECT_EQ(Vx_Data_SaveDataFile(new_data), 0);
        new_text = vxsim::read_file(kCurrent);
        EXPECT_EQ(Vx_Data_SaveDataFile(old_data), 0);
        old_text = vxsim::read_file(kCurrent);
        EXPECT_NE(old_text, new_text);
    }
};

// Every file step of a save failing in turn: the save says so, the old file
// stays (the new one once the rename is done), and no temporary file is left.
TEST_F(SettingsTest, FailedSaveStepKeepsTheOldFile) {
    const OldAndNew s;
    struct Case {
        const char* what;
        vxsim::FileOp op;
        const char* path;
        int err;
        bool renamed;
    };
    const Case cases[] = {
        {"create", vxsim::FileOp::Open, kTmp, ENOSPC, false},
        {"write", vxsim::FileOp::Write, kTmp, ENOSPC, false},
        {"flush", vxsim::FileOp::Fsync, kTmp, EIO, false},
        {"close", vxsim::FileOp::Close, kTmp, EIO, false},
        {"rename", vxsim::FileOp::Rename, kCurrent, EROFS, false},
        {"folder open", vxsim::FileOp::Open, "/mnt/app_data", EMFILE, true},
        {"folder flush", vxsim::FileOp::Fsync, "/mnt/app_data", EIO, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Vx_Data_SaveDataFile(s.old_data), 0);
        vxsim::shell_clear_log();
        vxsim::fail_file(c.op, c.path, c.err, 1);
        EXPECT_EQ(Vx_Data_SaveDataFile(s.new_data), VX_FAILURE);
        EXPECT_EQ(vxsim::read_file(kCurrent), c.renamed ? s.new_text : s.old_text);
        EXPECT_FALSE(vxsim::exists(kTmp));
        EXPECT_TRUE(vxsim::shell_log().empty());  // no sync after a failed save
    }
}

// The power cut after each step of a save in turn, until a save runs whole:
// what is on the disk is the old or the new file, whole, never anything else.
TEST_F(SettingsTest, SaveCutAtAnyStepLeavesTheOldOrTheNewFile) {
    const OldAndNew s;
    // Steps of a save: create, write, flush, close and rename the temporary
    // file; open, flush (7: the new file is on disk from here) and close the
    // folder; the shell's sync.
    const int kFolderFlush = 7, kSteps = 9;
    int steps = 1;
    for (;; ++steps) {
        SCOPED_TRACE("power cut after step " + std::to_string(steps));
        ASSERT_EQ(Vx_Data_SaveDataFile(s.old_data), 0);

        vxsim::power_cut_after(steps);
        VX_INT32 r = Vx_Data_SaveDataFile(s.new_data);
        if (!vxsim::power_is_off()) {
            EXPECT_EQ(r, 0);  // the save needed fewer steps: it ran whole
            break;
        }
        EXPECT_EQ(r, steps < kFolderFlush ? VX_FAILURE : 0);
        EXPECT_EQ(vxsim::read_file(kCurrent), steps < kFolderFlush ? s.old_text : s.new_text);
        vxsim::power_restore();
        // A temporary file left by the cut does not stand in the next save's way.
    }
    EXPECT_EQ(steps, kSteps + 1);
    EXPECT_EQ(vxsim::read_file(kCurrent), s.new_text);
}

// Saves from several threads never interleave: at each save's closing sync no
// other save has its temporary file out, and each save succeeds.
TEST_F(SettingsTest, SavesFromSeveralThreadsRunOneAtATime) {
    std::atomic<int> overlaps{0};
    int id = vxsim::shell_add([&](const std::string& cmd, vxsim::ShellResult&) {
        if (cmd != "sync") return false;
        for (int i = 0; i < 3; ++i) {
            if (vxsim::exists(kTmp)) ++overlaps;
            std::this_thread::yield();
        }
        return true;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            VX_SYSTEM_DATA_S d = defaults();
            for (int i = 0; i < 10; ++i) {
                d.stOsdData[1].s8Volume = VX_INT8(t * 10 + i);
                EXPECT_EQ(Vx_Data_SaveDataFile(d), 0);
            }
        });
    for (auto& th : threads) th.join();
    vxsim::shell_remove(id);
    EXPECT_EQ(overlaps.load(), 0);
    VX_SYSTEM_DATA_S back{};
    Vx_Data_LoadDataFile(&back, 0);
    EXPECT_EQ(back.stOsdData[1].s8Volume % 10, 9);  // some thread's last snapshot, whole
    EXPECT_FALSE(vxsim::exists(kTmp));
}

// ---- region rules and identity files ----

TEST_F(SettingsTest, RegionVariantSetsLanguageAfModeAndFrequency) {
    struct Case {
        VX_INT32 variant;
        const char* version;
        const char* nation;
        int lang, af, freq;
    };
    const Case cases[] = {
        {0, "TQ-HUV517-1037", "EUROPE", 1, 0, 1},   {1, "TQ-HUV517-2037", "NORTH AMERICA", 1, 1, 2},
        {2, "TQ-HUV517-0037", "JAPAN", 0, 0, 2},    {3, "TQ-HUV517-3037", "SINGAPORE", 1, 0, 1},
        {4, "TQ-HUV517-4037", "MALAYSIA", 1, 0, 1}, {7, "TQ-HUV517-1037", "EUROPE", 3, 1, 9},  // unchanged
        {-1, "TQ-HUV517-1037", "EUROPE", 3, 1, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        g_stSystemState.s32FwVariant = c.variant;
        g_stSystemData.stOsdData[1].s8Language = 3;
        g_stSystemData.stOsdData[1].bAFMode = VX_TRUE;
        g_stSystemData.stUvcData[1].s8Frequency = 9;
        EXPECT_EQ(Vx_Data_LanguageFollowFW(), 0);
        EXPECT_STREQ(VX_Q40_VERSION(), c.version);
        EXPECT_STREQ(VX_Q40_NATION(), c.nation);
        EXPECT_EQ(g_stSystemData.stOsdData[1].s8Language, c.lang);
        EXPECT_EQ(g_stSystemData.stOsdData[1].bAFMode, c.af);
        EXPECT_EQ(g_stSystemData.stUvcData[1].s8Frequency, c.freq);
    }
    EXPECT_FALSE(vxsim::exists(kCurrent));  // no save
}

TEST_F(SettingsTest, HardwareVersionFile) {
    EXPECT_EQ(Vx_Data_GetFWVersion(), 0);  // missing
    EXPECT_EQ(Vx_Data_SetFWVersion(4), 0);
    EXPECT_EQ(vxsim::read_file("/etc/fw_version.ini"), std::string("\x04\x00\x00\x00", 4));
    EXPECT_EQ(vxsim::shell_log(), std::vector<std::string>{"sync"});
    EXPECT_EQ(Vx_Data_GetFWVersion(), 4);
    vxsim::write_file("/etc/fw_version.ini", "\x03");  // short: the rest reads as zero
    EXPECT_EQ(Vx_Data_GetFWVersion(), 3);
}

TEST_F(SettingsTest, KnownMacFileIsReadAndTheCountryFileFollowsTheRegion) {
    vxboard::WifiModel wifi;
    vxsim::write_file("/etc/mac_attr.ini", std::string("3c:33:00:12:ab:cd\0\0\0", 20));
    struct Case {
        VX_INT32 variant;
        bool file_before;
        const char* file_after;
        std::vector<std::string> cmds;
    };
    const Case cases[] = {
        {4, true, "ccode=MY\nregrev=3\n", {"echo -e \"ccode=MY\nregrev=3\" > /etc/firmware/config.txt", "sync"}},
        {4, false, "ccode=MY\nregrev=3\n", {"echo -e \"ccode=MY\nregrev=3\" > /etc/firmware/config.txt", "sync"}},
        {0, true, nullptr, {"rm /etc/firmware/config.txt -rf", "sync"}},
        {2, false, nullptr, {"sync"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        g_stSystemState.s32FwVariant = c.variant;
        vxsim::shell_clear_log();
        if (c.file_before) vxsim::write_file("/etc/firmware/config.txt", "ccode=DE\n");
        VX_INT8 mac[32] = {0};
        std::string out = stdout_of([&] { EXPECT_EQ(Vx_Data_GetMacAttr(mac), 0); });
        EXPECT_STREQ(mac, "3c:33:00:12:ab:cd");
        EXPECT_EQ(out, "get line = 3c:33:00:12:ab:cd\nget1 ps8MacAttr = 3c:33:00:12:ab:cd\n");
        EXPECT_EQ(vxsim::shell_log(), c.cmds);
        bool there = false;
        std::string content = vxsim::read_file("/etc/firmware/config.txt", &there);
        EXPECT_EQ(there, c.file_after != nullptr);
        if (c.file_after) {
            EXPECT_EQ(content, c.file_after);
        }
        vxsim::shell_run("rm -f /etc/firmware/config.txt");
    }
    EXPECT_EQ(wifi.script_runs(), 0);

    vxsim::write_file("/etc/mac_attr.ini", "");  // empty: the buffer stays as it was
    VX_INT8 mac[32] = "before";
    stdout_of([&] { Vx_Data_GetMacAttr(mac); });
    EXPECT_STREQ(mac, "before");
}

// Runs f on the virtual clock, stepped until f returns; gives the board time
// that passed, in ms.
int64_t on_virtual_clock(const std::function<void()>& f) {
    vxsim::VirtualClock clock;
    int64_t ns = vxsim::run_stepping(f);
    EXPECT_EQ(clock.grace_timeouts(), 0);
    return ns / 1000000;
}

TEST_F(SettingsTest, FirstStartBringsUpWifiKeepsItsMacAndFollowsTheRegion) {
    vxboard::WifiModel wifi(3);
    g_stSystemState.s32FwVariant = 1;
    Vx_Use_Default_Data(&g_stSystemData, 0);
    VX_INT8* mac = g_stSystemState.as8MacAttr;
    int64_t ms = 0;
    std::string out = stdout_of([&] { ms = on_virtual_clock([&] { EXPECT_EQ(Vx_Data_GetMacAttr(mac), 0); }); });
    EXPECT_EQ(ms, 300);  // three polls found it down

    EXPECT_EQ(vxsim::shell_log(), (std::vector<std::string>{
                                      "cd /mnt/app_data && ./set_wifi",
                                      "ifconfig wlan0",
                                      "ifconfig wlan0",
                                      "ifconfig wlan0",
                                      "ifconfig wlan0",
                                      "cat /sys/class/net/wlan0/address",
                                      "sync",  // MAC file
                                      "sync",  // settings file
                                      "kill $(set_wifi)",
                                      "sync",
                                  }));
    // One message per poll that found the interface down, without a line end.
    EXPECT_NE(out.find("wait and do nothingwait and do nothingwait and do nothingget2 line = "), std::string::npos);
    EXPECT_EQ(count_of(out, "wait and do nothing"), 3);
    EXPECT_NE(out.find("current firmware version: 1,as8MacAttr = 3c:33:00:12:ab:cd\n\n"), std::string::npos);
    EXPECT_STREQ(mac, "3c:33:00:12:ab:cd");
    EXPECT_EQ(vxsim::read_file("/etc/mac_attr.ini"), std::string("3c:33:00:12:ab:cd\0\0\0", 20));

    VX_SYSTEM_DATA_S saved{};
    Vx_Data_LoadDataFile(&saved, 0);
    EXPECT_EQ(saved.stOsdData[1].s8Language, 1);
    EXPECT_EQ(saved.stOsdData[1].bAFMode, 1);
    EXPECT_EQ(saved.stUvcData[1].s8Frequency, 2);
}

TEST_F(SettingsTest, FirstStartGivesUpOnWifiThatNeverComesUp) {
    struct Case {
        const char* name;
        int polls_until_up;
        int script_fails;
    };
    const Case cases[] = {
        {"the script loads no driver", 3, 1},  // every poll: no such device
        {"the interface never runs", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxsim::shell_clear_log();
        vxboard::WifiModel wifi(c.polls_until_up);
        wifi.fail_scripts(c.script_fails);
        Vx_Use_Default_Data(&g_stSystemData, 0);
        VX_INT8 mac[32] = {0};
        int64_t ms = 0;
        std::string out = stdout_of([&] { ms = on_virtual_clock([&] { Vx_Data_GetMacAttr(mac); }); });
        EXPECT_EQ(ms, 30000);  // 300 polls, 100 ms apart

        EXPECT_EQ(wifi.script_runs(), 1);
        EXPECT_EQ(wifi.polls(), VX_WIFI_POLL_LIMIT);
        EXPECT_NE(out.find("wlan0 not ready after 30 s, going on without a MAC file\n"), std::string::npos);
        auto log = vxsim::shell_log();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2], "kill $(set_wifi)");
        EXPECT_EQ(log.back(), "sync");
        // No MAC file and no save: the next start tries again.
        EXPECT_FALSE(vxsim::exists("/etc/mac_attr.ini"));
        EXPECT_FALSE(vxsim::exists(kCurrent));
        EXPECT_STREQ(mac, "");
    }
}

// Failed polls read as "not ready"; an address that cannot be read leaves no
// MAC file and no save, so the next start tries again.
TEST_F(SettingsTest, FirstStartPollsThroughFailuresAndKeepsNoEmptyAddress) {
    const std::string script = "cd /mnt/app_data && ./set_wifi", poll = "ifconfig wlan0",
                      read = "cat /sys/class/net/wlan0/address", kill = "kill $(set_wifi)";
    struct Case {
        const char* name;
        int polls_until_up;
        std::function<void(vxboard::WifiModel&)> fault;
        std::vector<std::string> cmds;
        const char* printed;
        const char* mac;
    };
    const Case cases[] = {
        {"two polls fail",
         1,
         [](vxboard::WifiModel& w) { w.fail_polls(2); },
         {script, poll, poll, poll, poll, read, "sync", "sync", kill, "sync"},
         "wait and do nothingwait and do nothingwait and do nothingget2 line = 3c:33:00:12:ab:cd\n",
         "3c:33:00:12:ab:cd"},
        {"the address read fails",
         0,
         [](vxboard::WifiModel& w) { w.fail_address_reads(1); },
         {script, poll, read, kill, "sync"},
         "get2 line = , 0, 512\nwlan0 has no address, going on without a MAC file\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxsim::shell_run(std::string("rm -f /etc/mac_attr.ini ") + kCurrent);
        vxsim::shell_clear_log();
        vxboard::WifiModel wifi(c.polls_until_up);
        c.fault(wifi);
        Vx_Use_Default_Data(&g_stSystemData, 0);
        VX_INT8 mac[32] = {0};
        std::string out = stdout_of([&] { on_virtual_clock([&] { Vx_Data_GetMacAttr(mac); }); });

        EXPECT_EQ(vxsim::shell_log(), c.cmds);
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        EXPECT_STREQ(mac, c.mac);
        const bool kept = c.mac[0] != '\0';
        EXPECT_EQ(vxsim::exists("/etc/mac_attr.ini"), kept);
        EXPECT_EQ(vxsim::exists(kCurrent), kept);
    }
}

TEST_F(SettingsTest, WifiCheckReadsTheInterfaceState) {
    struct Case {
        std::string out;
        int want;
    };
    const Case cases[] = {
        {"", -2},
        {"wlan0 HWaddr 00:01:02:03:04:05\n UP BROADCAST RUNNING\n", 0},
        {"wlan0\n UP BROADCAST RUNNING\n", 3},
        {"wlan0 HWaddr 00:01:02:03:04:05\n BROADCAST\n", 2},
    };
    for (const Case& c : cases) {
        int id = vxsim::shell_add([&](const std::string& cmd, vxsim::ShellResult& r) {
            if (cmd != "ifconfig wlan0") return false;
            r.out = c.out;
            return true;
        });
        EXPECT_EQ(Vx_Check_WifiOk(), c.want) << c.out;
        vxsim::shell_remove(id);
    }
}

TEST_F(SettingsTest, MacAddressReaderTakesTheFirstLineWithoutItsEnd) {
    vxsim::write_file("/tmp/addr", "00:11:22:33:44:55\nsecond\n");
    VX_INT8 mac[32] = {0};
    std::string out = stdout_of([&] { EXPECT_EQ(Vx_NetUtil_GetMacAddress("/tmp/addr", mac), 0); });
    EXPECT_STREQ(mac, "00:11:22:33:44:55");
    EXPECT_EQ(out, "get2 line = 00:11:22:33:44:55\n, 18, 512\n");

    out = stdout_of([&] { EXPECT_EQ(Vx_NetUtil_GetMacAddress(nullptr, mac), -1); });
    EXPECT_NE(out.find("Vx_NetUtil_GetMacAddress param path = "), std::string::npos);
}

}  // namespace
