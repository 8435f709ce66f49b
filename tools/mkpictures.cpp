// mkpictures ROOT: writes the placeholder pictures of the on-screen display
// and the front-end under ROOT/mnt/app_data/MINIGUI_Image.
#include <cstdio>
#include <string>

#include "vx_pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkpictures ROOT\n");
        return 2;
    }
    const std::string root = argv[1];
    const int n = vxpictures::write_all([&](const std::string& board) { return root + board; });
    const int all = int(vxpictures::pictures().size());
    std::printf("mkpictures: %d of %d pictures under %s/mnt/app_data/MINIGUI_Image\n", n, all, root.c_str());
    return n == all ? 0 : 1;
}
