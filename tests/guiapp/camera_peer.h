// The camera's side of the GUI pipes for the front-end's tests: it makes the
// two FIFOs in the sandbox as the camera does, writes the camera's messages
// into the front-end's read pipe and takes what the front-end writes back.
#ifndef VX_TEST_CAMERA_PEER_H
#define VX_TEST_CAMERA_PEER_H

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "sim.h"
#include "vx_pipe.h"
#include "vx_pipe_msg.h"

namespace vxtest {

class CameraPeer {
public:
    // Makes the pipes (unless they stand) and opens the camera's ends.
    CameraPeer() {
        for (const char* p : {MINIGUI_READ, MINIGUI_WRITE}) {
            vxsim::make_dirs("/mnt/UDISK");
            mkfifo(vxsim::host_path(p).c_str(), 0600);
        }
        to_gui_ = ::open(vxsim::host_path(MINIGUI_READ).c_str(), O_RDWR | O_NONBLOCK);
        from_gui_ = ::open(vxsim::host_path(MINIGUI_WRITE).c_str(), O_RDWR | O_NONBLOCK);
        Vx_MsgReader_Reset(reader_.get());
    }
    ~CameraPeer() {
        if (to_gui_ >= 0) ::close(to_gui_);
        if (from_gui_ >= 0) ::close(from_gui_);
    }
    CameraPeer(const CameraPeer&) = delete;
    CameraPeer& operator=(const CameraPeer&) = delete;

    bool ok() const { return to_gui_ >= 0 && from_gui_ >= 0; }

    // Writes bytes into the front-end's read pipe with one write.
    bool send(const std::string& text) { return ::write(to_gui_, text.data(), text.size()) == ssize_t(text.size()); }
    // One message as the camera prints it.
    bool send_code(int code) { return send("{\n\t\"cmdType\":\t" + std::to_string(code) + "\n}"); }

    // Bytes written to the front-end and not read yet.
    int unread() const {
        int n = 0;
        ioctl(to_gui_, FIONREAD, &n);
        return n;
    }

    // The messages the front-end wrote since the last call, as unformatted JSON.
    std::vector<std::string> received() {
        std::vector<std::string> out;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(from_gui_, buf, sizeof buf)) > 0)
            Vx_MsgReader_Feed(
                reader_.get(), buf, size_t(n),
                [](VX_INT32, const cJSON* msg, VX_VOID* arg) {
                    char* text = cJSON_PrintUnformatted(msg);
                    static_cast<std::vector<std::string>*>(arg)->push_back(text);
                    cJSON_free(text);
                },
                &out);
        return out;
    }

private:
    int to_gui_ = -1;
    int from_gui_ = -1;
    std::unique_ptr<VX_MSG_READER_S> reader_{new VX_MSG_READER_S};
};

}  // namespace vxtest

#endif
