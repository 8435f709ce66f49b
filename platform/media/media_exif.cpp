// The JPEG encoder's EXIF block: an APP1 segment with a little-endian TIFF
// structure (IFD0, the Exif IFD and, with a thumbnail, IFD1 and the
// thumbnail's JPEG after it).
#include <algorithm>
#include <cstring>

#include "media_internal.h"

namespace vxmedia {
namespace {

enum : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7 };

struct Entry {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> data;  // the value, little-endian
    int points_to = -1;         // LONG entries holding an offset: which block
};

using Ifd = std::vector<Entry>;

void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, uint16_t(x));
    put16(v, uint16_t(x >> 16));
}

Entry ascii(uint16_t tag, const char* text, size_t room) {
    const size_t n = strnlen(text, room);
    Entry e{tag, kAscii, uint32_t(n + 1), std::vector<uint8_t>(text, text + n), -1};
    e.data.push_back(0);
    return e;
}
Entry short_(uint16_t tag, uint16_t x) {
    Entry e{tag, kShort, 1, {}, -1};
    put16(e.data, x);
    return e;
}
Entry long_(uint16_t tag, uint32_t x, int points_to = -1) {
    Entry e{tag, kLong, 1, {}, points_to};
    put32(e.data, x);
    return e;
}
// A rational packed as numerator (low half) and denominator (high half).
Entry rational(uint16_t tag, uint32_t packed) {
    Entry e{tag, kRational, 1, {}, -1};
    put32(e.data, packed & 0xFFFF);
    put32(e.data, std::max<uint32_t>(packed >> 16, 1));
    return e;
}

size_t ifd_bytes(const Ifd& ifd) {
    size_t n = 2 + 12 * ifd.size() + 4;
    for (const Entry& e : ifd)
        if (e.data.size() > 4) n += (e.data.size() + 1) & ~size_t(1);
    return n;
}

// Writes the IFD at tiff.size() (its offset), values after it.
void write_ifd(std::vector<uint8_t>& tiff, Ifd ifd, uint32_t next, const uint32_t* block_at) {
    std::sort(ifd.begin(), ifd.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    uint32_t data_at = uint32_t(tiff.size() + 2 + 12 * ifd.size() + 4);
    std::vector<uint8_t> data;
    put16(tiff, uint16_t(ifd.size()));
    for (Entry& e : ifd) {
        if (e.points_to >= 0) {
            e.data.clear();
            put32(e.data, block_at[e.points_to]);
        }
        put16(tiff, e.tag);
        put16(tiff, e.type);
        put32(tiff, e.count);
        if (e.data.size() <= 4) {
            std::vector<uint8_t> v = e.data;
            v.resize(4, 0);
            tiff.insert(tiff.end(), v.begin(), v.end());
        } else {
            put32(tiff, data_at + uint32_t(data.size()));
            data.insert(data.end(), e.data.begin(), e.data.end());
            if (data.size() % 2) data.push_back(0);
        }
    }
    put32(tiff, next);
    tiff.insert(tiff.end(), data.begin(), data.end());
}

uint16_t orientation_tag(uint32_t degrees) {
    switch (degrees) {
    case 90:
        return 6;
    case 180:
        return 3;
    case 270:
        return 8;
    }
    return 1;
}

}  // namespace

namespace detail {

std::vector<uint8_t> exif_app1(const VENC_EXIFINFO_S& x, const uint8_t* thumb, size_t thumb_len, size_t* thumb_at) {
    enum { kExif, kThumbIfd, kThumb, kBlocks };
    Ifd ifd0{ascii(0x0132, x.DateTime, sizeof x.DateTime), short_(0x0112, orientation_tag(x.Orientation)),
             long_(0x8769, 0, kExif)};
    if (x.ImageDescription[0]) ifd0.push_back(ascii(0x010E, x.ImageDescription, sizeof x.ImageDescription));
    if (x.CameraMake[0]) ifd0.push_back(ascii(0x010F, x.CameraMake, sizeof x.CameraMake));
    if (x.CameraModel[0]) ifd0.push_back(ascii(0x0110, x.CameraModel, sizeof x.CameraModel));
    Entry version{0x9000, kUndefined, 4, {'0', '2', '3', '0'}, -1};
    const Ifd exif{version,
                   ascii(0x9003, x.DateTime, sizeof x.DateTime),
                   rational(0x829D, x.FNumber),
                   short_(0x9207, x.MeteringMode),
                   rational(0x920A, x.FocalLength),
                   short_(0xA403, x.WhiteBalance)};
    Ifd ifd1;
    if (thumb && thumb_len)
        ifd1 = {long_(0x0100, x.ThumbWidth), long_(0x0101, x.ThumbHeight), short_(0x0103, 6), long_(0x0201, 0, kThumb),
                long_(0x0202, uint32_t(thumb_len))};

    uint32_t at[kBlocks];
    at[kExif] = uint32_t(8 + ifd_bytes(ifd0));
    at[kThumbIfd] = uint32_t(at[kExif] + ifd_bytes(exif));
    at[kThumb] = uint32_t(at[kThumbIfd] + (ifd1.empty() ? 0 : ifd_bytes(ifd1)));

    std::vector<uint8_t> tiff{'I', 'I', 42, 0, 8, 0, 0, 0};
    write_ifd(tiff, ifd0, ifd1.empty() ? 0 : at[kThumbIfd], at);
    write_ifd(tiff, exif, 0, at);
    if (!ifd1.empty()) {
        write_ifd(tiff, ifd1, 0, at);
        tiff.insert(tiff.end(), thumb, thumb + thumb_len);
    }
    const uint8_t head[] = {'E', 'x', 'i', 'f', 0, 0};
    const size_t seg = 2 + sizeof head + tiff.size();
    if (seg > 0xFFFF) return {};
    std::vector<uint8_t> app1{0xFF, 0xE1, uint8_t(seg >> 8), uint8_t(seg)};
    app1.insert(app1.end(), head, head + sizeof head);
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    if (thumb_at) *thumb_at = ifd1.empty() ? 0 : 4 + sizeof head + at[kThumb];
    return app1;
}

}  // namespace detail
}  // namespace vxmedia
