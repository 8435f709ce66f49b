// Monitors' EDIDs as the board's HDMI driver reads them: a table of real-world
// kinds (HDMI TVs with a CEA-861 extension, a DVI-only and a VGA panel) and
// two broken ones.
#ifndef VXBOARD_EDID_TABLE_H
#define VXBOARD_EDID_TABLE_H

#include <cstdint>
#include <vector>

namespace vxboard {

enum class Edid {
    FhdHdmi,      // 1920x1080 TV, 256 bytes, CEA extension with the HDMI vendor block
    UhdHdmi,      // 3840x2160 TV, 256 bytes, HDMI vendor block
    DviPanel,     // 1280x1024 digital panel, 128 bytes, no extension
    VgaPanel,     // 1024x768 4:3 analogue panel, 128 bytes
    BadChecksum,  // the 1920x1080 TV with a damaged byte in block 0
    Short,        // the 1920x1080 TV cut off after 100 bytes
};

std::vector<uint8_t> edid_bytes(Edid kind);

}  // namespace vxboard

#endif
