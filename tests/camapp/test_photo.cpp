// Still capture on the simulated media platform and file store: the photo
// file (JPEG stream, then the 16-byte trailer), its EXIF block parsed here,
// the thumbnail at the trailer's offset equal to the hidden twin's file, a
// thumbnail in the stream's second part, the thumbnail-only still while
// recording, failures that leave no file, platform answers that are not
// trusted, and nothing left on the platform afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "media_sim.h"
#include "mpi_sys.h"
#include "port_path.h"
#include "sim.h"
#include "storage_model.h"
#include "support/camera_records.h"
#include "support/mode_standins.h"
#include "support/media_util.h"
#include "support/stdout_of.h"
#include "vx_fifo.h"
#include "vx_photo.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_storage.h"
#include "vx_system_state.h"

namespace {

const char kPhotoDir[] = "/mnt/UDISK/DCIM_Picture";
const char kVideoDir[] = "/mnt/UDISK/DCIM_Video";
const char kErrorIcon[] = "{\n\t\"cmdType\":\t3025,\n\t\"type\":\t1\n}";

uint32_t rd(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The photo file taken apart: the JPEG stream and the trailer's three numbers.
struct Photo {
    std::string jpeg;
    int64_t thumb_off = 0;
    uint32_t thumb_len = 0, jpeg_len = 0;
};
Photo split_photo(const std::string& file) {
    Photo p;
    if (file.size() < 16) return p;
    const uint8_t* t = reinterpret_cast<const uint8_t*>(file.data() + file.size() - 16);
    p.thumb_off = int64_t(uint64_t(rd(t, 4)) | uint64_t(rd(t + 4, 4)) << 32);
    p.thumb_len = rd(t + 8, 4);
    p.jpeg_len = rd(t + 12, 4);
    p.jpeg = file.substr(0, file.size() - 16);
    return p;
}

// Width and height from a JPEG's start-of-frame marker; {0, 0} when none.
std::pair<int, int> jpeg_size(const std::string& j) {
    const uint8_t* d = reinterpret_cast<const uint8_t*>(j.data());
    size_t i = 2;
    while (j.size() >= 4 && i + 9 < j.size() && d[i] == 0xFF) {
        const uint8_t m = d[i + 1];
        if (m == 0xC0 || m == 0xC1 || m == 0xC2) return {d[i + 7] << 8 | d[i + 8], d[i + 5] << 8 | d[i + 6]};
        i += 2 + (size_t(d[i + 2]) << 8 | d[i + 3]);
    }
    return {0, 0};
}

// The EXIF fields a reader of the photo looks at, from its APP1 block.
struct Exif {
    bool found = false;
    std::string date, description;
    uint32_t orientation = 0, thumb_at = 0, thumb_len = 0;  // thumbnail: offset from the TIFF header
    size_t tiff_at = 0;                                     // TIFF header within the JPEG stream
};
Exif read_exif(const std::string& j) {
    Exif x;
    const uint8_t* d = reinterpret_cast<const uint8_t*>(j.data());
    if (j.size() < 20 || d[2] != 0xFF || d[3] != 0xE1 || j.compare(6, 6, std::string("Exif\0\0", 6)) != 0) return x;
    const size_t len = (size_t(d[4]) << 8 | d[5]) - 8;
    const uint8_t* tiff = d + 12;
    x.tiff_at = 12;
    auto ifd = [&](uint32_t off, uint32_t* next) {
        std::map<uint16_t, std::pair<uint32_t, uint32_t>> m;  // tag -> count, value or offset
        if (off + 2 > len) return m;
        const uint32_t n = rd(tiff + off, 2);
        if (off + 2 + 12 * n + 4 > len) return m;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = tiff + off + 2 + 12 * i;
            m[uint16_t(rd(e, 2))] = {rd(e + 4, 4), rd(e + 8, 4)};
        }
        *next = rd(tiff + off + 2 + 12 * n, 4);
        return m;
    };
    auto text = [&](std::pair<uint32_t, uint32_t> e) {
        if (e.first <= 4)
            return std::string(reinterpret_cast<const char*>(&e.second),
                               strnlen(reinterpret_cast<const char*>(&e.second), e.first));
        if (e.second + e.first > len) return std::string();
        const char* s = reinterpret_cast<const char*>(tiff + e.second);
        return std::string(s, strnlen(s, e.first));
    };
    uint32_t next = 0, none = 0;
    auto ifd0 = ifd(rd(tiff + 4, 4), &next);
    x.found = !ifd0.empty();
    x.date = text(ifd0[0x0132]);
    x.description = text(ifd0[0x010E]);
    x.orientation = ifd0[0x0112].second;
    if (next) {
        auto ifd1 = ifd(next, &none);
        x.thumb_at = ifd1[0x0201].second;
        x.thumb_len = ifd1[0x0202].second;
    }
    return x;
}

struct PhotoTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    vxboard::StorageModel media;
    vxmedia::G2dModel g2d;
    int gui[2] = {-1, -1};  // the front-end's end of the message pipe

    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        vxsim::clock_set_realtime(1797411907, 0);  // 2026-12-16 09:05:07 UTC
        ASSERT_EQ(AW_MPI_SYS_Init(), SUCCESS);
        vxtest::camera_records(640, 360);
        ASSERT_EQ(pipe2(gui, O_NONBLOCK), 0);
        fd_w = gui[1];
    }
    void TearDown() override {
        fd_w = -1;
        for (int fd : gui) close(fd);
        EXPECT_EQ(clock.grace_timeouts(), 0);
        EXPECT_EQ(vxmedia::outstanding(), std::vector<std::string>{});
        vxsim::run_stepping([] { vxmedia::reset(); });
    }

    // What the front-end was sent since the last call.
    std::string gui_messages() const {
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = read(gui[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
        return out;
    }
    // The photo action's part: the next photo name, then the still.
    static int take(std::string* path) {
        char root[VX_STORAGE_ROOT_LEN] = {}, dir[VX_STORAGE_NAME_LEN] = {}, name[VX_STORAGE_NAME_LEN] = {};
        EXPECT_EQ(Vx_Storage_FileName(VX_STORAGE_PHOTO, root, dir, name), 0);
        *path = std::string(root) + "/" + dir + "/" + name;
        g_stSystemState.bTakePhoto = 1;
        int r = -2;
        vxsim::run_stepping([&] { r = Vx_Storage_TakePhoto(&g_stConfig, path->c_str()); });
        EXPECT_EQ(g_stSystemState.bTakePhoto, 0);
        return r;
    }
    static bool exists(const std::string& board_path) {
        struct stat st;
        return port_stat(board_path.c_str(), &st) == 0;
    }
};

TEST_F(PhotoTest, ThePhotoCarriesExifATrailerAndTheThumbnailOfItsTwin) {
    struct Case {
        int rotate;
        uint16_t orientation;  // the EXIF tag: 1 upright, 6 turned a quarter
        size_t split;          // 0: the stream in one part; else its first part's length
        const char* name;
    };
    // The encoder's ring may split the stream anywhere, also inside the thumbnail.
    const size_t kInThumb = SIZE_MAX;  // 100 bytes into the thumbnail of the first photo
    const Case kCases[] = {
        {0, 1, 0, "IMAG0001.jpg"},        {1, 6, 0, "IMAG0002.jpg"}, {2, 1, 0, "IMAG0003.jpg"},
        {3, 6, 0, "IMAG0004.jpg"},        {4, 1, 0, "IMAG0005.jpg"}, {0, 1, 100, "IMAG0006.jpg"},
        {0, 1, kInThumb, "IMAG0007.jpg"},
    };
    int64_t first_thumb_off = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        g_stConfig.s8Rotate = uint8_t(c.rotate);
        const size_t split = c.split == kInThumb ? size_t(first_thumb_off) + 100 : c.split;
        if (split) vxmedia::venc_split_next_stream(g_stConfig.s32VencChnPhoto, split);
        std::string path;
        const std::string out = vxtest::stdout_of([&] { ASSERT_EQ(take(&path), 0); });
        EXPECT_EQ(path, std::string(kPhotoDir) + "/100_KOVA/" + c.name);
        // Written in two parts; the thumbnail found in the part it begins in.
        EXPECT_EQ(out.find("virAddr1=") != std::string::npos, split != 0);
        EXPECT_EQ(out.find("get thumb offet2[") != std::string::npos, c.split == 100);
        const Photo p = split_photo(vxsim::read_file(path));
        ASSERT_EQ(p.jpeg_len, p.jpeg.size());
        ASSERT_GT(p.thumb_len, 0u);
        const std::string twin = vxsim::read_file(std::string(kPhotoDir) + "/.100_KOVA/" + c.name);
        ASSERT_GE(p.thumb_off, 0);
        ASSERT_LE(uint64_t(p.thumb_off) + p.thumb_len, p.jpeg.size());
        EXPECT_EQ(p.jpeg.substr(size_t(p.thumb_off), p.thumb_len), twin);
        if (c.split == 100) {
            EXPECT_GT(p.thumb_off, int64_t(c.split));  // counted from the first part's start
        }
        if (first_thumb_off == 0) first_thumb_off = p.thumb_off;
        EXPECT_EQ(jpeg_size(twin), std::make_pair(288, 162));
        const bool turned = c.rotate == 1 || c.rotate == 3;
        EXPECT_EQ(jpeg_size(p.jpeg), turned ? std::make_pair(360, 640) : std::make_pair(640, 360));
        const Exif x = read_exif(p.jpeg);
        ASSERT_TRUE(x.found);
        EXPECT_EQ(x.date, "2026:12:16 09:05:07");
        EXPECT_EQ(x.description, "vexor-photo");
        EXPECT_EQ(x.orientation, c.orientation);
        EXPECT_EQ(x.tiff_at + x.thumb_at, uint64_t(p.thumb_off));  // IFD1 points at the same bytes
        EXPECT_EQ(x.thumb_len, p.thumb_len);
    }
    EXPECT_EQ(gui_messages(), "");
    // Nothing started for the still stays running.
    EXPECT_TRUE(vxmedia::binds().empty());
}

TEST_F(PhotoTest, ARunningCameraIsUsedAndLeftRunning) {
    struct Case {
        const char* what;
        bool recording, streaming;
        const char* written;  // below /mnt/UDISK
        const char* thumb;
        const char* absent;
    };
    const Case kCases[] = {
        // While recording only the newest video's thumbnail is written.
        {"recording", true, false, nullptr, "DCIM_Video/.100_KOVA/MOV_0001.jpg", "DCIM_Picture"},
        {"the host streams", false, true, "DCIM_Picture/100_KOVA/IMAG0001.jpg", "DCIM_Picture/.100_KOVA/IMAG0001.jpg",
         "DCIM_Video/.100_KOVA"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        char root[VX_STORAGE_ROOT_LEN] = {}, dir[VX_STORAGE_NAME_LEN] = {}, name[VX_STORAGE_NAME_LEN] = {};
        ASSERT_EQ(Vx_Storage_FileName(VX_STORAGE_VIDEO, root, dir, name), 0);
        if (c.recording) vxsim::write_file(std::string(root) + "/" + dir + "/" + name, "");  // the recording's file
        vxtest::start_capture(0, g_stConfig.s32Vipp2Mj, 640, 360);
        Vx_State_SetMode(c.recording ? VX_MODE_RECORD : VX_MODE_CAMERA);
        g_stConfig.bUvcStreaming = c.streaming;
        std::string path = "/mnt/UDISK/DCIM_Picture/100_KOVA/IMAG0001.jpg";  // the photo action refuses while recording
        if (c.recording) {
            int r = -2;
            vxsim::run_stepping([&] { r = Vx_Storage_TakePhoto(&g_stConfig, path.c_str()); });
            EXPECT_EQ(r, 0);
        } else {
            EXPECT_EQ(take(&path), 0);
        }
        if (c.written) {
            EXPECT_GT(vxsim::read_file(std::string("/mnt/UDISK/") + c.written).size(), 1000u);
        }
        EXPECT_EQ(jpeg_size(vxsim::read_file(std::string("/mnt/UDISK/") + c.thumb)), std::make_pair(288, 162));
        EXPECT_FALSE(exists(std::string("/mnt/UDISK/") + c.absent));
        // The camera's own channel still delivers.
        VIDEO_FRAME_INFO_S f;
        vxsim::run_stepping([&] { EXPECT_EQ(AW_MPI_VI_GetFrame(0, g_stConfig.s32Vipp2Mj, &f, 500), SUCCESS); });
        AW_MPI_VI_ReleaseFrame(0, g_stConfig.s32Vipp2Mj, &f);
        vxtest::stop_capture(0, g_stConfig.s32Vipp2Mj);
        for (const char* d : {"/mnt/UDISK/DCIM_Video", "/mnt/UDISK/DCIM_Picture"})
            std::filesystem::remove_all(vxsim::host_path(d));
    }
}

TEST_F(PhotoTest, AFailedStillLeavesNoFileAndShowsTheStorageError) {
    struct Case {
        const char* what;
        std::function<void()> inject;
        bool foreign = false;  // the still channel's number is another program's
    };
    const Case kCases[] = {
        {"no frame", [] { vxmedia::fail_get_frames(1); }},
        {"the encoder refuses the frame", [] { vxmedia::fail_send_frames(1); }},
        {"no encoder channel", [] { vxmedia::fail_creates(vxmedia::Unit::kVenc, 1); }},
        {"another program holds the still channel",
         [] { vxmedia::occupy(vxmedia::Unit::kVenc, g_stConfig.s32VencChnPhoto); }, true},
        {"the card is full",
         [] { vxsim::fail_file(vxsim::FileOp::Write, std::string(kPhotoDir) + "/100_KOVA/", ENOSPC); }},
        {"the file cannot be made",
         [] { vxsim::fail_file(vxsim::FileOp::Open, std::string(kPhotoDir) + "/100_KOVA/", EROFS); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        vxmedia::reset();
        ASSERT_EQ(AW_MPI_SYS_Init(), SUCCESS);
        c.inject();
        std::string path;
        const std::string out = vxtest::stdout_of([&] { EXPECT_EQ(take(&path), -1); });
        vxsim::clear_file_faults();
        EXPECT_FALSE(exists(path));
        EXPECT_FALSE(exists(std::string(kPhotoDir) + "/.100_KOVA/IMAG0001.jpg"));
        EXPECT_EQ(gui_messages(), kErrorIcon);
        EXPECT_EQ(vxmedia::outstanding(), std::vector<std::string>{});
        // A channel another program holds is its own: the still never stops or destroys it.
        if (c.foreign) {
            EXPECT_EQ(out.find("AW_MPI_VENC_DestroyChn"), std::string::npos) << out;
        }
    }
}

TEST_F(PhotoTest, AThumbnailAnswerOutsideTheStreamIsNeverUsed) {
    struct Case {
        const char* what;
        int64_t shift;
        uint32_t extra;
    };
    const Case kCases[] = {
        {"before the stream", -(int64_t(1) << 30), 0},
        {"far after it", int64_t(1) << 40, 0},
        {"longer than the stream", 0, 0x7FFFFFFF},
        {"running off the end", 0, 1u << 20},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        vxmedia::venc_bad_thumb_next(c.shift, c.extra);
        std::string path;
        EXPECT_EQ(take(&path), 0);
        // The photo is kept; its trailer locates no thumbnail and no twin is written.
        const Photo p = split_photo(vxsim::read_file(path));
        EXPECT_EQ(p.jpeg_len, p.jpeg.size());
        EXPECT_EQ(p.thumb_off, 0);
        EXPECT_EQ(p.thumb_len, 0u);
        const std::string name = path.substr(path.rfind('/') + 1);
        EXPECT_FALSE(exists(std::string(kPhotoDir) + "/.100_KOVA/" + name));
    }
}

TEST(ThumbOffset, LiesInTheStreamOrIsRefused) {
    uint8_t part0[100], part1[50];
    VENC_PACK_S pack{part0, part1, sizeof part0, sizeof part1, 0, 1, 1};
    VENC_STREAM_S stream{&pack, 1, 0};
    struct Case {
        uint8_t* addr;
        uint32_t len;
        int result;
        int64_t offset;
    };
    const Case kCases[] = {
        {part0, 100, 0, 0},       {part0 + 40, 60, 0, 40}, {part0 + 40, 110, 0, 40},  // goes on in part 2
        {part0 + 40, 111, -1, 0},                                                     // runs off part 2
        {part1, 50, 0, 100},      {part1 + 10, 5, 0, 110}, {part1 + 10, 41, -1, 0},   // runs off part 2
        {nullptr, 10, -1, 0},     {part0, 0, -1, 0},
    };
    for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        const Case& c = kCases[i];
        VENC_JPEG_THUMB_BUFFER_S t{c.addr, c.len};
        int64_t off = -7;
        EXPECT_EQ(getThumbOffset(&stream, &t, &off), c.result) << i;
        EXPECT_EQ(off, c.offset) << i;
    }
    int64_t off = 0;
    VENC_JPEG_THUMB_BUFFER_S t{part0, 1};
    EXPECT_EQ(getThumbOffset(nullptr, &t, &off), -1);
    EXPECT_EQ(getThumbOffset(&stream, nullptr, &off), -1);
}

}  // namespace
