// File store figures on internal storage holding 100 video folders of 999
// files (and their hidden twins of 999 thumbnails): the time to name the next
// file (newest folder full, so each name makes the next folder and its twin)
// and the time of a listing (walk, sort, listing file written, read back and
// counted), as medians and 95th percentiles, and the listing's cost as a
// ratio to a bare walk of the same (visible) folders.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_util.h"
#include "sim.h"
#include "storage_model.h"
#include "vx_sdk_config.h"
#include "vx_storage.h"

namespace {

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Entries below a host folder, read as a plain readdir walk: the file system's
// own floor. Like the listing it passes over hidden entries (the thumbnail
// twins), so both read the same folders.
long bare_walk(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    long n = 0;
    std::vector<std::string> subs;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        ++n;
        if (e->d_type == DT_DIR) subs.push_back(dir + "/" + e->d_name);
    }
    closedir(d);
    for (const auto& s : subs) n += bare_walk(s);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = vxbench::smoke(argc, argv);
    const int folders = smoke ? 2 : 100, files = smoke ? 20 : 999;
    const int names = smoke ? 3 : 300, listings = smoke ? 2 : 15;
    vxsim::Sandbox sb;
    vxboard::StorageModel media;
    using M = vxboard::StorageModel;
    const int last = 100 + folders - 1;
    media.fill(M::kInternal, "DCIM_Video", "%03d_KOVA", 100, last, "MOV_%04d.mp4", files);
    media.fill(M::kInternal, "DCIM_Video", ".%03d_KOVA", 100, last, "MOV_%04d.jpg", files);
    Vx_SdkConfig_Clear(&g_stConfig);
    const std::string root = "/mnt/UDISK/DCIM_Video";
    char next_dir[32], next_twin[32];
    std::snprintf(next_dir, sizeof next_dir, "/%03d_KOVA", last + 1);
    std::snprintf(next_twin, sizeof next_twin, "/.%03d_KOVA", last + 1);

    std::vector<double> name_ms, list_ms, walk_ms;
    bool ok = true;
    {
        vxbench::QuietStdout quiet;
        for (int i = 0; i < names; ++i) {
            char r[VX_STORAGE_ROOT_LEN], d[VX_STORAGE_NAME_LEN], f[VX_STORAGE_NAME_LEN];
            const double t0 = now_ms();
            ok = ok && Vx_Storage_FileName(1, r, d, f) == 0;
            name_ms.push_back(now_ms() - t0);
            // Back to a full newest folder for the next round.
            rmdir(vxsim::host_path(root + next_dir).c_str());
            rmdir(vxsim::host_path(root + next_twin).c_str());
        }
        for (int i = 0; i < listings; ++i) {
            VX_INT32 n = 0;
            const double t0 = now_ms();
            ok = ok && Vx_Storage_GetCount(1, root.c_str(), &n) == 0 && n == folders * files;
            list_ms.push_back(now_ms() - t0);
            const double t1 = now_ms();
            bare_walk(vxsim::host_path(root));
            walk_ms.push_back(now_ms() - t1);
        }
        if (g_stConfig.pstListFile) fclose(g_stConfig.pstListFile);
        g_stConfig.pstListFile = NULL;
    }
    if (!ok) {
        std::printf("file store benchmark: naming or listing failed\n");
        return 1;
    }
    const double name_p50 = vxbench::percentile(name_ms, 50), name_p95 = vxbench::percentile(name_ms, 95);
    const double list_p50 = vxbench::percentile(list_ms, 50), list_p95 = vxbench::percentile(list_ms, 95);
    const double walk_p50 = vxbench::percentile(walk_ms, 50);
    vxbench::row("file_store.next_name_p50", name_p50, "ms", "<= 5", name_p50 <= 5);
    vxbench::row("file_store.next_name_p95", name_p95, "ms", "<= 5", name_p95 <= 5);
    vxbench::row("file_store.listing_p50", list_p50, "ms", "<= 1000", list_p50 <= 1000);
    vxbench::row("file_store.listing_p95", list_p95, "ms", "<= 1000", list_p95 <= 1000);
    vxbench::row("file_store.listing_to_bare_walk", walk_p50 > 0 ? list_p50 / walk_p50 : 0, "ratio");
    vxbench::row("file_store.listing_entries", double(folders) * files, "entries");
    return 0;
}
