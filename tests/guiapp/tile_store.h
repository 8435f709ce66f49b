// Stored photos for tests that must tell the photos apart on the screen:
// named and placed as the camera stores them (photo n of folder f is
// "<medium>/DCIM_Picture/<f>_KOVA/IMAG<n>.jpg", its thumbnail in the hidden
// twin ".<f>_KOVA"), each a small picture tile of its own colour (its path's),
// so a probe of the screen tells which photo is shown where. The camera's own
// stills and recordings are store_fixture.h's.
#ifndef VX_TEST_TILE_STORE_H
#define VX_TEST_TILE_STORE_H

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sim.h"
#include "storage_model.h"
#include "vx_pictures.h"

namespace vxtest {

using Medium = vxboard::StorageModel::Medium;

inline std::string stored(Medium m, bool video, int folder, int n, bool thumb = false) {
    char name[96];
    snprintf(name, sizeof name, "/%s/%s%03d_KOVA/%s%04d.%s", video ? "DCIM_Video" : "DCIM_Picture", thumb ? "." : "",
             folder, video ? "MOV_" : "IMAG", n, video && !thumb ? "mp4" : "jpg");
    return vxboard::StorageModel::mount_point(m) + name;
}

inline std::string tile(const std::string& path, int w, int h) {
    const std::vector<uint8_t> png = vxpictures::make_png(path, w, h);
    return std::string(png.begin(), png.end());
}

// Photos (or videos) first..first+count-1 of a folder, each with its thumbnail.
inline void add_files(Medium m, bool video, int count, int folder = 100, int first = 1) {
    for (int n = first; n < first + count; ++n) {
        const std::string file = stored(m, video, folder, n);
        vxsim::write_file(file, video ? std::string("mp4") : tile(file, 192, 108));
        const std::string thumb = stored(m, video, folder, n, true);
        vxsim::write_file(thumb, tile(thumb, 288, 162));
    }
}

// Removes every stored photo and video of the three media.
inline void clear_files() {
    for (Medium m : {vxboard::StorageModel::kSd, vxboard::StorageModel::kUsb, vxboard::StorageModel::kInternal})
        for (const char* dir : {"/DCIM_Picture", "/DCIM_Video"})
            std::filesystem::remove_all(vxsim::host_path(vxboard::StorageModel::mount_point(m) + dir));
}

// The colour a screen probe finds inside a stored picture drawn whole.
inline uint32_t colour_of(const std::string& board_path) { return vxpictures::colour(board_path); }

}  // namespace vxtest

#endif
