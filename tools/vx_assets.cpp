/*
 * Makes JPEG files of exact byte lengths from a drawn page. write_all walks the table from
 * board_assets and calls make_jpeg for each entry, which tries ever coarser pages and lower
 * qualities through render and compress until the result leaves room for filler; pad then adds the
 * missing bytes. A picture that cannot be made comes back empty and is neither handed to the
 * writer nor counted.
 */
#include "vx_assets.h"

#include <turbojpeg.h>

#include "scene.h"

namespace vxassets {

const std::vector<Asset>& board_assets() {
    static const std::vector<Asset> assets = {
        {"/mnt/app_data/KOVAlogo_1080p.jpg", 1920, 1080, 56023},
        {"/mnt/app_data/KOVAlogo_720p.jpg", 1280, 720, 31331},
        {"/mnt/app_data/hdmi_input/USBcam_640x480.jpg", 640, 480, 24652},
        {"/mnt/app_data/hdmi_input/USBcam_1280x720.jpg", 1280, 720, 36401},
        {"/mnt/app_data/hdmi_input/USBcam_1024x768.jpg", 1024, 768, 29576},
        {"/mnt/app_data/hdmi_input/USBcam_1280x960.jpg", 1280, 960, 39889},
        {"/mnt/app_data/hdmi_input/USBcam_2048x1536.jpg", 2048, 1536, 62109},
        {"/mnt/app_data/hdmi_input/USBcam_3840x2160.jpg", 3840, 2160, 69233},
        {"/mnt/app_data/hdmi_input/USBcam_1920x1080.jpg", 1920, 1080, 48974},
    };
    return assets;
}

namespace {

// The page drawn at 1/scale of the size and blown up to it (a coarser page
// compresses smaller), in planar 4:2:0 as the compressor takes it.
void render(int w, int h, int scale, std::vector<uint8_t>& y, std::vector<uint8_t>& u, std::vector<uint8_t>& v) {
    // Both sides are made even because the chroma plane holds one interleaved U and V pair for
    // each 2 x 2 block; 1080 / 8 = 135 becomes 134.
    const int sw = (w / scale) & ~1, sh = (h / scale) & ~1;
    std::vector<uint8_t> sy(size_t(sw) * sh, 0), suv(size_t(sw) * (sh / 2), 128);
    vxscene::Picture pic{sy.data(), suv.data(), sw, sh, sw, sw, false};
    vxscene::render_page(pic, vxscene::Look{});
    y.resize(size_t(w) * h);
    u.resize(size_t(w / 2) * (h / 2));
    v.resize(u.size());
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) y[size_t(r) * w + c] = sy[size_t(r * sh / h) * sw + c * sw / w];
    for (int r = 0; r < h / 2; ++r)
        for (int c = 0; c < w / 2; ++c) {
            // The row picks the matching chroma line and the column counts in pairs, so the index
            // times 2 lands on a U byte with its V right after it.
            const size_t s = size_t(r * (sh / 2) / (h / 2)) * sw + size_t(c * (sw / 2) / (w / 2)) * 2;
            u[size_t(r) * (w / 2) + c] = suv[s];
            v[size_t(r) * (w / 2) + c] = suv[s + 1];
        }
}

std::vector<uint8_t> compress(tjhandle tj, int w, int h, const std::vector<uint8_t>& y, const std::vector<uint8_t>& u,
                              const std::vector<uint8_t>& v, int quality, int samp, int flags) {
    const unsigned char* planes[3] = {y.data(), u.data(), v.data()};
    unsigned char* out = nullptr;
    unsigned long len = 0;
    std::vector<uint8_t> jpeg;
    if (tjCompressFromYUVPlanes(tj, planes, w, nullptr, h, samp, &out, &len, quality, flags) == 0)
        jpeg.assign(out, out + len);
    tjFree(out);
    return jpeg;
}

// Comment segments after the start marker bring the file to size bytes.
bool pad(std::vector<uint8_t>& jpeg, size_t size) {
    if (jpeg.size() > size) return false;
    size_t left = size - jpeg.size();
    std::vector<uint8_t> fill;
    while (left > 0) {
        if (left < 4) return false;  // a segment takes at least 4 bytes
        // A segment is at most 65537 bytes: 2 for the marker and 65535 counted by the length
        // field. If 1 to 3 bytes would be left over, this one gives up 4: for left = 65539 it
        // takes 65533 and the last takes 6.
        size_t seg = left > 65537 ? 65537 : left;
        if (left - seg > 0 && left - seg < 4) seg -= 4;
        const size_t body = seg - 2;  // the length field counts itself
        fill.push_back(0xFF);
        fill.push_back(0xFE);
        fill.push_back(uint8_t(body >> 8));
        fill.push_back(uint8_t(body));
        fill.insert(fill.end(), body - 2, ' ');
        left -= seg;
    }
    // Goes in at offset 2, after the two bytes of the start marker, which must stay first.
    jpeg.insert(jpeg.begin() + 2, fill.begin(), fill.end());
    return true;
}

}  // namespace

std::vector<uint8_t> make_jpeg(int width, int height, size_t size) {
    std::vector<uint8_t> y, u, v, jpeg;
    tjhandle tj = tjInitCompress();
    bool fits = false;
    // A large picture in few bytes needs a coarse page, and at 3840x2160 a
    // progressive grey one (its empty blocks cost next to nothing).
    const int kinds[3][2] = {{TJSAMP_420, 0}, {TJSAMP_420, TJFLAG_PROGRESSIVE}, {TJSAMP_GRAY, TJFLAG_PROGRESSIVE}};
    for (const auto& kind : kinds) {
        for (int scale = 1; scale <= 64 && !fits; scale *= 2) {
            render(width, height, scale, y, u, v);
            for (int q = 90; q >= 10 && !fits; q -= 20) {
                jpeg = compress(tj, width, height, y, u, v, q, kind[0], kind[1]);
                // The 4 bytes kept free are the smallest segment pad can add, so a picture that
                // passes here can be padded to the full size; an exact match is passed over too.
                fits = !jpeg.empty() && jpeg.size() + 4 <= size;
            }
        }
        if (fits) break;
    }
    tjDestroy(tj);
    if (!fits || !pad(jpeg, size)) return {};
    return jpeg;
}

int write_all(const std::function<bool(const std::string&, const std::vector<uint8_t>&)>& write) {
    int n = 0;
    for (const Asset& a : board_assets()) {
        std::vector<uint8_t> jpeg = make_jpeg(a.width, a.height, a.size);
        if (!jpeg.empty() && write(a.path, jpeg)) ++n;
    }
    return n;
}

}  // namespace vxassets
