// The front-end's settings reader: what each file gives the current settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sim.h"
#include "support/stdout_of.h"
#include "vx_gui_data.h"

namespace {

const char kDefaultsMessage[] = "Vx_Data_LoadDataFile failed, Use default data instead.";
// A value that no case uses as file content. It can't be "", because an empty file is a case of
// its own and gives another result than an absent one.
const char kAbsent[] = "\x01";  // the file is not there

// The fields the cases look at.
struct Seen {
    // The brace lists in defaults() and load() fill these fields by position, so a field added or
    // moved here has to move there too, and has to be taken into both operators.
    int volume, brightness, saturation, roll, frequency, ndfilter, contrast, balance, language, picture_mode;
    std::string peer;
    bool defaults_message;
    bool open_fail_message;
    bool operator==(const Seen& o) const {
        return volume == o.volume && brightness == o.brightness && saturation == o.saturation && roll == o.roll &&
               frequency == o.frequency && ndfilter == o.ndfilter && contrast == o.contrast && balance == o.balance &&
               language == o.language && picture_mode == o.picture_mode && peer == o.peer &&
               defaults_message == o.defaults_message && open_fail_message == o.open_fail_message;
    }
};

// gtest prints a failed EXPECT_EQ with this; without it a mismatch would show as raw bytes.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "volume " << s.volume << " brightness " << s.brightness << " saturation " << s.saturation << " roll "
              << s.roll << " frequency " << s.frequency << " ndfilter " << s.ndfilter << " contrast " << s.contrast
              << " balance " << s.balance << " language " << s.language << " picture_mode " << s.picture_mode
              << " peer '" << s.peer << "' defaults " << s.defaults_message << " open fail " << s.open_fail_message;
}

// Every field at its default (as "{}" or a damaged file gives them).
Seen defaults(bool message) { return {5, 8, 31, 17, 1, 0, 10, 6, 1, 3, "", message, false}; }

// Writes the files that are given and leaves the others alone, so a call with kAbsent twice reads
// what the test itself wrote before. The caller must hold a Sandbox while this runs.
Seen load(const std::string& current, const std::string& factory) {
    if (current != kAbsent) vxsim::write_file(VX_GUI_SETTINGS_FILE, current);
    if (factory != kAbsent) vxsim::write_file(VX_GUI_DEFAULT_SETTINGS_FILE, factory);
    VX_SYSTEM_DATA_S d;
    // Cleared as raw bytes, padding included, because the memcmp calls below compare the padding
    // as well.
    std::memset(&d, 0, sizeof d);
    // The output is caught because the messages are what tells fallback settings from a file that
    // happens to hold the same values.
    const std::string out = vxtest::stdout_of([&] { EXPECT_EQ(Vx_Data_LoadDataFile(&d, 0), 0); });
    // Only the current settings are filled.
    VX_SYSTEM_DATA_S zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&d.stOsdData[0], &zero.stOsdData[0], sizeof d.stOsdData[0]), 0);
    EXPECT_EQ(std::memcmp(&d.stUvcData[0], &zero.stUvcData[0], sizeof d.stUvcData[0]), 0);
    const VX_OSD_DATA_S& o = d.stOsdData[1];
    const VX_UVC_DATA_S& u = d.stUvcData[1];
    // The peer name is measured with strnlen, so a field filled to its last byte without a
    // terminator is not read past its end.
    return {o.s8Volume,
            u.s32Brightness,
            u.s8Saturation,
            u.s8Roll,
            u.s8Frequency,
            int(u.bNDFilter),
            u.s8Contrast,
            u.s16Balance,
            o.s8Language,
            u.s8PictureMode,
            std::string(o.as8MirDev, strnlen(o.as8MirDev, sizeof o.as8MirDev)),
            out.find(kDefaultsMessage) != std::string::npos,
            out.find("\n open fail.") != std::string::npos};
}

TEST(GuiSettingsReader, WhatEachFileGives) {
    struct Case {
        const char* name;
        std::string current, factory;
        Seen want;
    };
    Seen only_frequency = defaults(false);
    only_frequency.frequency = 2;
    // 300 - 256 leaves 44 and 70000 - 65536 leaves 4464. Members that the file does not name keep
    // their defaults, such as frequency 1.
    Seen wrong_types = defaults(false);
    wrong_types.volume = 0;       // a text counts as 0
    wrong_types.contrast = 1;     // true as 1
    wrong_types.roll = 0;         // null as 0
    wrong_types.brightness = 7;   // a fraction cut
    wrong_types.saturation = 44;  // the low 8 bits of 300
    wrong_types.balance = 4464;   // the low 16 bits of 70000
    Seen negative = defaults(false);
    negative.brightness = -3;
    negative.language = 255;  // kept as the file has it; its users bound it
    Seen long_peer = defaults(false);
    long_peer.peer = std::string(31, 'p');
    Seen from_factory = defaults(false);
    // The failed open of the current file is reported even though the factory file then supplies
    // the values, so this flag is set while defaults_message stays false.
    from_factory.volume = 9;
    from_factory.open_fail_message = true;
    // Both messages are expected here. An empty or damaged file does open, so those cases expect
    // the defaults message alone.
    Seen none = defaults(true);
    none.open_fail_message = true;
    Seen spaced = defaults(false);
    spaced.volume = 7;
    const Case cases[] = {
        {"empty object", "{}", kAbsent, defaults(false)},
        {"a missing member takes its default", "{\"frequency\": 2}", kAbsent, only_frequency},
        {"wrong types and widths",
         R"({"volume": "loud", "contrast": true, "roll": null, "brightness": 7.9, "saturation": 300,
             "balance": 70000})",
         kAbsent, wrong_types},
        {"signed and out-of-table values", R"({"brightness": -3, "language": 255})", kAbsent, negative},
        {"a long peer name is cut", "{\"mira_dev\": \"" + std::string(40, 'p') + "\"}", kAbsent, long_peer},
        {"a peer name that is no text is left", R"({"mira_dev": 5})", kAbsent, defaults(false)},
        {"no current file: the factory file", kAbsent, R"({"volume": 9})", from_factory},
        {"no file at all", kAbsent, kAbsent, none},
        {"an empty file", "", kAbsent, defaults(true)},
        {"text that does not parse", "{\"volume\": ", kAbsent, defaults(true)},
        // A file that does not begin with "{" is read as the camera reads it:
        // white space or a byte-order mark before the object is fine,
        // anything else is damage.
        {"white space before the object", " \n{\"volume\": 7}", kAbsent, spaced},
        {"a byte-order mark", "\xEF\xBB\xBF{\"volume\": 7}", kAbsent, spaced},
        {"garbage before the object", "x{\"volume\": 7}", kAbsent, defaults(true)},
        {"a list, not an object", "[{\"volume\": 7}]", kAbsent, defaults(true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case: load() never removes a file, so one left from an earlier case
        // would be read where kAbsent is meant.
        vxsim::Sandbox sandbox;
        EXPECT_EQ(load(c.current, c.factory), c.want);
    }
}

TEST(GuiSettingsReader, DefaultsModeReadsTheFactoryFileIntoElementZero) {
    vxsim::Sandbox sandbox;
    // The two files hold different volumes, so the 2 expected below shows which of them was read.
    vxsim::write_file(VX_GUI_SETTINGS_FILE, R"({"volume": 1})");
    vxsim::write_file(VX_GUI_DEFAULT_SETTINGS_FILE, R"({"volume": 2, "mira_dev": "tv"})");
    VX_SYSTEM_DATA_S d;
    std::memset(&d, 0, sizeof d);
    vxtest::stdout_of([&] { Vx_Data_LoadDataFile(&d, 1); });
    EXPECT_EQ(d.stOsdData[0].s8Volume, 2);
    EXPECT_STREQ(d.stOsdData[0].as8MirDev, "tv");
    // Element 1 must keep the zero from the memset: this mode leaves the current settings alone.
    EXPECT_EQ(d.stOsdData[1].s8Volume, 0);
}

TEST(GuiSettingsReader, ReadsUpToTheBufferLessOneByte) {
    vxsim::Sandbox sandbox;
    // An object padded with white space to just over the limit is cut and does not parse.
    std::string text = "{\"volume\": 7" + std::string(VX_GUI_DATA_FILE_MAX, ' ') + "}";
    // The opening text has 12 bytes and the brace one, so this is VX_GUI_DATA_FILE_MAX + 13 bytes
    // long and the closing brace falls outside what is read.
    vxsim::write_file(VX_GUI_SETTINGS_FILE, text);
    EXPECT_EQ(load(kAbsent, kAbsent), defaults(true));
    // 12 + (VX_GUI_DATA_FILE_MAX - 14) + 1 is VX_GUI_DATA_FILE_MAX - 1, the longest text that
    // still arrives whole.
    text = "{\"volume\": 7" + std::string(VX_GUI_DATA_FILE_MAX - 14, ' ') + "}";
    vxsim::write_file(VX_GUI_SETTINGS_FILE, text);
    Seen want = defaults(false);
    want.volume = 7;
    EXPECT_EQ(load(kAbsent, kAbsent), want);
}

}  // namespace
