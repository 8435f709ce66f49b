// Adjust-mode command channel: with the marker file on the SD card at start,
// one request line at a time is taken from "/tmp/q40r_cmd", executed through
// the library's own commands, and answered in "/tmp/q40r_cmd_return".
//
// /tmp is writable by everyone and this runs as root, so a request is taken
// only from a regular file of this process's own user that others cannot
// write, no path is followed through a link, and the response file is made
// afresh (never an existing file truncated).
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lens_cmd.h"
#include "lens_ctl.h"
#include "port_clock.h"
#include "port_dev.h"
#include "port_path.h"

namespace {

const char *const kMarker = "/mnt/mmc/q40r_adj_mode";
const char *const kRequest = "/tmp/q40r_cmd";
const char *const kResponse = "/tmp/q40r_cmd_return";
// The thread sleeps this long before each look for a request, so an idle thread notices a stop
// within about one pass. The join limit below covers about ten passes.
constexpr unsigned long kPassUs = 300000;
constexpr RELTIM kJoinMs = 3000;

pthread_t s_thread;
// True from a successful pthread_create until a successful join, so it says that s_thread still
// has to be joined, not that the thread is running. Only create, destroy and alive touch it,
// without a lock, so those calls must not overlap.
bool s_thread_exists = false;
// Stays set after a join that timed out; lens_cmd_task_alive relies on that to tell a thread told
// to stop from one in normal service.
std::atomic<bool> s_exit{false};

// The current request (this thread's alone).
VX_UINT32 lens_cmd_address;
// Holds the four arguments on the way in and the four reply words on the way out.
VX_UINT32 lens_cmd_data[4];

constexpr VX_UINT32 kFail = 0xFFFFFFFFU;

// Base 0 lets the word choose its notation: "0x100" gives 256, "010" gives 8 and "10" gives 10. A
// word without digits gives 0.
VX_UINT32 parse_number(const char *word) {
    errno = 0;
    unsigned long v = strtoul(word, nullptr, 0);
    // As on the board's 32-bit C library: a larger positive value saturates.
    if (word[0] != '-' && (errno == ERANGE || v > 0xFFFFFFFFUL)) v = 0xFFFFFFFFUL;
    // strtoul negates in unsigned arithmetic, so "-1" ends up as 0xFFFFFFFF here and reads as -1
    // again where a command casts it to VX_INT32.
    return static_cast<VX_UINT32>(v);
}

// Splits the line in place. "Request 0xE0100 0x400 0x1234" gives address 0xE0100 and data 0x400,
// 0x1234, 0, 0. Address 0 stands for "nothing to execute", and the task then writes no response.
VX_VOID Command_Analysis(char *line) {
    char *save = nullptr;
    const char *first = strtok_r(line, " \t\r\n", &save);
    if (!first || strcmp(first, "Request") != 0) {
        lens_cmd_address = 0;
        return;
    }
    // Zeroed so that words left out of the request read as 0; words after the fifth are ignored.
    VX_UINT32 v[5] = {};
    int n = 0;
    for (char *w = strtok_r(nullptr, " \t\r\n", &save); w && n < 5; w = strtok_r(nullptr, " \t\r\n", &save))
        v[n++] = parse_number(w);
    lens_cmd_address = v[0];
    memcpy(lens_cmd_data, v + 1, sizeof lens_cmd_data);
}

VX_VOID cmd_zoom(VX_UINT32 d0, VX_UINT32 d1) {
    switch (d0) {
    case 0x100:
        setZoomStop();
        break;
    case 0x200:
        setZoomTeleStd();
        break;
    case 0x300:
        setZoomWideStd();
        break;
    case 0x400:
        // The limit is tested before the cast to 16 bits; without it 0x10000 would be cut to
        // position 0.
        if (d1 <= 0xFFFE) setZoomDirect(static_cast<VX_UINT16>(d1));
        break;
    case 0x500:
        if (d1 == 0x200) setDzoomOn();
        if (d1 == 0x300) setDzoomOff();
        break;
    case 0x600:
        // Compared as signed, so negative steps get through, unlike the unsigned test for the
        // direct position above.
        if (static_cast<VX_INT32>(d1) <= 0xFFFE) IF_SetDzoom(static_cast<VX_INT32>(d1));
        break;
    default:
        break;
    }
}

VX_VOID cmd_focus(VX_UINT32 d0, VX_UINT32 d1) {
    switch (d0) {
    case 0x100:
        setFocusStop();
        break;
    case 0x200:
        setFocusFarStd();
        break;
    case 0x300:
        setFocusNearStd();
        break;
    case 0x400:
        if (d1 <= 0xFFFE) setFocusDirect(static_cast<VX_UINT16>(d1));
        break;
    case 0x500:
        setOnePushAfTrig();
        break;
    case 0x700:
        setFocusCompPlus();
        break;
    case 0x800:
        setFocusCompMinus();
        break;
    default:
        break;
    }
}

// Prints to the console only; the response file still gets four zero words, as for the other
// commands.
VX_VOID bf_dump() {
    VX_UINT8 b[22] = {};
    if (Vx_GetMotordata(22, b) == -1) {
        printf("------Vx_GetMotordata failed---------\r");
        return;
    }
    printf("------Vx_GetMotordata---------\r");
    for (int i = 0; i < 22; ++i) printf("[%d] %#02x\r\n", i, b[i]);
    printf("------Lens BF Data---------\r");
    // The three 32-bit values start 5 bytes apart, so bytes 4, 9 and 14, like 19 to 21, appear
    // only in the raw listing. The casts restore the sign: a 16-bit 0xFFFE prints as -2.
    printf("[vari_org] %d\n", static_cast<VX_INT32>(lens_get_le32(b)));
    printf("[comp_org] %d\n", static_cast<VX_INT32>(lens_get_le32(b + 5)));
    printf("[vr3g_org] %d\n", static_cast<VX_INT32>(lens_get_le32(b + 10)));
    printf("[offset_wide] %d\n", static_cast<VX_INT16>(lens_get_le16(b + 15)));
    printf("[offset_tele] %d\n", static_cast<VX_INT16>(lens_get_le16(b + 17)));
}

VX_VOID cmd_adjust_bf(VX_UINT32 d1, VX_UINT32 d2) {
    static VX_INT32 (*const kSteps[5])(VX_VOID *) = {setBfAdjStep1, setBfAdjStep2, setBfAdjStep3, setBfAdjStep4,
                                                     setBfAdjStep5};
    switch (d1) {
    case 1:
        if (d2 == 2) setBfAdjOn(nullptr);
        if (d2 == 3) setBfAdjOff(nullptr);
        break;
    case 2:
        setBfAdjAuto(nullptr);
        break;
    case 3:
        // The range test guards the table index: d2 is unsigned, so 0 would otherwise wrap to a
        // huge index.
        if (d2 >= 1 && d2 <= 5) kSteps[d2 - 1](nullptr);
        break;
    case 4:
        if (d2 == 2) setBfAdjVariPlus(nullptr);
        if (d2 == 3) setBfAdjVariMinus(nullptr);
        break;
    case 5:
        if (d2 == 2) setBfAdjCompPlus(nullptr);
        if (d2 == 3) setBfAdjCompMinus(nullptr);
        break;
    case 0xE:
        bf_dump();
        break;
    case 0xF:
        setMemoryBfClear();
        break;
    default:
        break;
    }
}

VX_VOID cmd_adjust_af(VX_UINT32 d1, VX_UINT32 d2) {
    switch (d1) {
    case 1:
        set_af_data_log_on(1);
        break;
    case 2:
        set_af_data_log_on(0);
        break;
    case 3:
        setFocusNearVar(static_cast<VX_INT32>(d2 & 0xFF));
        break;
    case 4:
        setFocusFarVar(static_cast<VX_INT32>(d2 & 0xFF));
        break;
    case 5:
        printf("[kova]Vx_AE_ExpLock(1)\n");
        Vx_AE_ExpLock(1);
        break;
    case 6:
        printf("[kova]Vx_AE_ExpLock(0)\n");
        Vx_AE_ExpLock(0);
        break;
    case 7:
        printf("[kova]Vx_2A_Set_Bright_Level(%d)\n", static_cast<VX_INT32>(d2));
        Vx_2A_Set_Bright_Level(static_cast<VX_INT32>(d2));
        break;
    case 8:
        printf("[kova]Vx_2A_Set_3DNR(%d)\n", static_cast<VX_INT32>(d2));
        Vx_2A_Set_3DNR(static_cast<VX_INT32>(d2));
        break;
    case 9: {
        // Only the first byte comes from the request; the initializer zeroes the other seven, and
        // all eight are handed over.
        VX_UINT8 mcu[8] = {static_cast<VX_UINT8>(d2 & 0xFF)};
        printf("[kova]LENS_CMD_ADJ_SET_MCU\n");
        printf("set_mcu_data[0]=%d\n", mcu[0]);
        for (int i = 1; i < 8; ++i) printf("set_mcu_data[%d]=0\n", i);
        setMCU_data(mcu);
        break;
    }
    case 10: {
        VX_UINT8 mcu[8] = {};
        getMCU_data(mcu);
        printf("[kova]LENS_CMD_ADJ_GET_MCU\n");
        for (int i = 0; i < 8; ++i) printf("get_mcu_data[%d]=%d\n", i, mcu[i]);
        break;
    }
    case 11:
    case 12:
    case 13:
    case 14:
        // Maps 11, 12, 13 and 14 to status 0, 1, 2 and 3.
        set_cmd_camera_ope_status(static_cast<VX_INT32>(d1 - 11));
        break;
    case 15:
        get_cmd_camera_ope_status();
        break;
    case 16:
        if (d2 == 1) set_disable_lens_command(1);
        if (d2 == 0) set_disable_lens_command(0);
        break;
    default:
        break;
    }
}

VX_VOID cmd_adjust(VX_UINT32 d0, VX_UINT32 d1, VX_UINT32 d2, VX_UINT32 d3) {
    switch (d0) {
    case 0x100:
        cmd_adjust_bf(d1, d2);
        break;
    case 0xAF:
        cmd_adjust_af(d1, d2);
        break;
    case 0x200:
        if (d1 == 2 || d1 == 3) setNdFilter(static_cast<VX_INT32>(d1));
        break;
    case 0x300:
        // Each word packs two 16-bit coordinates, y in the high half: d2 = 0x00100020 gives starty
        // 16 and startx 32, and d3 gives endy and endx likewise.
        if (d1 >= 1 && d1 <= 3)
            set_tilt_af_window(static_cast<VX_INT32>(d1), static_cast<VX_INT32>(d2 >> 16),
                               static_cast<VX_INT32>(d2 & 0xFFFF), static_cast<VX_INT32>(d3 >> 16),
                               static_cast<VX_INT32>(d3 & 0xFFFF));
        if (d1 == 0x200 || d1 == 0x300) setTiltCheckMode(d1 == 0x200 ? 2 : 3);
        break;
    case 0x400:
        setLensInit();
        break;
    default:
        break;
    }
}

VX_VOID cmd_ae(VX_UINT32 d0, VX_UINT32 d1, VX_UINT32 d2) {
    if (d0 != 0x100) return;
    const VX_INT32 v = static_cast<VX_INT32>(d2);
    switch (d1) {
    case 1:
        AW_MPI_ISP_AE_SetMode(0, 0);
        break;
    case 2:
        AW_MPI_ISP_AE_SetMode(0, 1);
        break;
    case 3:
        AW_MPI_ISP_AE_SetExposure(0, v);
        break;
    case 4:
        AW_MPI_ISP_AE_SetGain(0, v);
        break;
    case 5:
        AW_MPI_ISP_AE_SetExposureBias(0, v);
        break;
    default:
        break;
    }
}

// Uses d both ways: the selector is saved before the words are cleared, and the reply starts as a
// failure. Each path that breaks early, or matches nothing, therefore answers 0xFFFFFFFF and three
// zeros.
VX_VOID inquiry(VX_UINT32 *d) {
    const VX_UINT32 d0 = d[0];
    memset(d, 0, 4 * sizeof *d);
    d[0] = kFail;
    switch (lens_cmd_address) {
    // Inquiry addresses are the command addresses with the top bit set: 0xE0100 becomes
    // 0x800E0100.
    case 0x800E0100:
    case 0x800E0200: {
        VX_UINT16 pos = 0;
        if (d0 != 0x400) break;
        const VX_INT32 r = lens_cmd_address == 0x800E0100 ? inqZoomPos(&pos) : inqFocusPos(&pos);
        // A position has 16 bits, so it can't be mistaken for kFail.
        if (r == LENS_RES_COMPLETION) d[0] = pos;
        break;
    }
    case 0x800E0600:
        if (d0 == 0x100) {
            VX_UINT16 info = 0;
            if (inqLensAdjustInfo(&info) != LENS_RES_COMPLETION) break;
            d[0] = info & 1U;
            // Set only when bit 1 is on and bit 2 is off: info 3 answers 1, 1, while info 7
            // answers 1, 0.
            d[1] = (info & 2U) && !(info & 4U) ? 1 : 0;
        } else if (d0 == 0x300) {
            VX_UINT16 p[4] = {};
            if (inq4gTiltPos(&p[0], &p[1], &p[2], &p[3]) != LENS_RES_COMPLETION) break;
            for (int i = 0; i < 4; ++i) d[i] = static_cast<VX_UINT32>(p[i]) << 4;
        }
        break;
    default:
        break;
    }
}

// Runs on the task's own thread, so a stop request waits until the call returns. Commands answer
// four zeros whatever the called function returned, even for an unknown sub-code.
VX_VOID execute() {
    VX_UINT32 *d = lens_cmd_data;
    switch (lens_cmd_address) {
    case 0:
        return;
    case 0xE0100:
        cmd_zoom(d[0], d[1]);
        break;
    case 0xE0200:
        cmd_focus(d[0], d[1]);
        break;
    case 0xE0600:
        cmd_adjust(d[0], d[1], d[2], d[3]);
        break;
    case 0xE0900:
        cmd_ae(d[0], d[1], d[2]);
        break;
    default:
        // Unknown addresses come here too and are answered with kFail.
        inquiry(d);
        return;
    }
    memset(d, 0, sizeof lens_cmd_data);
}

// The request line, or false when there is none to take: a missing file, or
// one that is not a plain file of this user that others cannot write (that
// one is removed, so that it is refused once).
bool take_request(char *line, size_t len) {
    // O_NOFOLLOW makes a link at this path fail with ELOOP, and O_NONBLOCK keeps the open from
    // hanging on a FIFO that has no writer.
    const int fd = port_open(kRequest, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ELOOP) {
            printf("[lensCmdTask] Request file refused\n");
            port_unlink(kRequest);
        }
        return false;
    }
    struct stat st;
    // Tested on the open descriptor, not the path, so the file checked is the one read below.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & S_IWOTH)) {
        port_close(fd);
        printf("[lensCmdTask] Request file refused\n");
        port_unlink(kRequest);
        return false;
    }
    // As fgets: the first line with its newline, at most len - 1 characters;
    // a read that fails leaves none.
    const ssize_t got = port_read(fd, line, len - 1);
    line[got > 0 ? got : 0] = '\0';
    if (char *nl = strchr(line, '\n')) nl[1] = '\0';
    port_close(fd);
    // Removed before the request is executed, so that the next pass doesn't take it again.
    port_unlink(kRequest);
    return true;
}

VX_VOID write_response() {
    char out[128];
    // At most 64 characters, so it fits and n is the true length. The width of 8 includes the
    // prefix: 0x100 prints as 0x000100, and zero as 00000000 without one.
    const int n = snprintf(out, sizeof out, "%s %#08x %#08x %#08x %#08x %#08x\n", "Response", lens_cmd_address,
                           lens_cmd_data[0], lens_cmd_data[1], lens_cmd_data[2], lens_cmd_data[3]);
    // Made afresh: a stale file, or a link planted in its place, goes first.
    port_unlink(kResponse);
    // O_EXCL makes the open fail if something has reappeared at the path since the unlink.
    const int fd = port_open(kResponse, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (fd < 0) return;
    const bool written = port_write(fd, out, static_cast<size_t>(n)) == n;
    // port_close comes first in the test so that it runs even after a failed or short write.
    if (port_close(fd) != 0 || !written) printf("[lensCmdTask] Response not written\n");
}

VX_VOID *lens_cmd_task(VX_VOID *arg) {
    (void)arg;
    char line[128];
    while (!s_exit) {
        port_usleep(kPassUs);
        // s_exit is tested again after the sleep, so a request that arrives during a stop is left
        // in place.
        if (s_exit || !take_request(line, sizeof line)) continue;
        if (line[0] == '\0') continue;  // an empty file: deleted, nothing else
        Command_Analysis(line);
        if (lens_cmd_address == 0) continue;
        execute();
        write_response();
    }
    return nullptr;
}

}  // namespace

VX_INT32 create_lens_cmd_task(VX_VOID) {
    FILE *f = port_fopen(kMarker, "r");
    if (!f) {
        printf("[lensCmdTask] Failed. Not Adjust Mode File\n");
        return -1;
    }
    fclose(f);
    // Must come before s_exit is cleared, which would cancel the stop still pending for an old
    // thread. If that thread has ended, this call joins it and a new one can be created below.
    if (lens_cmd_task_alive()) {
        printf("[lensCmdTask] Failed. The last thread still runs\n");
        return -1;
    }
    s_exit = false;
    // A thread already in service is kept, and the call still succeeds.
    if (!s_thread_exists) {
        if (pthread_create(&s_thread, nullptr, lens_cmd_task, nullptr) != 0) {
            printf("[lensCmdTask] Failed. Can't create thread\n");
            return -1;
        }
        s_thread_exists = true;
        printf("[lensCmdTask] Create thread -- Q-40R Adjust Mode\n");
    }
    return 0;
}

VX_INT32 destroy_lens_cmd_task(VX_VOID) {
    if (!s_thread_exists) return 0;
    s_exit = true;
    if (join_timed(s_thread, kJoinMs) != 0) {
        // Kept with its stop asked for: it ends at its next pass.
        printf("[lensCmdTask] Failed.Can't destroy thread\n");
        return -1;
    }
    s_thread_exists = false;
    s_exit = false;
    printf("[lensCmdTask] Destroy thread\n");
    return 0;
}

// Has a side effect: the zero-wait join reaps a thread that has ended and resets both flags, so a
// later create starts afresh.
VX_BOOL lens_cmd_task_alive(VX_VOID) {
    if (!s_thread_exists || !s_exit) return VX_FALSE;  // none, or one not asked to stop
    if (join_timed(s_thread, 0) != 0) return VX_TRUE;
    s_thread_exists = false;
    s_exit = false;
    return VX_FALSE;
}
