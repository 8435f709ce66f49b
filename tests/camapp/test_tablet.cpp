// Tablet accessory driver: pen and power state machine from scripted reports,
// the notification ring, attach and detach, and the uevent listener.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "sim.h"
#include "support/stdout_of.h"
#include "tablet_model.h"
#include "uevent_model.h"
#include "vx_tablet.h"

namespace {

using vxboard::TabletModel;

enum : uint8_t {
    kMove = 0x10,
    kLeft = 0x11,
    kMiddle = 0x12,
    kRight = 0x13,
    kShortcut = 0x4B,
    kOff = 0x4F,
    kState = 0x53
};

struct Entry {
    int status, old_x, old_y, new_x, new_y;
    bool operator==(const Entry& o) const {
        return status == o.status && old_x == o.old_x && old_y == o.old_y && new_x == o.new_x && new_y == o.new_y;
    }
};
std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << "{" << e.status << ", " << e.old_x << ", " << e.old_y << ", " << e.new_x << ", " << e.new_y << "}";
}
Entry status_only(int s) { return {s, -1, -1, -1, -1}; }

const char kNode[] = "/dev/input/event3";

struct TabletTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    TabletModel tablet;
    int expected_grace_timeouts = 0;  // threads the test knows block off the clock

    // The listener and the reader stop on the virtual clock, so nothing of the
    // board waits in real time.
    void TearDown() override {
        vxsim::run_stepping(UeventStop);
        tablet.unplug();  // wakes a reader still waiting for reports
        vxsim::run_stepping(deteleThreadZnaZnbDriver);
        EXPECT_EQ(clock.grace_timeouts(), expected_grace_timeouts);
    }

    // Attaches the plugged tablet; its reader takes every queued report, one 1 ms pass each.
    void attach_and_run() {
        ASSERT_EQ(checkZnaZnbDriver(), 0);
        ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
        while (tablet.input()->pending() > 0) vxsim::clock_advance_ms(1);
    }
    void detach() {
        tablet.unplug();
        vxsim::run_stepping(deteleThreadZnaZnbDriver);
    }
    static std::vector<Entry> take(int n) {
        std::vector<Entry> v;
        for (int i = 0; i < n; ++i) {
            stZNAZNB_NOTIFIED_STATUS_t s;
            getZnaZnbInfo(&s);
            v.push_back({s.Statue, s.old_x, s.old_y, s.new_x, s.new_y});
        }
        return v;
    }
    // Starts the uevent listener with its next receives failing and lets three
    // one-second waits pass.
    static void listen_through_failed_receives(vxboard::UeventModel& uevents, int failures) {
        uevents.fail_recvs(failures);
        initUeventRegistration();
        ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
        vxsim::clock_advance_ms(3000);
    }
    static long shell_runs(const std::string& cmd) {
        auto log = vxsim::shell_log();
        return std::count(log.begin(), log.end(), cmd);
    }
};

TEST_F(TabletTest, PenStateMachine) {
    tablet.plug("ZNA-1");
    tablet.pen(kMove, 16000, 10000);  // first move after power-on: old and new the same
    tablet.pen(kLeft, 16000, 10000);
    tablet.pen(kLeft, 16000, 10000);  // held without moving still draws
    tablet.pen(kMiddle, 8000, 5000);
    tablet.pen(kMove, 8000, 5000);
    tablet.pen(kMove, 8000, 5000);  // no movement: nothing
    tablet.pen(kMove, 100, 200);
    tablet.pen(kRight, 100, 200);
    tablet.pen(kLeft, 100, 200);
    tablet.pen(kShortcut, 100, 200);  // a data report with no pen meaning while pressed
    attach_and_run();
    const std::vector<Entry> expected = {
        {eZnaZnbStatus_PenCursor, 1920, 1080, 1920, 1080}, {eZnaZnbStatus_PenPress, 1920, 1080, 1920, 1080},
        {eZnaZnbStatus_Draw, 1920, 1080, 1920, 1080},      {eZnaZnbStatus_Erase, 1920, 1080, 960, 540},
        {eZnaZnbStatus_PenRelease, 960, 540, 960, 540},    status_only(eNoNotificationStatus),
        {eZnaZnbStatus_PenCursor, 960, 540, 12, 21},       {eZnaZnbStatus_Erase, 12, 21, 12, 21},
        {eZnaZnbStatus_PenPress, 12, 21, 12, 21},          status_only(eNoNotificationStatus),
    };
    EXPECT_EQ(take(10), expected);
}

TEST_F(TabletTest, PowerFollowsTheReportsOfEachType) {
    struct Case {
        const char* product;
        std::vector<std::array<uint8_t, 3>> reports;  // pen event, report id, byte 11
        std::vector<int> statuses;
    };
    const Case cases[] = {
        // ZNA-1 and ZNB: a shortcut does not wake the tablet; status reports switch it.
        {"ZNA-1",
         {{kShortcut, 0x11, 0}, {kState, 0x12, 0}, {kState, 0x12, 0x04}, {kState, 0x12, 0}, {kOff, 0x12, 0}},
         {eNoNotificationStatus, eZnaZnbStatus_PowerOn, eZnaZnbStatus_PowerOff, eZnaZnbStatus_PowerOn,
          eZnaZnbStatus_PowerOff}},
        {"ZNB",
         {{kRight, 0x10, 0}, {kShortcut, 0x11, 1}, {kOff, 0x12, 0}},
         {eZnaZnbStatus_PowerOn, eZnaZnbStatus_WBMode, eZnaZnbStatus_PowerOff}},
        // ZNA-2: every report keeps it on; skipped reports put nothing.
        {"ZNA-2",
         {{kOff, 0x12, 0}, {0x00, 0x10, 0}, {kMove, 0x00, 0}, {kState, 0x12, 0x04}},
         {eZnaZnbStatus_PowerOn, eNoNotificationStatus, eNoNotificationStatus}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        tablet.plug(c.product);
        for (const auto& r : c.reports) {
            uint8_t rec[16] = {};
            rec[8] = r[0];
            rec[9] = r[1];
            rec[11] = r[2];
            tablet.raw(rec);
        }
        attach_and_run();
        std::vector<Entry> expected;
        for (int s : c.statuses) expected.push_back(status_only(s));
        expected.push_back(status_only(eNoNotificationStatus));  // nothing beyond
        EXPECT_EQ(take(int(expected.size())), expected);
        detach();
    }
}

TEST_F(TabletTest, SilenceTurnsTheTabletOffAfterTheTypesTimeout) {
    struct Case {
        const char* product;
        int timeout_ms;
    };
    for (const auto& c : {Case{"ZNA-1", 5000}, Case{"ZNA-2", 2000}, Case{"ZNB", 3000}}) {
        for (int silence : {c.timeout_ms - 1, c.timeout_ms, 4 * c.timeout_ms}) {
            SCOPED_TRACE(std::string(c.product) + " silent for " + std::to_string(silence) + " ms");
            tablet.plug(c.product);
            tablet.pen(kMove, 0, 0);
            attach_and_run();
            vxsim::clock_advance_ms(1);  // the pass ends; the wait for the next report begins
            vxsim::clock_advance_ms(silence);
            std::vector<Entry> expected(10, status_only(eNoNotificationStatus));
            expected[0] = {eZnaZnbStatus_PenCursor, 0, 0, 0, 0};
            if (silence >= c.timeout_ms) expected[1] = status_only(eZnaZnbStatus_PowerOff);  // once only
            EXPECT_EQ(take(10), expected);
            detach();
        }
    }
}

TEST_F(TabletTest, ShortcutCommands) {
    tablet.plug("ZNB");
    tablet.pen(kMove, 0, 0);
    for (uint8_t cmd : {0, 1, 2, 3, 4, 5, 16, 17, 7}) tablet.shortcut(cmd);
    std::string err = vxtest::stderr_of([&] { attach_and_run(); });
    const int expected[] = {
        eZnaZnbStatus_PenCursor,    eZnaZnbStatus_CameraMode,         eZnaZnbStatus_WBMode,
        eZnaZnbStatus_TeachingMode, eZnaZnbStatus_CreationMode,       eZnaZnbStatus_Setting,
        eZnaZnbStatus_Quit,         eZnaZnbStatus_CalibrationStarted, eZnaZnbStatus_CalibrationFinished,
        eNoNotificationStatus};
    auto got = take(10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[size_t(i)].status, expected[i]) << i;
    EXPECT_NE(err.find("tablet shortcut command:unknown:0x7"), std::string::npos);
    detach();

    // The ZNA-2 sends each shortcut twice: every second one is dropped.
    tablet.plug("ZNA-2");
    for (int i = 0; i < 3; ++i) tablet.shortcut(0);
    attach_and_run();
    EXPECT_EQ(take(3), (std::vector<Entry>{status_only(eZnaZnbStatus_CameraMode), status_only(eNoNotificationStatus),
                                           status_only(eZnaZnbStatus_CameraMode)}));
}

TEST_F(TabletTest, FreshRingReadsEmptySlots) {
    tablet.plug("ZNA-2");
    attach_and_run();
    EXPECT_EQ(take(12), std::vector<Entry>(12, status_only(eNoNotificationStatus)));
}

TEST_F(TabletTest, ReattachedTabletReportsPowerOnAgain) {
    tablet.plug("ZNA-1");
    tablet.status(kState, 0);
    attach_and_run();
    EXPECT_EQ(take(1)[0].status, eZnaZnbStatus_PowerOn);
    detach();
    tablet.plug("ZNA-1");
    tablet.status(kState, 0);
    attach_and_run();
    EXPECT_EQ(take(1)[0].status, eZnaZnbStatus_PowerOn);
}

TEST_F(TabletTest, AttachFindsTheEventNodeOrFails) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        int result;
    };
    const std::string ok_list = [&] {
        tablet.plug("ZNB");
        std::string s = vxsim::read_file("/proc/bus/input/devices");
        tablet.unplug();
        return s;
    }();
    auto without = [&](const std::string& what) {
        std::string s = ok_list;
        s.erase(s.find(what), what.size());
        return s;
    };
    const Case cases[] = {
        {"not plugged", [] {}, -1},
        {"no id on the port's line",
         [&] {
             tablet.plug("ZNB");
             tablet.set_devices(without(":3A1C:0A01"));
         },
         -1},
        {"no handlers line",
         [&] {
             tablet.plug("ZNB");
             tablet.set_devices(without("mouse0 event3 "));
         },
         -1},
        {"node missing",
         [&] {
             tablet.plug("ZNB");
             tablet.input()->unplug();
         },
         -1},
        {"plugged", [&] { tablet.plug("ZNB"); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        vxsim::shell_clear_log();
        EXPECT_EQ(checkZnaZnbDriver(), c.result);
        EXPECT_EQ(vxsim::dev_open_count(kNode), c.result == 0 ? 1 : 0);
        EXPECT_EQ(getZnaZnbDongleConnectionState(), c.result == 0 ? 1 : 0);
    }
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    auto log = vxsim::shell_log();
    ASSERT_EQ(log.size(), 4u);  // three for the event number, then the reader's type lookup
    EXPECT_EQ(log[0],
              "/bin/grep -n /devices/platform/soc/5200000.ohci1-controller/usb2/2-1 /proc/bus/input/devices"
              " | sed -e 's/:.*//g'");
    EXPECT_EQ(log[1], "/bin/sed -n 24p /proc/bus/input/devices");
    EXPECT_EQ(log[2], "/bin/sed -n 26p /proc/bus/input/devices");
    EXPECT_EQ(log[3], "/bin/sed -n '/Name=\"KOVA Co.,Ltd. ZN.*\"/p' /proc/bus/input/devices");
    EXPECT_EQ(checkZnaZnbDriver(), -1);  // already attached
    EXPECT_EQ(vxsim::dev_open_count(kNode), 1);
}

// The reader survives 1000 failed reads in its lifetime; the 1001st ends it,
// and the descriptor stays held until the detach.
TEST_F(TabletTest, ReadFailureAllowance) {
    tablet.plug("ZNA-2");
    tablet.input()->fail_reads(1000);
    tablet.pen(kMove, 0, 0);
    ASSERT_EQ(checkZnaZnbDriver(), 0);
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    vxsim::clock_advance_ms(1000);
    EXPECT_EQ(take(1)[0].status, eZnaZnbStatus_PenCursor);
    EXPECT_EQ(getZnaZnbDongleConnectionState(), 1);
    detach();

    tablet.plug("ZNA-2");
    tablet.input()->fail_reads(1001);
    ASSERT_EQ(checkZnaZnbDriver(), 0);
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    vxsim::clock_advance_ms(1000);
    EXPECT_EQ(getZnaZnbDongleConnectionState(), 0);
    EXPECT_EQ(vxsim::dev_open_count(kNode), 1);
    EXPECT_EQ(checkZnaZnbDriver(), -1);
    deteleThreadZnaZnbDriver();
    EXPECT_EQ(vxsim::dev_open_count(kNode), 0);
}

TEST_F(TabletTest, UeventsAttachAndDetach) {
    vxboard::UeventModel uevents;
    EXPECT_EQ(initUeventRegistration(), -1);  // nothing plugged yet
    EXPECT_TRUE(uevents.bound());
    EXPECT_EQ(uevents.bound_port(), uint32_t(getpid()));
    EXPECT_EQ(uevents.bound_groups(), 1u);
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));

    tablet.plug("ZNA-2");
    uevents.send(tablet.uevent("add"), 4321);  // from a process, not the kernel
    vxsim::clock_advance_ms(1000);
    EXPECT_EQ(uevents.pending(), 0u);
    EXPECT_EQ(vxsim::dev_open_count(kNode), 0);

    uevents.send(tablet.uevent("add"));
    vxsim::clock_advance_ms(1000);
    ASSERT_TRUE(vxsim::clock_wait_sleepers(2));  // listener and reader
    EXPECT_EQ(vxsim::dev_open_count(kNode), 1);
    EXPECT_EQ(getZnaZnbDongleConnectionState(), 1);

    uevents.send(tablet.uevent("remove"), 99);
    vxsim::clock_advance_ms(1000);
    EXPECT_EQ(vxsim::dev_open_count(kNode), 1);
    uevents.send(tablet.uevent("remove"));
    // The listener asks the reader to stop and joins it, blocked off the clock
    // until the reader's wait ends: the one step that waits for it in real time.
    expected_grace_timeouts = 1;
    vxsim::clock_advance_ms(1000);  // the listener asks the reader to stop ...
    vxsim::clock_advance_ms(1002);  // ... which sees it after its wait
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    EXPECT_EQ(vxsim::dev_open_count(kNode), 0);
    EXPECT_EQ(getZnaZnbDongleConnectionState(), 0);
}

// A plug-in uevent taken by the listener while start-up attaches the same
// tablet: one of them attaches, the other finds it attached.
TEST_F(TabletTest, PlugInDuringStartUpAttachesOnce) {
    vxboard::UeventModel uevents;
    tablet.plug("ZNA-2");
    uevents.send(tablet.uevent("add"));
    initUeventRegistration();
    ASSERT_TRUE(vxsim::clock_wait_sleepers(2));  // listener and reader
    EXPECT_EQ(uevents.pending(), 0u);
    EXPECT_EQ(vxsim::dev_open_count(kNode), 1);
    EXPECT_EQ(vxsim::clock_sleepers(), 2);
    detach();
    EXPECT_EQ(vxsim::dev_open_count(kNode), 0);
}

TEST_F(TabletTest, UeventTextIsItsFirst511Bytes) {
    vxboard::UeventModel uevents;
    initUeventRegistration();
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    tablet.plug("ZNA-2");
    // The id and "event" lie beyond byte 511: not the accessory.
    std::string head = "add@" + std::string(TabletModel::kUsbPath) + "/";
    uevents.send(head + std::string(511 - head.size(), 'x') + TabletModel::kUsbId + "/event3" + std::string(60, 'y'));
    vxsim::clock_advance_ms(1000);
    EXPECT_EQ(vxsim::dev_open_count(kNode), 0);
    std::string msg = tablet.uevent("add");
    uevents.send(msg + std::string(600 - msg.size(), 'z'));
    vxsim::clock_advance_ms(1000);
    EXPECT_EQ(vxsim::dev_open_count(kNode), 1);
}

TEST_F(TabletTest, ListenerSurvivesThreeReceiveErrorsInARow) {
    vxboard::UeventModel uevents;
    ASSERT_NO_FATAL_FAILURE(listen_through_failed_receives(uevents, 3));
    tablet.plug("ZNA-2");
    uevents.send(tablet.uevent("add"));
    vxsim::clock_advance_ms(1000);
    EXPECT_EQ(vxsim::dev_open_count(kNode), 1);
    EXPECT_EQ(shell_runs("free"), 3);
}

TEST_F(TabletTest, ListenerEndsOnTheFourthReceiveErrorInARow) {
    vxboard::UeventModel uevents;
    ASSERT_NO_FATAL_FAILURE(listen_through_failed_receives(uevents, 4));
    UeventStop();  // the listener has ended by itself: no time needs to pass
    EXPECT_EQ(uevents.open_sockets(), 0);
    EXPECT_EQ(shell_runs("free"), 3);
}

}  // namespace
