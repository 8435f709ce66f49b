// mkassets ROOT: writes the board's logo and HDMI-input placeholder pictures
// under ROOT, a folder that stands for the board's "/".
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "vx_assets.h"
#include "vx_pictures.h"

namespace {

void make_parents(const std::string& path) {
    for (size_t i = 1; (i = path.find('/', i)) != std::string::npos; ++i) mkdir(path.substr(0, i).c_str(), 0755);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const auto write = [&](const std::string& board_path, const std::vector<uint8_t>& data) {
        const std::string path = root + board_path;
        make_parents(path);
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        if (f) printf("%s %zu bytes\n", path.c_str(), data.size());
        return bool(f);
    };
    int n = vxassets::write_all(write);
    int want = int(vxassets::board_assets().size());
    // The programs' pictures, with the damaged one the front-end's tests use.
    n += vxpictures::write_all(write);
    want += int(vxpictures::pictures().size()) + 1;
    if (n != want) fprintf(stderr, "%d of %d pictures written\n", n, want);
    return n == want ? 0 : 1;
}
