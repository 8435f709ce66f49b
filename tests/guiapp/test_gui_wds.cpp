// The wireless-display pairing: the front-end started as on the board, the
// camera peer on the GUI pipes and the simulated pairing daemon on the
// daemon pipes, all on the board clock. What the daemon's answers do to the
// peer table (bounded), the reader's cutting of answers that come joined,
// split, late, lost or broken, the pairing screen's keys and PIN entry with
// the exact messages to both peers, the automatic reconnection, and OK on the
// mode bars and the record dialog.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera_peer.h"
#include "gui_run.h"
#include "support/drawn.h"
#include "vx_gui_code.h"
#include "vx_pictures.h"
#include "vx_gui_wds_link.h"
#include "wds_daemon_model.h"

namespace {

using vxtest::CameraPeer;
using vxtest::GuiRun;
using vxwds::WdsDaemonModel;

const std::string kDir = "/mnt/app_data/MINIGUI_Image/";
const uint32_t kFrameColour = 0xFF3CB4F0;
const int kThreads = GuiRun::kSleepers;

std::string code(int c) { return "{\"cmdType\":" + std::to_string(c) + "}"; }

const std::vector<WdsDaemonModel::Peer> kPeers = {{"Hall TV", "aa:01", ""},
                                                  {"Meeting Room", "aa:02", "1234"},
                                                  {"X", "aa:03", ""},
                                                  {"Lab", "aa:04", ""},
                                                  {"Annex", "aa:05", ""}};

bool drew(const std::string& name, int x, int y, int w, int h, int since) {
    return vxtest::drew(kDir + name, x, y, w, h, since);
}

// The front-end with both peers.
struct Rig {
    CameraPeer peer;
    WdsDaemonModel daemon;  // its pipes stand before the front-end starts
    GuiRun run;
    Rig() { vxsim::clock_wait_sleepers(kThreads); }

    // Moves the clock until every answer due has gone out and been handled
    // and both sides have nothing left to say.
    // A reader between two sends of one answer can look asleep for an
    // instant: quiet is believed after three passes of the readers in a row.
    bool settle(int limit_ms = 20000) {
        int calm = 0;
        for (int i = 0; i < limit_ms; ++i) {
            daemon.service();
            calm = quiet() ? calm : 0;
            if (quiet()) {
                if (!vxsim::clock_hold_until([] { return vxsim::clock_sleepers() >= kThreads; }, 10000)) return false;
                daemon.service();
                calm = quiet() && vxminigui::idle() ? calm + 1 : 0;
                if (calm >= 3) return true;
            }
            vxsim::clock_advance_ms(1);
        }
        return false;
    }
    bool quiet() { return daemon.idle() && daemon.unread() == 0 && peer.unread() == 0; }
    // The daemon at work for ms of board time.
    void run_for(int ms) {
        for (int i = 0; i < ms; ++i) {
            daemon.service();
            vxsim::clock_advance_ms(1);
        }
    }
    bool keys(std::initializer_list<int> codes) {
        for (int c : codes) {
            peer.send_code(c);
            if (!settle()) return false;
        }
        return true;
    }
    // The pairing screen with the daemon's list of these peers.
    bool open_pairing(const std::vector<WdsDaemonModel::Peer>& peers) {
        daemon.set_peers(peers);
        if (!keys({MIRCAST_OPEN})) return false;
        daemon.answer_list();
        const bool ok = settle();
        peer.received();
        daemon.clear_requests();
        return ok;
    }
    static void save(const std::string& name) { vxminigui::save_png(std::string(VX_SCREEN_DIR) + "/" + name + ".png"); }
};

struct PairingTest : ::testing::Test {
    vxsim::Sandbox sandbox;
    vxsim::VirtualClock clock;
    void SetUp() override {
        vxminigui::reset();
        Vx_Gui_ResetState();
        Vx_Fifo_ResetState();
        ASSERT_TRUE(vxpictures::install(vxsim::root()));
    }
    void TearDown() override { Vx_Gui_ResetState(); }
};

// The list's texts into the peer table: names and MAC texts cut at the
// carriage return, every text and the count bounded by the table.
TEST_F(PairingTest, PeerListIsBoundedIntoTheTable) {
    const std::string longName(80, 'n');
    std::string hundred = "[";
    for (int i = 0; i < 100; ++i) hundred += std::string(i ? "," : "") + "\"P" + std::to_string(i) + "\\r\\nm\"";
    hundred += "]";
    struct Case {
        const char* name;
        std::string members;
        int count;
        std::string first_name, first_mac, last_name;  // last: row count - 1
    };
    const Case cases[] = {
        {"name and MAC", "\"peerCount\":1,\"peerName\":[\"TV\\r\\n02:11:22\"]", 1, "TV", "02:11:22", "TV"},
        {"no carriage return", "\"peerCount\":1,\"peerName\":[\"Projector\"]", 1, "Projector", "", "Projector"},
        {"line feeds dropped", "\"peerCount\":1,\"peerName\":[\"Ro\\nom\\r\\n\\nA\\nA\"]", 1, "Room", "AA", "Room"},
        {"long name cut", "\"peerCount\":1,\"peerName\":[\"" + longName + "\"]", 1, std::string(63, 'n'), "",
         std::string(63, 'n')},
        {"count above the table", "\"peerCount\":100,\"peerName\":" + hundred, 64, "P0", "m", "P63"},
        {"count above the texts", "\"peerCount\":5,\"peerName\":[\"A\\r\\na\",\"B\\r\\nb\"]", 2, "A", "a", "B"},
        {"negative count", "\"peerCount\":-3,\"peerName\":[\"A\\r\\na\"]", 0, "", "", ""},
        {"no count", "\"peerName\":[\"A\\r\\na\"]", 0, "", "", ""},
        {"no array", "\"peerCount\":2", 0, "", "", ""},
        {"a text that is not one", "\"peerCount\":2,\"peerName\":[7,\"B\\r\\nb\"]", 2, "", "", "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vx_Gui_ResetState();
        strcpy(ObjecName[5], "stale");
        cJSON* msg = cJSON_Parse(("{\"cmdType\":4000," + c.members + "}").c_str());
        ASSERT_NE(msg, nullptr);
        Vx_Miracast_Handle(MIRACAST_LIST_PEERS, msg, nullptr);
        cJSON_Delete(msg);
        EXPECT_EQ(Miracast_ObjectNum, c.count);
        EXPECT_EQ(ObjecName[0], c.first_name);
        EXPECT_EQ(ObjecMac[0], c.first_mac);
        EXPECT_EQ(ObjecName[c.count > 0 ? c.count - 1 : 0], c.last_name);
        if (c.count <= 5) {
            EXPECT_STREQ(ObjecName[5], "");
        }
    }
}

// The daemon's answers to a connect, however they arrive: each state is
// handled once and in order, whatever one read takes.
TEST_F(PairingTest, AnswersArriveJoinedSplitLateLostOrBroken) {
    struct Case {
        const char* name;
        std::function<void(WdsDaemonModel&)> fault;
        std::vector<std::string> camera;  // what the camera hears after the OK
    };
    const std::string k3130 = code(MIRCAST_CONNECTING);
    const Case cases[] = {
        {"one read each", [](WdsDaemonModel&) {}, {k3130}},
        {"both states in one read", [](WdsDaemonModel& d) { d.join_answers(true); }, {k3130}},
        {"each state in two reads", [](WdsDaemonModel& d) { d.split_answers(true); }, {k3130}},
        {"a slow daemon", [](WdsDaemonModel& d) { d.set_latency_ms(1500); }, {k3130}},
        {"connecting lost", [](WdsDaemonModel& d) { d.lose_answers(1); }, {k3130}},
        {"broken answers before",
         [](WdsDaemonModel& d) {
             d.send_raw(
                 "garbage{not json}{\"status\":2}{\"cmdType\":\"4002\"}{\"cmdType\":4002,\"status\":4}"
                 "{\"cmdType\":4001}{\"cmdType\":4002,\"status\":99}");
         },
         {k3130}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_TRUE(rig.open_pairing(kPeers));
        c.fault(rig.daemon);
        rig.peer.send_code(KEYSURE);  // the first peer: no PIN
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(rig.daemon.requests(), std::vector<std::string>{"connect aa:01"});
        EXPECT_EQ(rig.daemon.connected(), "aa:01");
        EXPECT_EQ(Miracast_ConnectionStatus, 2);
        EXPECT_EQ(rig.peer.received(), c.camera);
        // Connected: two seconds later the menu closes and the peer is reported.
        rig.run_for(2000);
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(rig.peer.received(),
                  (std::vector<std::string>{"{\"cmdType\":3041,\"Name\":\"aa:01\"}", code(MIRCAST_CLOSE)}));
        EXPECT_EQ(GUI, GUI_NONE);
        EXPECT_EQ(MiniGuiMode, MODE_MIRACAST);
    }
}

// From the list to a PIN-protected display: the PIN entry, its digits and
// enter, the messages to both peers, and a log that never holds the PIN.
TEST_F(PairingTest, PairingWithAPin) {
    Rig rig;
    Language = 1;
    ASSERT_TRUE(rig.open_pairing(kPeers));
    // The list: five peers, page 1 of two; the frame on the first row.
    int since = vxminigui::paints() - 1;
    EXPECT_TRUE(drew("Eng/Q40R_TITLE_Miracast2_E.png", 640, 348, 310, 30, since));
    EXPECT_TRUE(drew("Q40R_ICON_SetMenu_Page-DOWN.png", 1243, 671, 24, 24, since));
    for (int y : {393, 498, 603}) EXPECT_TRUE(drew("Q40R_MiracastList_n.png", 710, y, 500, 90, since)) << y;
    // "Hall TV" centred: 7 glyphs of 17 from 710 + (500 - 119) / 2.
    EXPECT_TRUE(drew("Q40R_TEXT_b_Big_H.png", 900, 393, 17, 54, since));
    EXPECT_EQ(vxminigui::pixel(709, 392), kFrameColour);
    Rig::save("wds_pairing_list");

    testing::internal::CaptureStdout();
    ASSERT_TRUE(rig.keys({KEYDOWN, KEYSURE}));  // "Meeting Room" wants a PIN
    EXPECT_EQ(rig.daemon.requests(), std::vector<std::string>{"connect aa:02"});
    EXPECT_EQ(rig.peer.received(), (std::vector<std::string>{code(MIRCAST_CONNECTING), code(MIRCAST_PIN_INPUT)}));
    EXPECT_EQ(Miracast_Pin, 1);
    since = vxminigui::paints() - 1;
    EXPECT_TRUE(drew("Eng/Q40R_TITLE_Miracast3_E.png", 640, 348, 310, 30, since));
    EXPECT_TRUE(drew("Q40R_TEXT_s_hyphen.png", 892, 398, 17, 54, since));

    // Three digits and enter send nothing; the fourth and enter send the four.
    ASSERT_TRUE(rig.keys({MIRCAST_PINNUM_1, MIRCAST_PINNUM_2, MIRCAST_PINNUM_3, MIRCAST_PINNUM_ENTER}));
    EXPECT_TRUE(rig.daemon.requests().size() == 1 && rig.peer.received().empty());
    EXPECT_STREQ(Miracast_PinCode, "123-----");
    Rig::save("wds_pin_entry");
    ASSERT_TRUE(rig.keys({MIRCAST_PINNUM_4, MIRCAST_PINNUM_ENTER}));
    fflush(stdout);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rig.daemon.requests(), (std::vector<std::string>{"connect aa:02", "pin 1234"}));
    EXPECT_EQ(rig.peer.received(), std::vector<std::string>{code(MIRCAST_PIN_COMPLETE)});
    EXPECT_EQ(rig.daemon.connected(), "aa:02");
    EXPECT_EQ(Miracast_ConnectionStatus, 2);
    EXPECT_EQ(Miracast_Pin, 0);
    EXPECT_EQ(log.find("1234"), std::string::npos);
    EXPECT_EQ(log.find("123-"), std::string::npos);
    for (int d = MIRCAST_PINNUM_0; d <= MIRCAST_PINNUM_9; ++d)
        EXPECT_EQ(log.find(std::to_string(d)), std::string::npos);
    EXPECT_NE(log.find("4 digits sent"), std::string::npos);
    // The chosen row shows the connection.
    since = vxminigui::paints() - 1;
    EXPECT_TRUE(drew("Q40R_MiracastList_c.png", 710, 498, 500, 90, since));
    EXPECT_TRUE(drew("Eng/Q40R_Message_Miracast7_E.png", 710, 552, 500, 27, since));
}

// PIN digits past eight are ignored, and a wrong PIN ends in the error state.
TEST_F(PairingTest, PinLimitsAndAWrongPin) {
    Rig rig;
    ASSERT_TRUE(rig.open_pairing(kPeers));
    ASSERT_TRUE(rig.keys({KEYDOWN, KEYSURE}));
    rig.peer.received();
    for (int d : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}) ASSERT_TRUE(rig.keys({MIRCAST_PINNUM_0 + d}));
    EXPECT_STREQ(Miracast_PinCode, "12345678");
    ASSERT_TRUE(rig.keys({MIRCAST_PINNUM_ENTER}));
    EXPECT_EQ(rig.daemon.requests().back(), "pin 12345678");
    EXPECT_EQ(Miracast_ConnectionStatus, 3);
    EXPECT_EQ(rig.peer.received(), (std::vector<std::string>{code(MIRCAST_PIN_COMPLETE), code(MIRCAST_ERROR)}));
    EXPECT_TRUE(drew("Q40R_MiracastList_e.png", 710, 498, 500, 90, vxminigui::paints() - 1));
}

// Keys on the pairing screen: the selection, its page and frame, and which
// moves are refused (nothing repainted).
TEST_F(PairingTest, PairingKeys) {
    struct Case {
        const char* name;
        int peers, lv, menu, fx, fy, status;
        int key;
        int want_lv, want_page, want_fx, want_fy;
        bool repainted;
        std::vector<std::string> daemon;
    };
    const Case cases[] = {
        {"down to the next page", 5, 3, 1, 710, 603, 0, KEYDOWN, 4, 2, 710, 393, true, {}},
        {"down from the last wraps", 5, 5, 1, 710, 498, 0, KEYDOWN, 1, 1, 710, 393, true, {}},
        {"up from the first wraps", 5, 1, 1, 710, 393, 0, KEYUP, 5, 2, 710, 498, true, {}},
        {"up with one peer refused", 1, 1, 1, 710, 393, 0, KEYUP, 1, 1, 710, 393, false, {}},
        {"up on the close button refused", 5, 2, 1, 1249, 351, 0, KEYUP, 2, 1, 1249, 351, false, {}},
        {"right on the close button refused", 5, 2, 1, 1249, 351, 0, KEYRIGH, 2, 1, 1249, 351, false, {}},
        {"left from the close button", 5, 2, 1, 1249, 351, 0, KEYLEFT, 2, 1, 710, 498, true, {"scan"}},
        {"right to the close button", 5, 2, 1, 710, 498, 0, KEYRIGH, 2, 1, 1249, 351, true, {}},
        // Refused, but the daemon's new list repaints.
        {"left on a row asks for a scan", 5, 2, 1, 710, 498, 0, KEYLEFT, 2, 1, 710, 498, true, {"scan"}},
        {"no scan while connected", 5, 2, 1, 710, 498, 2, KEYLEFT, 2, 1, 710, 498, false, {}},
        {"bar: up swaps the buttons", 5, 1, 0, 60, 927, 0, KEYUP, 1, 1, 60, 987, true, {}},
        {"bar: left does nothing", 5, 1, 0, 60, 927, 0, KEYLEFT, 1, 1, 60, 927, false, {}},
        {"bar: OK opens the list", 5, 4, 0, 60, 927, 0, KEYSURE, 1, 1, 710, 393, true, {}},
        {"OK on the close button", 5, 4, 1, 1249, 351, 0, KEYSURE, 4, 2, 60, 927, true, {}},
        {"OK on a one-letter name", 5, 3, 1, 710, 603, 0, KEYSURE, 3, 1, 710, 603, true, {}},
        {"OK on a row while connected", 5, 1, 1, 710, 393, 2, KEYSURE, 1, 1, 710, 393, true, {"disconnect"}},
    };
    Rig rig;
    ASSERT_TRUE(rig.open_pairing(kPeers));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WdsDaemonModel::Peer> peers(kPeers.begin(), kPeers.begin() + c.peers);
        rig.daemon.set_peers(peers);
        rig.daemon.answer_list();
        ASSERT_TRUE(rig.settle());
        Miracast_lv = c.lv;
        Miracast_ObjectPage = (c.lv + 2) / 3;
        Miracast_Menu = c.menu;
        Miracast_ConnectionStatus = c.status;
        Frame_dx = c.fx;
        Frame_dy = c.fy;
        Frame_dw = c.fx == 710 ? 500 : c.fx == 60 ? 48 : 24;
        Frame_dh = c.fx == 710 ? 90 : c.fx == 60 ? 48 : 24;
        rig.daemon.clear_requests();
        rig.peer.received();
        const int paints = vxminigui::paints();
        ASSERT_TRUE(rig.keys({c.key}));
        EXPECT_EQ(Miracast_lv, c.want_lv);
        EXPECT_EQ(Miracast_ObjectPage, c.want_page);
        EXPECT_EQ(Frame_dx, c.want_fx);
        EXPECT_EQ(Frame_dy, c.want_fy);
        EXPECT_EQ(vxminigui::paints() > paints, c.repainted);
        EXPECT_EQ(rig.daemon.requests(), c.daemon);
        EXPECT_EQ(key, 0);
    }
}

// States of the daemon and refusals on the pairing screen.
TEST_F(PairingTest, StatesAndRefusals) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> act;
        int want_status, want_pin;
        std::vector<std::string> daemon, camera;
    };
    const Case cases[] = {
        {"PIN request while not connecting is ignored",
         [](Rig& r) {
             Miracast_ConnectionStatus = 2;
             r.daemon.answer_status(5);
         },
         2,
         0,
         {},
         {}},
        {"status 4 changes nothing",
         [](Rig& r) {
             Miracast_ConnectionStatus = 1;
             r.daemon.answer_status(4);
         },
         1,
         0,
         {},
         {}},
        {"connect button with an empty list sends nothing",
         [](Rig& r) {
             r.daemon.set_peers({});
             r.daemon.answer_list();
             r.settle();
             Miracast_Menu = 0;
             ObjecMacdata[0] = '\0';
             Frame_dx = 60;
             Frame_dy = 870;
             r.peer.send_code(KEYSURE);
         },
         0,
         0,
         {},
         {}},
        {"connect button takes the first peer",
         [](Rig& r) {
             Miracast_Menu = 0;
             Frame_dx = 60;
             Frame_dy = 870;
             r.peer.send_code(KEYSURE);
         },
         2,
         0,
         {"connect aa:01"},
         {code(MIRCAST_CONNECTING)}},
        {"disconnect button ends the automatic pairing",
         [](Rig& r) {
             Miracast_Auto = 1;
             Miracast_AutoConnect = 1;
             Miracast_ConnectionStatus = 2;
             Miracast_Menu = 0;
             Frame_dx = 60;
             Frame_dy = 870;
             r.peer.send_code(KEYSURE);
         },
         // The button's report, then the daemon's.
         0,
         0,
         {"disconnect"},
         {code(MIRCAST_DISCONNECT), code(MIRCAST_DISCONNECT)}},
        {"the display goes away: a new scan in automatic mode",
         [](Rig& r) {
             Miracast_Auto = 1;
             Miracast_AutoConnect = 1;
             Miracast_ConnectionStatus = 2;
             r.daemon.answer_status(0);
         },
         0,
         0,
         {"scan"},
         {code(MIRCAST_DISCONNECT)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_TRUE(rig.open_pairing(kPeers));
        c.act(rig);
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(Miracast_ConnectionStatus, c.want_status);
        EXPECT_EQ(Miracast_Pin, c.want_pin);
        EXPECT_EQ(rig.daemon.requests(), c.daemon);
        EXPECT_EQ(rig.peer.received(), c.camera);
    }
}

// A new list reconnects to the remembered display while the automatic
// pairing is armed: outside the mode through the camera's video start,
// inside it at once; after a manual disconnect it does not.
TEST_F(PairingTest, AutomaticReconnection) {
    struct Case {
        const char* name;
        int armed, gui, mode, status;
        std::vector<WdsDaemonModel::Peer> peers;
        std::vector<std::string> camera, daemon;
        std::string chosen;
    };
    const std::vector<WdsDaemonModel::Peer> twice = {{"First", "aa:09", ""}, {"Second", "aa:09", ""}};
    const Case cases[] = {
        {"outside the mode", 1, GUI_NONE, MODE_CAMERA, 0, kPeers, {code(OPEN_MIRCASTVIDEO)}, {}, "Lab"},
        {"in the mode after an error",
         1,
         GUI_MIRACAST,
         MODE_MIRACAST,
         3,
         kPeers,
         {code(MIRCAST_CONNECTING)},
         {"connect aa:04"},
         "Lab"},
        {"in the mode while connected", 1, GUI_MIRACAST, MODE_MIRACAST, 2, kPeers, {}, {}, "WWWWWWWWWW"},
        {"after a manual disconnect", 0, GUI_NONE, MODE_CAMERA, 0, kPeers, {}, {}, "WWWWWWWWWW"},
        {"the remembered display twice", 1, GUI_NONE, MODE_CAMERA, 0, twice, {code(OPEN_MIRCASTVIDEO)}, {}, "First"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        Miracast_Auto = 1;
        Miracast_AutoConnect = c.armed;
        strcpy(ObjecMacdata, c.peers.size() == 2 ? "aa:09" : "aa:04");
        GUI = c.gui;
        MiniGuiMode = c.mode;
        Miracast_ConnectionStatus = c.status;
        rig.daemon.set_peers(c.peers);
        rig.daemon.answer_list();
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(rig.peer.received(), c.camera);
        EXPECT_EQ(rig.daemon.requests(), c.daemon);
        EXPECT_EQ(ObjecNamedata, c.chosen);
    }
    // The camera started the wireless video: the front-end connects.
    Rig rig;
    Miracast_Auto = Miracast_AutoConnect = 1;
    strcpy(ObjecMacdata, "aa:04");
    rig.daemon.set_peers(kPeers);
    rig.daemon.answer_list();
    ASSERT_TRUE(rig.settle());
    rig.peer.received();
    ASSERT_TRUE(rig.keys({MIRCAST_TOCONNECT}));
    EXPECT_EQ(rig.daemon.requests(), std::vector<std::string>{"connect aa:04"});
    EXPECT_EQ(rig.peer.received(), std::vector<std::string>{code(MIRCAST_CONNECTING)});
    EXPECT_EQ(MiniGuiMode, MODE_MIRACAST);
    EXPECT_EQ(Miracast_ConnectionStatus, 2);
}

// OK on the microscope and mirror bars and on the record dialog.
TEST_F(PairingTest, ModeBarsAndRecordDialog) {
    struct Case {
        const char* name;
        int gui, mode, menushow;
        std::vector<int> keys;
        int want_gui, want_mode;
        std::vector<std::string> camera;
        int menustop;
    };
    const Case cases[] = {
        {"microscope_bar",
         GUI_MICROSCOPE,
         MODE_MICROSCOPE,
         1,
         {KEYSURE},
         GUI_NONE,
         MODE_CAMERA,
         {code(MICROSCOPE_COLSE), code(CamMode)},
         0},
        {"microscope_bar_hidden",
         GUI_MICROSCOPE,
         MODE_MICROSCOPE,
         0,
         {KEYSURE},
         GUI_MICROSCOPE,
         MODE_MICROSCOPE,
         {},
         0},
        {"mirror_bar", GUI_MIRROR, MODE_MIRROR, 1, {KEYSURE}, GUI_NONE, MODE_CAMERA, {code(CamMode)}, 0},
        {"record_dialog_no",
         GUI_RECORD_DIALOGBOX,
         MODE_CAMERA,
         0,
         {KEYSURE},
         GUI_NONE,
         MODE_CAMERA,
         {code(Close_Record_DialogBox)},
         0},
        {"record_dialog_yes",
         GUI_RECORD_DIALOGBOX,
         MODE_CAMERA,
         0,
         {KEYDOWN, KEYSURE},
         GUI_NONE,
         MODE_CAMERA,
         {code(UVC_Record_Start)},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        Language = 1;
        FREEZE = 1;
        MiniGuiMode = c.mode;
        MENUSHOW = c.menushow;
        if (c.gui == GUI_RECORD_DIALOGBOX) {
            ASSERT_TRUE(rig.keys({Open_Record_DialogBox}));
        } else {
            GUI = c.gui;
            Frame_dx = 60;
            Frame_dy = 987;
            Frame_dw = Frame_dh = 48;
            InvalidateRect(hMainWnd, nullptr, TRUE);
            ASSERT_TRUE(rig.settle());
        }
        for (size_t i = 0; i + 1 < c.keys.size(); ++i) ASSERT_TRUE(rig.keys({c.keys[i]}));
        if (c.menushow == 1 || c.gui == GUI_RECORD_DIALOGBOX) Rig::save("wds_" + std::string(c.name));
        ASSERT_TRUE(rig.keys({c.keys.back()}));
        EXPECT_EQ(GUI, c.want_gui);
        EXPECT_EQ(MiniGuiMode, c.want_mode);
        EXPECT_EQ(rig.peer.received(), c.camera);
        EXPECT_EQ(MenuStop.load(), c.menustop);
        if (c.want_gui == GUI_NONE && c.gui != GUI_RECORD_DIALOGBOX) {
            EXPECT_EQ(FREEZE, 0);
        }
    }
    // While the recording starts, the window takes nothing but 3025 and 3056.
    Rig rig;
    ASSERT_TRUE(rig.keys({Open_Record_DialogBox, KEYDOWN, KEYSURE, MIRCAST_OPEN}));
    EXPECT_EQ(GUI, GUI_NONE);
    ASSERT_TRUE(rig.keys({INDICATOROVER, MIRCAST_OPEN}));
    EXPECT_EQ(GUI, GUI_MIRACAST);
}

}  // namespace
