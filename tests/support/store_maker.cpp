// Makes the browser tests' source files with the camera's own media code:
// stills of four shapes from the still capture (JPEG stream, trailer, and
// the 288 x 162 thumbnail in the hidden twin folder) and a short recording
// from the MP4 recorder. Usage: guiapp_store_maker <host folder>; the files
// land below that folder as the board would lay them out on "/mnt/UDISK".
// A program of its own: the camera's file store and the front-end's share
// their names, so the two never link into one test.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <cstring>
#include <string>

#include "alsa_board.h"
#include "media_sim.h"
#include "mpi_sys.h"
#include "sim.h"
#include "storage_model.h"
#include "support/camera_records.h"
#include "support/media_util.h"
#include "vx_photo.h"
#include "vx_record.h"
#include "vx_sdk_video.h"
#include "vx_storage.h"
#include "vx_system_state.h"

namespace {

bool photo(int width, int height, int rotate) {
    vxtest::camera_records(width, height);
    g_stConfig.s8Rotate = VX_UINT8(rotate);
    char root[VX_STORAGE_ROOT_LEN] = {}, dir[VX_STORAGE_NAME_LEN] = {}, name[VX_STORAGE_NAME_LEN] = {};
    if (Vx_Storage_FileName(VX_STORAGE_PHOTO, root, dir, name) != 0) return false;
    const std::string path = std::string(root) + "/" + dir + "/" + name;
    g_stSystemState.bTakePhoto = 1;
    int r = -1;
    vxsim::run_stepping([&] { r = Vx_Storage_TakePhoto(&g_stConfig, path.c_str()); });
    return r == 0;
}

bool video(int ms) {
    vxtest::camera_records(320, 192);
    g_stSystemState.s32FwVariant = 1;
    if (Sdk_Video_Init() != SUCCESS) return false;
    char root[VX_STORAGE_ROOT_LEN] = {}, dir[VX_STORAGE_NAME_LEN] = {}, name[VX_STORAGE_NAME_LEN] = {};
    if (Vx_Storage_FileName(VX_STORAGE_VIDEO, root, dir, name) != 0) return false;
    const std::string path = std::string(root) + "/" + dir + "/" + name;
    g_stConfig.s32RecStatus = 1;
    if (Vx_Storage_RecordStart(&g_stConfig, path.c_str(), 6.0) != 0) return false;
    vxsim::clock_wait_sleepers(2);
    for (int t = 0; t < ms; t += 100) vxsim::clock_advance_ms(100);
    int r = -1;
    vxsim::run_stepping([&] { r = Vx_Storage_RecordStop(&g_stConfig); });
    if (r != 0) return false;
    // A still while recording writes only the newest video's thumbnail.
    vxtest::start_capture(0, g_stConfig.s32Vipp2Mj, 640, 360);
    Vx_State_SetMode(VX_MODE_RECORD);
    vxsim::run_stepping([&] { r = Vx_Storage_TakePhoto(&g_stConfig, path.c_str()); });
    vxtest::stop_capture(0, g_stConfig.s32Vipp2Mj);
    Vx_State_SetMode(VX_MODE_CAMERA);
    return r == 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <host folder>\n", argv[0]);
        return 2;
    }
    vxsim::set_root(argv[1]);
    setenv("TZ", "UTC", 1);
    tzset();
    vxsim::VirtualClock clock;
    vxsim::clock_set_realtime(1797411907, 0);
    vxboard::StorageModel media;
    vxmedia::G2dModel g2d;
    vxaudio::AudioBoard audio;
    audio.set_mic_samples(vxaudio::make_tone(48000 * 4));
    if (AW_MPI_SYS_Init() != SUCCESS) return 1;
    // 16:9, 9:16 (turned a quarter), 4:3 and 3:4.
    const bool ok = photo(640, 360, 0) && photo(640, 360, 1) && photo(640, 480, 0) && photo(640, 480, 1) && video(1500);
    vxsim::run_stepping([] { vxmedia::reset(); });
    if (!ok) fprintf(stderr, "store_maker: the camera made no file\n");
    return ok ? 0 : 1;
}
