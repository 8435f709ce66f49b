// Key dispatcher: the SD-card update in standby, the menu routing, the
// long-press counter and the power switches, on the board's models.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "board_journal.h"
#include "gpio_model.h"
#include "lens_standin.h"
#include "mixer_model.h"
#include "monitor_model.h"
#include "sim.h"
#include "support/stdout_of.h"
#include "vx_fifo.h"
#include "vx_gpio.h"
#include "vx_data.h"
#include "vx_key_dispatch.h"
#include "vx_mode_ctrl.h"
#include "vx_sdk_config.h"
#include "vx_sd_upgrade.h"
#include "vx_system_state.h"

namespace {

// Drives the key dispatcher with made-up input events on a simulated board and checks what comes
// out: the state record, the messages in a pipe, the journal of GPIO and shell lines, and the
// virtual time used. The fixture points the global fd_w at the pipe's write end, so a test reads
// back what the dispatcher sent. The state and configuration records are global, so tests and
// table rows set the fields they depend on before each event, and empty the pipe or journal before
// comparing their whole contents. Update images are signed with a key pair made during the test,
// and a few tests call the dispatcher's helper functions directly, without the fixture.
const char kErrorIcon[] = "{\n\t\"cmdType\":\t3025,\n\t\"type\":\t1\n}";

// An Ed25519 key pair made for the run.
struct KeyPair {
    // Stays null when key generation fails, so a test can check it before signing.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
    KeyPair() {
        EVP_PKEY* k = nullptr;
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                        EVP_PKEY_CTX_free);
        // The steps are chained with &&, so ownership of k is taken only after all of them have
        // succeeded.
        if (ctx && EVP_PKEY_keygen_init(ctx.get()) == 1 && EVP_PKEY_keygen(ctx.get(), &k) == 1) key.reset(k);
    }
    // Returns the public half as PEM text, the form in which the tests install it at the update
    // key path.
    std::string public_pem() const {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_PUBKEY(bio.get(), key.get());
        char* p = nullptr;
        // p points into the BIO's own buffer, so the text is copied into the string before the BIO
        // is freed on return.
        long n = BIO_get_mem_data(bio.get(), &p);
        return std::string(p, size_t(n));
    }
    // Returns the raw detached signature of data, which the tests store beside an image as its
    // .sig file. Ed25519 takes the whole message in a single call, so there is no update step.
    std::string sign(const std::string& data) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        // An Ed25519 signature is 64 bytes long. len goes in as the buffer's size and comes back
        // as the length written.
        unsigned char sig[64];
        size_t len = sizeof sig;
        // The digest argument is null because Ed25519 has its hash built in; naming a digest here
        // makes the call fail.
        EXPECT_EQ(EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()), 1);
        EXPECT_EQ(
            EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size()), 1);
        return std::string(reinterpret_cast<const char*>(sig), len);
    }
};

// Members are destroyed in reverse order, so the sandbox and the clock outlive the models declared
// after them. The journal refers to gpio and is released earlier still, in TearDown.
struct KeysTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    vxboard::GpioModel gpio;
    vxaudio::MixerModel mixer;
    std::unique_ptr<vxboard::BoardJournal> journal;
    // gui[0] is read by the tests; gui[1] is the end lent to the dispatcher through fd_w.
    int gui[2] = {-1, -1};  // the front-end's end of the message pipe

    void SetUp() override {
        // The state record is global and would otherwise carry over whatever an earlier test in
        // the same process left in it.
        Vx_SystemState_Clear();
        ASSERT_EQ(VX_Gpio_Init(), 0);
        // Made after the GPIO setup, so that the setup adds nothing to the lines which some tests
        // compare as a whole.
        journal = std::make_unique<vxboard::BoardJournal>(gpio);
        // Non-blocking, because gui_messages reads until nothing is left; a blocking read on the
        // empty pipe would hang the test.
        ASSERT_EQ(pipe2(gui, O_NONBLOCK), 0);
        fd_w = gui[1];
    }
    void TearDown() override {
        // Unset before the descriptors are closed, so nothing can write to a closed or reused
        // number.
        fd_w = -1;
        for (int fd : gui) close(fd);
        journal.reset();
        VX_Gpio_Exit();
        Vx_SystemState_Clear();
    }
    // Takes everything waiting in the pipe. Tests also call it and drop the result, to discard
    // messages left from setup or from the previous row.
    std::string gui_messages() const {
        std::string out;
        char buf[4096];
        // On an empty pipe the read returns -1, which ends the loop in the same way as end of
        // file.
        for (ssize_t n; (n = read(gui[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
        return out;
    }
    // The message codes the front-end was sent since the last call.
    std::vector<int> gui_codes() const {
        std::vector<int> codes;
        const std::string text = gui_messages();
        const std::string tag = "\"cmdType\":\t";
        // The tag includes the tab that the printed JSON has after the colon. stoi stops at the
        // first character that is not a digit, so text going on with "3025," gives 3025.
        for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1))
            codes.push_back(std::stoi(text.substr(at + tag.size())));
        return codes;
    }
    // Sends one key event: value 0 is a release, 1 a press and 2 an autorepeat. The 1 in the third
    // field marks it as a key event.
    static void key(int code, int value) {
        VX_INPUT_EVENT_S ev = {0, 0, 1, static_cast<VX_UINT16>(code), value};
        // The clock is stepped while the dispatcher runs, so its pulses and waits pass in virtual
        // time. The time taken is dropped here; tests that measure it call run_stepping
        // themselves.
        vxsim::run_stepping([&] { vx_key_process(&ev); });
    }
};

// ---- SD-card update ----

enum Img { kAbsent, kSigned, kUnsigned, kTampered, kShortSig };

// One card and key setup with its expected outcome. The result is not compared directly: it sorts
// the row into done, nothing to do or refused, and the checks follow from that.
struct UpgradeCase {
    const char* name;
    const char* key_at;  // where the public key is installed (nullptr: nowhere)
    Img app, boot, rootfs;
    const char* failing_write;  // the partition whose write fails, if any
    VX_UPGRADE_RESULT_E result;
    std::vector<std::string> shell;  // the shell lines run, in order
};

// Journal lines for shell commands start with "sh ", which is how the test picks them out from the
// GPIO lines.
const char kRm[] = "sh rm /etc/mac_attr.ini -rf";
const char kSync[] = "sh sync";
const char kReboot[] = "sh reboot";
const char kKey[] = VX_UPGRADE_KEY_PATH;

struct UpgradeImage {
    const char* file;
    const char* part;
};
// The order must match the app, boot and rootfs fields of UpgradeCase, because the test pairs
// images and partitions by index.
const UpgradeImage kUpgradeImages[] = {{"/mnt/mmc/app_data.ext4.fex", "/dev/by-name/app_data"},
                                       {"/mnt/mmc/uImage", "/dev/by-name/boot"},
                                       {"/mnt/mmc/rootfs.img", "/dev/by-name/rootfs"}};

// A single bad or unsigned image refuses the whole update: the good images beside it are not
// written either, and no shell command runs. The row with a failing copy also ends without a shell
// line or a reboot.
TEST_F(KeysTest, SdUpdateWritesOnlyVerifiedImagesAndRebootsOnlyAfterEveryCopy) {
    const UpgradeCase kCases[] = {
        {"nothing on the card", kKey, kAbsent, kAbsent, kAbsent, nullptr, VX_UPGRADE_NO_IMAGE, {}},
        {"all three signed", kKey, kSigned, kSigned, kSigned, nullptr, VX_UPGRADE_DONE, {kRm, kSync, kReboot}},
        {"boot only", kKey, kAbsent, kSigned, kAbsent, nullptr, VX_UPGRADE_DONE, {kRm, kSync, kReboot}},
        {"root only", kKey, kAbsent, kAbsent, kSigned, nullptr, VX_UPGRADE_DONE, {kRm, kSync, kReboot}},
        {"app and root", kKey, kSigned, kAbsent, kSigned, nullptr, VX_UPGRADE_DONE, {kRm, kSync, kReboot}},
        {"no key installed", nullptr, kSigned, kSigned, kSigned, nullptr, VX_UPGRADE_NO_KEY, {}},
        // The data partition is written at run time and replaced by the update.
        {"a key in the data partition only",
         "/mnt/app_data/upgrade_key.pem",
         kSigned,
         kSigned,
         kSigned,
         nullptr,
         VX_UPGRADE_NO_KEY,
         {}},
        {"one unsigned image", kKey, kSigned, kUnsigned, kSigned, nullptr, VX_UPGRADE_BAD_IMAGE, {}},
        {"last image tampered", kKey, kSigned, kSigned, kTampered, nullptr, VX_UPGRADE_BAD_IMAGE, {}},
        {"truncated signature", kKey, kAbsent, kShortSig, kAbsent, nullptr, VX_UPGRADE_BAD_IMAGE, {}},
        {"first copy fails", kKey, kSigned, kSigned, kSigned, "/dev/by-name/app_data", VX_UPGRADE_COPY_FAILED, {}},
    };
    KeyPair kp;
    ASSERT_TRUE(kp.key);
    for (const UpgradeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new sandbox for each row, so no key, image or signature from the row before is found.
        vxsim::Sandbox box;
        // A finished update leaves bSdUpgrade set, and the dispatcher ignores the key while it is
        // set, so without this the row after a successful one would do nothing.
        Vx_SystemState_Clear();
        ASSERT_EQ(VX_Gpio_Init(), 0);
        vxboard::BoardJournal log(gpio);
        if (c.key_at) vxsim::write_file(c.key_at, kp.public_pem());
        const Img imgs[] = {c.app, c.boot, c.rootfs};
        for (size_t i = 0; i < 3; ++i) {
            const UpgradeImage& f = kUpgradeImages[i];
            // Written before the skip for absent images, so every partition has known contents to
            // compare, even where no update is expected.
            vxsim::write_file(f.part, "old");
            std::string data = std::string("image ") + f.file;
            if (imgs[i] == kAbsent) continue;
            vxsim::write_file(f.file, data);
            // An unsigned image matches none of these three lines and so gets no .sig file at all.
            if (imgs[i] == kSigned) vxsim::write_file(std::string(f.file) + ".sig", kp.sign(data));
            // A well-formed signature of full length, but made over different bytes, so only the
            // check against the image's contents can reject it.
            if (imgs[i] == kTampered) vxsim::write_file(std::string(f.file) + ".sig", kp.sign(data + "!"));
            // Drops the last of the 64 bytes.
            if (imgs[i] == kShortSig) vxsim::write_file(std::string(f.file) + ".sig", kp.sign(data).substr(0, 63));
        }
        if (c.failing_write) vxsim::fail_file(vxsim::FileOp::Write, c.failing_write, EIO, 1);
        // Setup noise is removed from both channels just before the key, because the checks below
        // compare everything they hold.
        log.clear();
        gui_messages();

        key(VX_KEY_SD_UPDATE, 1);

        std::vector<std::string> shell;
        for (const std::string& l : log.lines())
            if (l.rfind("sh ", 0) == 0) shell.push_back(l);
        EXPECT_EQ(shell, c.shell);
        bool done = c.result == VX_UPGRADE_DONE;
        EXPECT_EQ(log.reboots(), done ? 1 : 0);
        EXPECT_EQ(g_stSystemState.bSdUpgrade, done ? 1 : 0);  // the blink runs until the reboot
        // An empty card is not an error: no icon is sent and no LED is set. Every other unfinished
        // result must show both.
        bool refused = c.result != VX_UPGRADE_NO_IMAGE && !done;
        EXPECT_EQ(gui_messages(), refused ? kErrorIcon : "");
        EXPECT_EQ(Vx_State_GetLed(VX_LED_MIRACAST_ERR), refused);
        for (size_t i = 0; i < 3; ++i) {
            const UpgradeImage& f = kUpgradeImages[i];
            // With only the boot image on the card, the boot partition ends as "image
            // /mnt/mmc/uImage" while the other two still read "old".
            bool written = done && imgs[i] != kAbsent;
            EXPECT_EQ(vxsim::read_file(f.part), written ? std::string("image ") + f.file : "old") << f.part;
        }
        VX_Gpio_Exit();
    }
}

// The card is read once: images changed on it after their check are not
// what reaches the partitions.
TEST_F(KeysTest, SdUpdateWritesTheBytesItVerifiedThoughTheCardChangesMeanwhile) {
    KeyPair kp;
    vxsim::write_file(VX_UPGRADE_KEY_PATH, kp.public_pem());
    for (const UpgradeImage& f : kUpgradeImages) {
        vxsim::write_file(f.part, "old");
        vxsim::write_file(f.file, std::string("signed ") + f.file);
        vxsim::write_file(std::string(f.file) + ".sig", kp.sign(std::string("signed ") + f.file));
    }
    // Changed at the update's first shell command, which comes after every check.
    const int swap = vxsim::shell_add([](const std::string&, vxsim::ShellResult&) {
        for (const UpgradeImage& f : kUpgradeImages) vxsim::write_file(f.file, "changed");
        return false;
    });
    key(VX_KEY_SD_UPDATE, 1);
    vxsim::shell_remove(swap);
    EXPECT_EQ(journal->reboots(), 1);
    for (const UpgradeImage& f : kUpgradeImages)
        EXPECT_EQ(vxsim::read_file(f.part), std::string("signed ") + f.file) << f.part;
}

// Card, key and signature are the same for every row, so only power, bSdUpgrade and the event
// value decide. The row that does update comes last, because it replaces the partition and leaves
// bSdUpgrade set.
TEST_F(KeysTest, SdUpdateActsOnAPressInStandbyOnlyAndOnlyOnce) {
    KeyPair kp;
    vxsim::write_file(VX_UPGRADE_KEY_PATH, kp.public_pem());
    vxsim::write_file("/dev/by-name/boot", "old");  // the board's partition
    vxsim::write_file("/mnt/mmc/uImage", "boot");
    vxsim::write_file("/mnt/mmc/uImage.sig", kp.sign("boot"));
    struct Case {
        const char* name;
        int power, upgrading, value;
        int reboots;
    } kCases[] = {
        {"release", 0, 0, 0, 0},          {"autorepeat", 0, 0, 2, 0},       {"powered", 1, 0, 1, 0},
        {"already updating", 0, 1, 1, 0}, {"press in standby", 0, 0, 1, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A journal of its own for each row, so the reboot count belongs to that row alone.
        vxboard::BoardJournal log(gpio);
        g_stSystemState.u8Power = static_cast<VX_UINT8>(c.power);
        g_stSystemState.bSdUpgrade = c.upgrading;
        key(VX_KEY_SD_UPDATE, c.value);
        EXPECT_EQ(log.reboots(), c.reboots);
    }
}

TEST_F(KeysTest, SdUpdateStartsTheBlinkFromBothLedsOff) {
    // All five LED bits start set. Starting the update clears the lowest two: 0x1F becomes 0x1C.
    g_stSystemState.u8LedState = 0x1F;
    key(VX_KEY_SD_UPDATE, 1);  // no image: the update ends at once
    EXPECT_EQ(g_stSystemState.u8LedState, 0x1C);
    // LED lines are lit low: 225 and 104 go dark, the others stay lit.
    const std::vector<std::string> kLeds = {"gpio 225=1", "gpio 104=1", "gpio 105=0", "gpio 35=0", "gpio 114=0"};
    EXPECT_EQ(journal->lines(), kLeds);
    EXPECT_EQ(g_stSystemState.bSdUpgrade, 0);
}

// ---- menu routing ----

TEST(KeyMenuLines, RefusedLinesByModeAndVariant) {
    struct Case {
        VX_UINT8 mode;
        int variant;
        std::vector<int> refused;
    } kCases[] = {
        {VX_MODE_RECORD, 0, {4, 5, 6, 7, 18, 19, 23, 30, 34}},
        {VX_MODE_RECORD, 3, {4, 5, 6, 7, 18, 19, 23, 30, 34}},
        {VX_MODE_MIRACAST, 3, {1, 2, 6, 7}},
        {VX_MODE_REC_DIALOG, 3, {}},
        {VX_MODE_CAMERA, 3, {4, 5, 6, 7}},
        {VX_MODE_HDMI_IN, 3, {4, 5, 6, 7}},
        {VX_MODE_CAMERA, 0, {6, 7}},
        {VX_MODE_PLAYBACK, 4, {6, 7}},
    };
    for (const Case& c : kCases) {
        std::vector<int> refused;
        for (int line = 0; line <= 40; ++line)
            if (vx_key_menu_line_refused(c.mode, c.variant, line)) refused.push_back(line);
        EXPECT_EQ(refused, c.refused) << "mode " << int(c.mode) << " variant " << c.variant;
    }
}

// ---- long press ----

TEST(KeyLongPress, TheLongActionRunsOnceOnThe11thAutorepeatAfterARelease) {
    // The counter keeps its value between calls, so it is reset first. Running on to 600 shows
    // that a key held down does not fire again after step 11; only a reset arms it once more.
    vx_key_long_reset();
    std::vector<int> fired;
    for (int n = 1; n <= 600; ++n)
        if (vx_key_long_step()) fired.push_back(n);
    EXPECT_EQ(fired, std::vector<int>{11});
    vx_key_long_reset();
    for (int n = 1; n <= 11; ++n) EXPECT_EQ(vx_key_long_step(), n == 11) << n;
}

// ---- power switches ----

TEST_F(KeysTest, PowerSwitchesPulseOnlyFromTheStateTheyChange) {
    // The level of GPIO 117 tells whether the switches are already on. When it already matches the
    // request, no line may change and no time may pass.
    struct Case {
        const char* name;
        int line117;  // what GPIO 117 reads first
        bool on, long_pulse;
        int pulse_ms;
        std::vector<std::string> lines;
        int64_t ms;  // board time taken
    } kCases[] = {
        {"on with the long pulses",
         0,
         true,
         true,
         500,
         {"gpio 117=1", "gpio 261=1", "gpio 262=1", "gpio 117=0", "gpio 117=1", "gpio 232=0", "gpio 232=1"},
         1000},
        {"on with the short pulse",
         0,
         true,
         false,
         100,
         {"gpio 117=1", "gpio 261=1", "gpio 262=1", "gpio 232=0", "gpio 232=1"},
         100},
        {"already on", 1, true, true, 500, {}, 0},
        {"off", 1, false, false, 0, {"gpio 117=0", "gpio 261=0", "gpio 262=0"}, 0},
        {"already off", 0, false, false, 0, {}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        VX_Gpio_Set(117, c.line117);
        journal->clear();
        int64_t ns = vxsim::run_stepping([&] {
            if (c.on)
                vx_key_power_switch_on(c.long_pulse, c.pulse_ms);
            else
                vx_key_power_switch_off();
        });
        EXPECT_EQ(journal->lines(), c.lines);
        EXPECT_EQ(ns / 1000000, c.ms);
    }
}

// ---- mode keys ----

TEST_F(KeysTest, MenuKeyByState) {
    // The inputs are mode, overlay, screen, frozen, streaming, height and vo; the last three
    // fields are the results. While streaming in camera mode, the display decides the new overlay:
    // 3 when it is on and 2 when it is off, with code 3008 for both. A frozen picture gets 3007
    // even while streaming, and streaming at 480 lines gives no menu.
    struct Case {
        const char* name;
        VX_UINT8 mode, overlay, screen;
        int frozen, streaming, height, vo;
        VX_UINT8 new_mode, new_overlay;
        std::vector<int> codes;
    } kCases[] = {
        {"camera, nothing open", VX_MODE_CAMERA, 0, 0, 0, 0, 1080, 1, VX_MODE_CAMERA, VX_OVERLAY_GUI, {3007}},
        {"camera, front-end menu open", VX_MODE_CAMERA, 1, 0, 0, 0, 1080, 1, VX_MODE_CAMERA, 0, {3012}},
        {"record dialog", VX_MODE_REC_DIALOG, 1, 0, 0, 0, 1080, 1, VX_MODE_CAMERA, 0, {3012}},
        {"streaming, display on", VX_MODE_CAMERA, 0, 0, 0, 1, 1080, 1, VX_MODE_CAMERA, 3, {3008}},
        {"streaming, display off", VX_MODE_CAMERA, 0, 0, 0, 1, 1080, 0, VX_MODE_CAMERA, 2, {3008}},
        {"streaming, menu open", VX_MODE_CAMERA, 2, 0, 0, 1, 1080, 0, VX_MODE_CAMERA, 0, {3223}},
        {"streaming at 480 lines", VX_MODE_CAMERA, 0, 0, 0, 1, 480, 1, VX_MODE_CAMERA, 0, {}},
        {"frozen", VX_MODE_CAMERA, 0, 0, 1, 1, 1080, 1, VX_MODE_CAMERA, VX_OVERLAY_GUI, {3007}},
        {"video screen", VX_MODE_PLAYBACK, 1, 2, 0, 0, 1080, 1, VX_MODE_PLAYBACK, 0, {3012}},
        {"thumbnails", VX_MODE_PLAYBACK, 0, 1, 0, 0, 1080, 1, VX_MODE_PLAYBACK, 0, {}},
        {"microscope", VX_MODE_MICROSCOPE, 0, 0, 0, 1, 1080, 1, VX_MODE_MICROSCOPE, 1, {3007}},
        {"wireless display", VX_MODE_MIRACAST, 0, 0, 0, 0, 1080, 1, VX_MODE_MIRACAST, 2, {3008}},
        {"wireless display, menu open", VX_MODE_MIRACAST, 2, 0, 0, 0, 1080, 1, VX_MODE_MIRACAST, 0, {3012}},
        {"wireless display, front-end menu", VX_MODE_MIRACAST, 1, 0, 0, 0, 1080, 1, VX_MODE_MIRACAST, 0, {3012}},
        {"PIN entry", VX_MODE_MIRA_PIN, 0, 0, 0, 0, 1080, 1, VX_MODE_MIRA_PIN, 0, {3185}},
        {"HDMI input", VX_MODE_HDMI_IN, 0, 0, 0, 0, 1080, 1, VX_MODE_HDMI_IN, 0, {}},
        {"recording, not streaming", VX_MODE_RECORD, 0, 0, 0, 0, 1080, 1, VX_MODE_RECORD, 1, {3007}},
        {"recording, streaming", VX_MODE_RECORD, 0, 0, 0, 1, 1080, 1, VX_MODE_RECORD, 3, {3008}},
        {"recording, menu open", VX_MODE_RECORD, 3, 0, 0, 1, 1080, 1, VX_MODE_RECORD, 0, {3012}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Every input is set again for each row, because the key itself changes the mode and the
        // overlay.
        g_stSystemState.u8Power = 1;
        Vx_State_SetMode(c.mode);
        Vx_State_SetOverlay(c.overlay);
        g_stSystemState.u8PlayerFlag = c.screen;
        g_stSystemState.bFreeze = c.frozen;
        g_stSystemState.bVoStart = static_cast<VX_UINT8>(c.vo);
        g_stConfig.bUvcStreaming = c.streaming;
        g_stConfig.s32UvcHeight = c.height;
        gui_codes();
        // The menu acts on the release, not on the press.
        key(VX_KEY_MENU, 0);
        EXPECT_EQ(Vx_State_GetMode(), c.new_mode);
        EXPECT_EQ(Vx_State_GetOverlay(), c.new_overlay);
        EXPECT_EQ(gui_codes(), c.codes);
    }
    // Standby, a press and a loading front-end leave it alone.
    for (int power : {0, 1}) {
        g_stSystemState.u8Power = static_cast<VX_UINT8>(power);
        g_stSystemState.bLoading = power;
        Vx_State_SetMode(VX_MODE_CAMERA);
        Vx_State_SetOverlay(0);
        key(VX_KEY_MENU, 0);
        key(VX_KEY_MENU, 1);
        EXPECT_EQ(Vx_State_GetOverlay(), 0);
        EXPECT_EQ(gui_codes(), std::vector<int>{});
    }
    // The fixture clears the state record but not g_stConfig, so the streaming flag is put back by
    // hand for the tests that follow.
    g_stConfig.bUvcStreaming = 0;
}

TEST_F(KeysTest, CameraKeyFromEachState) {
    // Leaving a view for the camera sends 3223, while a mode that goes on and only closes its menu
    // sends 3012. PIN entry uses the key as input and changes neither mode nor overlay.
    struct Case {
        const char* name;
        VX_UINT8 mode, overlay, player;
        VX_UINT8 new_mode, new_overlay, new_player;
        std::vector<int> codes;
    } kCases[] = {
        {"camera with the front-end menu", VX_MODE_CAMERA, 1, 0, VX_MODE_CAMERA, 0, 0, {3223}},
        {"mirrored picture", VX_MODE_MIRROR, 0, 0, VX_MODE_CAMERA, 0, 0, {3223}},
        {"thumbnails", VX_MODE_PLAYBACK, 0, VX_PLAYER_VIEW_OPEN | 1, VX_MODE_CAMERA, 0, 0, {3223}},
        {"PIN entry takes a digit", VX_MODE_MIRA_PIN, 0, 0, VX_MODE_MIRA_PIN, 0, 0, {3182}},
        {"wireless display closes its menu", VX_MODE_MIRACAST, 1, 0, VX_MODE_MIRACAST, 0, 0, {3012}},
        {"recording goes on", VX_MODE_RECORD, 1, 0, VX_MODE_RECORD, 0, 0, {3012}},
    };
    g_stSystemState.bVoStart = 1;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        g_stSystemState.u8Power = 1;
        // Set before each event to show that this key works while the front-end is loading and
        // ends that state, in contrast to the menu key, which is ignored then.
        g_stSystemState.bLoading = 1;
        Vx_State_SetMode(c.mode);
        Vx_State_SetOverlay(c.overlay);
        g_stSystemState.u8PlayerFlag = c.player;
        gui_codes();
        key(VX_KEY_CAMERA, 0);
        EXPECT_EQ(g_stSystemState.bLoading, 0);
        EXPECT_EQ(Vx_State_GetMode(), c.new_mode);
        EXPECT_EQ(Vx_State_GetOverlay(), c.new_overlay);
        EXPECT_EQ(g_stSystemState.u8PlayerFlag, c.new_player);
        EXPECT_EQ(gui_codes(), c.codes);
    }
    g_stSystemState.bVoStart = 0;
}

TEST_F(KeysTest, PlaybackKeyOpensTheThumbnailsWithTheShortPulse) {
    g_stSystemState.u8Power = 1;
    Vx_State_SetMode(VX_MODE_CAMERA);
    Vx_State_SetOverlay(VX_OVERLAY_GUI);
    g_stSystemState.u8PlayerFlag = 0;
    journal->clear();
    // Calls the dispatcher without the key helper, because the time it takes is part of the check.
    int64_t ns = vxsim::run_stepping([] {
        VX_INPUT_EVENT_S ev = {0, 0, 1, VX_KEY_PLAYBACK, 0};
        vx_key_process(&ev);
    });
    EXPECT_EQ(ns / 1000000, 100);
    EXPECT_EQ(Vx_State_GetMode(), VX_MODE_PLAYBACK);
    EXPECT_EQ(Vx_State_GetOverlay(), 0);
    EXPECT_EQ(g_stSystemState.u8PlayerFlag, VX_PLAYER_VIEW_OPEN | VX_PLAY_SCREEN_THUMB);
    EXPECT_EQ(gui_codes(), std::vector<int>{3197});
    // The order counts as well as the contents. LED mode 4 is binary 100, with GPIO 267 as the
    // lowest bit, hence the levels 0, 0 and 1. The last five lines are the short-pulse switch-on,
    // whose one pulse on 232 accounts for the 100 ms.
    const std::vector<std::string> kLines = {
        "sh cat /sys/devices/platform/soc/usbc0/usb_null",
        "gpio 267=0",
        "gpio 269=0",
        "gpio 272=1",  // LED mode 4
        "gpio 117=1",
        "gpio 261=1",
        "gpio 262=1",
        "gpio 232=0",
        "gpio 232=1",
    };
    EXPECT_EQ(journal->lines(), kLines);

    // Recording and wireless display keep their mode; PIN entry takes a digit.
    const struct {
        VX_UINT8 mode;
        std::vector<int> codes;
    } kKept[] = {{VX_MODE_RECORD, {}}, {VX_MODE_MIRACAST, {}}, {VX_MODE_MIRA_PIN, {3184}}};
    for (const auto& k : kKept) {
        Vx_State_SetMode(k.mode);
        key(VX_KEY_PLAYBACK, 0);
        EXPECT_EQ(Vx_State_GetMode(), k.mode);
        EXPECT_EQ(gui_codes(), k.codes);
    }
}

// The resolution follows the autorepeats of a held key: the 11th one steps it, and the rest of the
// hold changes nothing until a release.
TEST_F(KeysTest, ALongPressOfTheCameraKeyStepsTheResolutionOnce) {
    vxboard::MonitorModel monitor;
    monitor.plug();
    VX_OSD_DATA_S& osd = g_stSystemData.stOsdData[VX_DATA_CURRENT];
    osd.s8Resolution = 2;
    g_stConfig.bUvcStreaming = 0;
    g_stConfig.s32RecStatus = 0;
    u8Flg = 0;
    g_stSystemState.u8Power = 1;  // in standby a release does not reset the count
    key(VX_KEY_CAMERA, 0);        // a release starts the count
    // The press itself does not count towards the 11; only the repeats after it do.
    key(VX_KEY_CAMERA, 1);
    for (int n = 1; n <= 30; ++n) {
        key(VX_KEY_CAMERA, 2);
        // Checked after each repeat, so a step that comes early, late or a second time within the
        // 30 is caught at its number.
        EXPECT_EQ(osd.s8Resolution, n < 11 ? 2 : 3) << n;
    }
    // The step is written to the stored settings as well as to the current on-screen data.
    EXPECT_EQ(g_stSystemState.stSetting.s8Resolution, 3);
    EXPECT_EQ(u8Flg, 1);  // the output restarts at the new resolution
    // Without this release the count would stay past 11 and the second hold would never step.
    key(VX_KEY_CAMERA, 0);
    for (int n = 1; n <= 11; ++n) key(VX_KEY_CAMERA, 2);
    EXPECT_EQ(osd.s8Resolution, 0);  // past the last one it wraps
    // Not while the USB camera streams.
    key(VX_KEY_CAMERA, 0);
    g_stConfig.bUvcStreaming = 1;
    for (int n = 1; n <= 11; ++n) key(VX_KEY_CAMERA, 2);
    EXPECT_EQ(osd.s8Resolution, 0);
    g_stConfig.bUvcStreaming = 0;
}

// ---- power key ----

TEST_F(KeysTest, PowerWaitsForTheLensThenSwitchesOnAndOff) {
    // Drops lens calls recorded earlier, so the list read after power-on starts with that
    // power-on.
    vxtest::lens.take();
    vxtest::lens.ready = 0;
    // With the lens not ready, even the release that normally switches the power is ignored, and
    // no GPIO or shell line appears.
    key(VX_KEY_POWER, 0);
    EXPECT_EQ(g_stSystemState.u8Power, 0);
    EXPECT_EQ(journal->lines(), std::vector<std::string>{});

    vxtest::lens.ready = 1;
    key(VX_KEY_POWER, 1);  // a press does nothing
    EXPECT_EQ(g_stSystemState.u8Power, 0);
    int64_t ns = vxsim::run_stepping([] {
        VX_INPUT_EVENT_S ev = {0, 0, 1, VX_KEY_POWER, 0};
        vx_key_process(&ev);
    });
    EXPECT_EQ(g_stSystemState.u8Power, 1);
    EXPECT_EQ(ns / 1000000, 1000);  // two 500 ms pulses
    // The LED mode and the LEDs are set before the power switches. The lines from 117 on are the
    // long-pulse switch-on, and its two pulses make up the 1000 ms checked above.
    const std::vector<std::string> kOn = {
        "sh cat /sys/devices/platform/soc/usbc0/usb_device",
        "gpio 267=1",
        "gpio 269=0",
        "gpio 272=0",  // LED mode 1
        "gpio 225=1",
        "gpio 104=0",
        "gpio 105=1",
        "gpio 35=1",
        "gpio 114=1",
        "gpio 117=1",
        "gpio 261=1",
        "gpio 262=1",
        "gpio 117=0",
        "gpio 117=1",
        "gpio 232=0",
        "gpio 232=1",
    };
    EXPECT_EQ(journal->lines(), kOn);
    // The lens settings go first, once.
    std::vector<std::string> lens = vxtest::lens.take();
    // Only the first five calls matter here. Had there been fewer, resize would pad with empty
    // strings and the comparison would fail.
    lens.resize(5);
    EXPECT_EQ(lens, (std::vector<std::string>{"setDzoomOff", "setNdFilter 3", "setAfModeOnePush",
                                              "lens_ctrl_menu_items 0", "lens_ctrl_rotate_state 0"}));

    journal->clear();
    // Mode, overlay, player and loading are all set first, so that the zeros expected after
    // power-off prove a reset.
    Vx_State_SetMode(VX_MODE_HDMI_IN);
    Vx_State_SetOverlay(VX_OVERLAY_GUI);
    g_stSystemState.u8PlayerFlag = VX_PLAYER_VIEW_OPEN;
    g_stSystemState.bLoading = 1;
    key(VX_KEY_POWER, 0);
    EXPECT_EQ(g_stSystemState.u8Power, 0);
    EXPECT_EQ(g_stSystemState.unModeType.load().u16Value, 0);
    EXPECT_EQ(g_stSystemState.u8PlayerFlag, 0);
    EXPECT_EQ(g_stSystemState.bLoading, 0);
    EXPECT_EQ(g_stConfig.s32StreamMode, VX_STREAM_MODE_ENC_VO);
    const std::vector<std::string> kOff = {
        "sh cat /sys/devices/platform/soc/usbc0/usb_null",
        "gpio 267=0",
        "gpio 269=0",
        "gpio 272=0",                      // LED mode 0
        "sh amixer -c 0 cset numid=10 0",  // the USB audio was on
        "gpio 225=1",
        "gpio 104=0",
        "gpio 105=1",
        "gpio 35=1",
        "gpio 114=1",
    };
    EXPECT_EQ(journal->lines(), kOff);
    EXPECT_EQ(Vx_State_GetLed(VX_LED_CAMERA_ON), VX_FALSE);  // shown by the next standby pass
}

// The key scan, the GUI command reader and the splitter thread each change
// their own part of the state record at once; none loses the others' updates.
TEST_F(KeysTest, ThreadsChangingTheStateRecordLoseNoUpdate) {
    // Nothing reads the pipe during this test, so the thousands of menu messages are kept out of
    // it.
    fd_w = -1;  // no front-end: the menu messages go nowhere
    g_stSystemState.u8Power = 1;
    Vx_State_SetMode(VX_MODE_SPLIT);
    Vx_State_SetOverlay(VX_OVERLAY_NONE);
    Vx_State_SetStreamState(VX_STREAM_NONE);
    g_stSystemState.u8LedState = 0;
    // It must stay even, since the expected end states depend on that. It must also stay a
    // compile-time constant, because the lambdas use it without capturing it.
    const int kRounds = 2000;
    // From no overlay, 2000 toggles end at no overlay again; a single lost toggle would leave the
    // menu open.
    std::thread scan([] {  // menu key: the overlay toggles, an even number of times
        VX_INPUT_EVENT_S ev = {0, 0, 1, VX_KEY_MENU, 0};
        for (int i = 0; i < kRounds; ++i) vx_key_process(&ev);
    });
    std::thread gui([] {  // layout commands: split view and picture-in-picture
        // The last round is 1999, an odd number, so this thread ends on picture-in-picture with
        // the paused flag set.
        for (int i = 0; i < kRounds; ++i) {
            Vx_State_SetMode(i % 2 ? VX_MODE_PIP : VX_MODE_SPLIT);
            Vx_State_SetPlayer(VX_PLAYER_PAUSED, i % 2 ? VX_TRUE : VX_FALSE);
        }
    });
    std::thread splitter([] {  // input signal and display output come and go
        // This loop runs one round more, so it ends on round 2000, an even number, with no stream
        // and the LED off.
        for (int i = 0; i <= kRounds; ++i) {
            Vx_State_SetStreamState(i % 2 ? VX_STREAM_VO : VX_STREAM_NONE);
            Vx_State_SetLed(VX_LED_MIRACAST, i % 2 ? VX_TRUE : VX_FALSE);
        }
    });
    // All three threads must be finished before the record is read; earlier values would be
    // passing ones.
    scan.join();
    gui.join();
    splitter.join();
    EXPECT_EQ(Vx_State_GetOverlay(), VX_OVERLAY_NONE);
    EXPECT_EQ(Vx_State_GetMode(), VX_MODE_PIP);
    EXPECT_TRUE(Vx_State_TestPlayer(VX_PLAYER_PAUSED));
    EXPECT_EQ(Vx_State_GetStreamState(), VX_STREAM_NONE);
    EXPECT_EQ(g_stSystemState.u8LedState, 0);
}

TEST_F(KeysTest, ANullOrNonKeyEventDoesNothing) {
    EXPECT_EQ(vxtest::stdout_of([] { vx_key_process(nullptr); }), "vx_key_process input param == NULL \r");
    // An accepted update press clears these two bits, so finding them still set shows that the
    // event was dropped before it reached the update.
    g_stSystemState.u8LedState = 0x03;
    // Apart from its type, 2 instead of 1, this is the same event that starts an update in
    // standby.
    VX_INPUT_EVENT_S ev = {0, 0, 2, VX_KEY_SD_UPDATE, 1};
    vx_key_process(&ev);
    EXPECT_EQ(g_stSystemState.bSdUpgrade, 0);
    EXPECT_EQ(g_stSystemState.u8LedState, 0x03);
}

}  // namespace
