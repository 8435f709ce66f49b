#include "uart_model.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace vxboard {

class UartModel::Dev : public vxsim::Device {
public:
    Dev() {
        char name[128] = {};
        if (::openpty(&master, &keep, name, nullptr, nullptr) != 0) {
            pty_err = errno;
            return;
        }
        slave_name = name;
        int fl = ::fcntl(master, F_GETFL);
        ::fcntl(master, F_SETFL, fl | O_NONBLOCK);
    }
    ~Dev() override {
        if (master >= 0) ::close(master);
        if (keep >= 0) ::close(keep);
    }
    // The terminal side when all is well; a failing open is answered by open().
    int open_real(int flags) override {
        if (fault()) return -1;
        int fd = ::open(slave_name.c_str(), flags | O_NOCTTY | O_CLOEXEC);
        return fd >= 0 ? fd : -errno;
    }
    int open(int, int) override { return -fault(); }

    int fault() {
        std::lock_guard<std::mutex> lk(mu);
        return pty_err ? pty_err : open_err;
    }

    std::mutex mu;
    int master = -1;
    int keep = -1;  // a terminal side held open, so the line survives the firmware's closes
    std::string slave_name;
    int pty_err = 0;
    int open_err = 0;
};

UartModel::UartModel(const char* path) : path_(path), dev_(std::make_shared<Dev>()) {
    vxsim::dev_register(path_, dev_);
}

UartModel::~UartModel() { vxsim::dev_unregister(path_); }

bool UartModel::send(const std::vector<uint8_t>& bytes) {
    if (dev_->master < 0) return false;
    // The pty hands bytes to the terminal side a moment after the write; a
    // real UART has them in its buffer by the next scan, so wait until they
    // are readable there (raw mode only: a canonical line waits for its end).
    int before = 0;
    termios t{};
    bool raw = ::tcgetattr(dev_->keep, &t) == 0 && !(t.c_lflag & ICANON);
    if (raw) ::ioctl(dev_->keep, FIONREAD, &before);
    if (::write(dev_->master, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return false;
    for (int i = 0; raw && i < 1000; ++i) {
        int now = 0;
        if (::ioctl(dev_->keep, FIONREAD, &now) != 0 || now >= before + int(bytes.size())) break;
        ::usleep(1000);
    }
    return true;
}

std::string UartModel::received() {
    std::string out;
    char buf[256];
    ssize_t n;
    while (dev_->master >= 0 && (n = ::read(dev_->master, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    return out;
}

void UartModel::fail_open(int err) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->open_err = err;
}

}  // namespace vxboard
