// The front-end's framebuffer, shared by the processes of one board as the
// display engine and the windowing library share the board's framebuffer
// memory: a file in the sandbox (board path kUiFbPath) that the board sets up
// when it comes up and that both map. A 64-byte header, then the screen in
// ARGB8888, row after row. The windowing library writes a whole screen at a
// time; the change counter is odd while it writes, so a reader (the video
// output composing the monitor's picture) takes a screen that is whole.
// The header also carries the front-end's layer as the display driver holds
// it (which layer the framebuffer is scanned out on, and its alpha).
#ifndef VX_SIM_UI_FRAMEBUFFER_H
#define VX_SIM_UI_FRAMEBUFFER_H

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vxsim {

constexpr const char* kUiFbPath = "/dev/fb0";

class UiFramebuffer {
public:
    struct Layer {
        bool enabled = false;
        int number = -1;     // the display's layer (channel * 4 + id)
        int alpha_mode = 0;  // 0 each pixel's own, 1 the layer's, 2 both multiplied
        int alpha_value = 255;
        bool operator==(const Layer& o) const {
            return enabled == o.enabled && number == o.number && alpha_mode == o.alpha_mode &&
                   alpha_value == o.alpha_value;
        }
    };

    UiFramebuffer() = default;
    ~UiFramebuffer() { detach(); }
    UiFramebuffer(const UiFramebuffer&) = delete;
    UiFramebuffer& operator=(const UiFramebuffer&) = delete;

    // The board: makes the file (or takes the one there, so that a process
    // that mapped it before keeps the same memory) and clears it: a
    // transparent screen on a disabled layer.
    bool create(const std::string& host_path, int width, int height) {
        detach();
        const int fd = ::open(host_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const size_t size = kHeader + size_t(width) * size_t(height) * 4;
        const bool sized = ftruncate(fd, off_t(size)) == 0;
        const bool ok = sized && map(fd, size);
        ::close(fd);
        if (!ok) return false;
        std::memset(base_, 0, size);
        Header* h = header();
        h->width = uint32_t(width);
        h->height = uint32_t(height);
        h->layer_number = ~0u;
        __atomic_store_n(&h->magic, kMagic, __ATOMIC_RELEASE);
        return true;
    }

    // A program on the board: maps the file the board set up; false while
    // there is none.
    bool attach(const std::string& host_path) {
        detach();
        const int fd = ::open(host_path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        bool ok = fstat(fd, &st) == 0 && size_t(st.st_size) > kHeader && map(fd, size_t(st.st_size));
        ::close(fd);
        if (ok) {
            const Header* h = header();
            ok = __atomic_load_n(&h->magic, __ATOMIC_ACQUIRE) == kMagic &&
                 kHeader + size_t(h->width) * size_t(h->height) * 4 <= size_;
        }
        if (!ok) detach();
        return ok;
    }

    void detach() {
        if (base_) munmap(base_, size_);
        base_ = nullptr;
        size_ = 0;
    }

    bool attached() const { return base_ != nullptr; }
    int width() const { return base_ ? int(header()->width) : 0; }
    int height() const { return base_ ? int(header()->height) : 0; }
    // Screens written so far.
    uint32_t changes() const { return base_ ? __atomic_load_n(&header()->changes, __ATOMIC_ACQUIRE) / 2 : 0; }

    // The windowing library: a whole screen of width() x height() pixels,
    // `pitch` pixels from one row to the next.
    void write_screen(const uint32_t* argb, int pitch) {
        if (!base_) return;
        Header* h = header();
        __atomic_fetch_add(&h->changes, 1, __ATOMIC_ACQ_REL);
        uint32_t* out = pixels();
        for (uint32_t y = 0; y < h->height; ++y)
            std::memcpy(out + size_t(y) * h->width, argb + size_t(y) * size_t(pitch), size_t(h->width) * 4);
        __atomic_fetch_add(&h->changes, 1, __ATOMIC_RELEASE);
    }

    // The video output: the screen as it stands. A copy that a write
    // overlapped is taken again, a few times at most: a writer that stopped
    // half-way (its process ended) leaves what it wrote.
    std::vector<uint32_t> read_screen() const {
        std::vector<uint32_t> out;
        if (!base_) return out;
        const Header* h = header();
        out.resize(size_t(h->width) * h->height);
        for (int attempt = 0; attempt < 4; ++attempt) {
            const uint32_t before = __atomic_load_n(&h->changes, __ATOMIC_ACQUIRE);
            std::memcpy(out.data(), pixels(), out.size() * 4);
#if defined(__SANITIZE_THREAD__)
            // The thread sanitizer takes no fences: a full barrier instead.
            (void)__atomic_load_n(&h->changes, __ATOMIC_SEQ_CST);
#else
            __atomic_thread_fence(__ATOMIC_ACQUIRE);
#endif
            if (before % 2 == 0 && __atomic_load_n(&h->changes, __ATOMIC_RELAXED) == before) break;
        }
        return out;
    }

    // The display driver: the layer the front-end set up for the framebuffer.
    void set_layer(const Layer& l) {
        if (!base_) return;
        Header* h = header();
        __atomic_store_n(&h->layer_number, l.number < 0 ? ~0u : uint32_t(l.number), __ATOMIC_RELAXED);
        __atomic_store_n(&h->alpha, uint32_t(l.alpha_mode) << 8 | uint32_t(l.alpha_value & 0xFF), __ATOMIC_RELAXED);
        __atomic_store_n(&h->enabled, l.enabled ? 1u : 0u, __ATOMIC_RELEASE);
    }
    Layer layer() const {
        Layer l;
        if (!base_) return l;
        const Header* h = header();
        l.enabled = __atomic_load_n(&h->enabled, __ATOMIC_ACQUIRE) != 0;
        const uint32_t n = __atomic_load_n(&h->layer_number, __ATOMIC_RELAXED);
        l.number = n == ~0u ? -1 : int(n);
        const uint32_t a = __atomic_load_n(&h->alpha, __ATOMIC_RELAXED);
        l.alpha_mode = int(a >> 8);
        l.alpha_value = int(a & 0xFF);
        return l;
    }

private:
    static constexpr uint32_t kMagic = 0x42465856;  // "VXFB"
    static constexpr size_t kHeader = 64;
    struct Header {
        uint32_t magic;
        uint32_t width, height;
        uint32_t changes;
        uint32_t enabled;
        uint32_t layer_number;
        uint32_t alpha;  // mode << 8 | value
        uint32_t spare[9];
    };
    static_assert(sizeof(Header) == kHeader, "the header's layout is shared by the board's processes");

    bool map(int fd, size_t size) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) return false;
        base_ = static_cast<uint8_t*>(p);
        size_ = size;
        return true;
    }
    Header* header() const { return reinterpret_cast<Header*>(base_); }
    uint32_t* pixels() const { return reinterpret_cast<uint32_t*>(base_ + kHeader); }

    uint8_t* base_ = nullptr;
    size_t size_ = 0;
};

}  // namespace vxsim

#endif
