// mkpictures ROOT: writes the placeholder pictures of the on-screen display
// and the front-end under ROOT/mnt/app_data/MINIGUI_Image.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "vx_pictures.h"

// Gives write_all a callback that stores one picture under ROOT, then compares the count it
// returns with the expected total, so the exit status shows an incomplete set.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkpictures ROOT\n");
        return 2;
    }
    const std::string root = argv[1];
    const int n = vxpictures::write_all([&](const std::string& board, const std::vector<uint8_t>& data) {
        const std::string host = root + board;
        std::error_code ec;
        // With ec this does not throw; a folder that cannot be made shows up as the open below
        // failing.
        std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
        std::ofstream f(host, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return bool(f);
    });
    // One more than the list: the damaged picture for the front-end's tests.
    const int all = int(vxpictures::pictures().size()) + 1;
    std::printf("mkpictures: %d of %d pictures under %s/mnt/app_data/MINIGUI_Image\n", n, all, root.c_str());
    return n == all ? 0 : 1;
}
