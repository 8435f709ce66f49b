// The board's stored JPEG pictures that the USB camera sends instead of the
// live picture: the logos of the R1 mode and the HDMI-input placeholders,
// drawn from the document scene at the stream size and made exactly as long
// as the camera reads them (padded with comment segments).
#ifndef VX_ASSETS_H
#define VX_ASSETS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vxassets {

struct Asset {
    const char* path;  // board path
    int width;
    int height;
    size_t size;  // bytes of the file
};

const std::vector<Asset>& board_assets();
// A JPEG of the scene at width x height, exactly size bytes; empty when the
// picture cannot be made that small.
std::vector<uint8_t> make_jpeg(int width, int height, size_t size);
// Makes every asset and hands it to write; the number written.
int write_all(const std::function<bool(const std::string& board_path, const std::vector<uint8_t>& data)>& write);

}  // namespace vxassets

#endif
