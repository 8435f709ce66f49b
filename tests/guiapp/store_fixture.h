// File stores for the browser's tests, made of the camera's own output: the
// still capture's photos (four shapes, with their trailer and thumbnails) and
// the recorder's MP4 with its thumbnail, made once per build by
// guiapp_store_maker and laid out again under any name, any number of times,
// on any medium of the test's sandbox.
#ifndef VX_TEST_STORE_FIXTURE_H
#define VX_TEST_STORE_FIXTURE_H

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "sim.h"

namespace vxtest {

// The shapes the camera's stills come in, by their number in the made set.
enum PhotoShape { kWide = 0, kTall = 1, kFourThree = 2, kThreeFour = 3, kShapes = 4 };

struct SourceFiles {
    std::string photo[kShapes], photo_thumb[kShapes];  // file contents
    std::string video, video_thumb;
    bool ok = false;
};

// The folder the maker filled, kept in the build folder for every later test
// program (remade when the maker is rebuilt); parallel programs each make
// their own and the first to finish publishes it. Empty on failure.
inline std::string made_folder() {
    struct stat st;
    if (stat(VX_STORE_MAKER_PATH, &st) != 0) return "";
    const std::string cache = VX_STORE_CACHE_DIR;
    const std::string made = cache + "/made-" + std::to_string(int64_t(st.st_mtime));
    if (access((made + "/ok").c_str(), F_OK) == 0) return made;
    std::filesystem::create_directories(cache);
    std::string tmp = cache + "/tmp-XXXXXX";
    if (!mkdtemp(&tmp[0])) return "";
    const std::string cmd = std::string(VX_STORE_MAKER_PATH) + " " + tmp + " > " + tmp + "/log.txt 2>&1";
    if (system(cmd.c_str()) != 0) return "";
    if (FILE* ok = fopen((tmp + "/ok").c_str(), "w")) fclose(ok);
    if (rename(tmp.c_str(), made.c_str()) != 0) std::filesystem::remove_all(tmp);  // another program was first
    return access((made + "/ok").c_str(), F_OK) == 0 ? made : "";
}

// The camera's files, read on the first call.
inline const SourceFiles& source_files() {
    static const SourceFiles files = [] {
        SourceFiles f;
        const std::string dir = made_folder();
        if (dir.empty()) return f;
        auto read = [&](const std::string& rel) {
            std::string out;
            if (FILE* fp = fopen((dir + "/mnt/UDISK/" + rel).c_str(), "rb")) {
                char buf[65536];
                for (size_t n; (n = fread(buf, 1, sizeof buf, fp)) > 0;) out.append(buf, n);
                fclose(fp);
            }
            return out;
        };
        f.ok = true;
        for (int i = 0; i < kShapes; ++i) {
            const std::string name = "IMAG000" + std::to_string(i + 1) + ".jpg";
            f.photo[i] = read("DCIM_Picture/100_KOVA/" + name);
            f.photo_thumb[i] = read("DCIM_Picture/.100_KOVA/" + name);
            f.ok = f.ok && f.photo[i].size() > 1000 && f.photo_thumb[i].size() > 1000;
        }
        f.video = read("DCIM_Video/100_KOVA/MOV_0001.mp4");
        f.video_thumb = read("DCIM_Video/.100_KOVA/MOV_0001.jpg");
        f.ok = f.ok && f.video.size() > 1000 && f.video_thumb.size() > 1000;
        return f;
    }();
    return files;
}

inline std::string folder_name(int folder, bool twin) {
    char s[16];
    snprintf(s, sizeof s, twin ? ".%03d_KOVA" : "%03d_KOVA", folder);
    return s;
}

// One photo (shape) or video with its thumbnail: <root>/<type dir>/<folder>/<name>.
inline bool put_file(const std::string& root, bool video, int folder, int number, int shape = kWide) {
    const SourceFiles& f = source_files();
    char name[16], thumb[16];
    snprintf(name, sizeof name, video ? "MOV_%04d.mp4" : "IMAG%04d.jpg", number);
    snprintf(thumb, sizeof thumb, video ? "MOV_%04d.jpg" : "IMAG%04d.jpg", number);
    const std::string dir = root + (video ? "/DCIM_Video/" : "/DCIM_Picture/");
    return vxsim::write_file(dir + folder_name(folder, false) + "/" + name, video ? f.video : f.photo[shape]) &&
           vxsim::write_file(dir + folder_name(folder, true) + "/" + thumb,
                             video ? f.video_thumb : f.photo_thumb[shape]);
}

// A store of `count` photos or videos numbered from 1 in one folder, the
// photos' shapes in turn.
inline bool make_store(const std::string& root, bool video, int count, int folder = 100) {
    for (int n = 1; n <= count; ++n)
        if (!put_file(root, video, folder, n, (n - 1) % kShapes)) return false;
    return true;
}

// A photo whose file is damaged (its stream cut short), with a good thumbnail.
inline bool put_broken_photo(const std::string& root, int folder, int number) {
    if (!put_file(root, false, folder, number)) return false;
    char name[16];
    snprintf(name, sizeof name, "IMAG%04d.jpg", number);
    return vxsim::write_file(root + "/DCIM_Picture/" + folder_name(folder, false) + "/" + name,
                             source_files().photo[kWide].substr(0, 40));
}

}  // namespace vxtest

#endif
