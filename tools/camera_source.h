// The camera a tool takes its frames from: the firmware's USB camera path and
// the lens library on the simulated board, with a virtual USB host plugged
// into the camera's gadget and the lens in front of the sensor.
//
// The board runs on the virtual clock, moved on from the tool's own loop: the
// lens library's control tick, the frame syncs and the camera's frame
// threads keep their board times however fast the PC runs them, and the host
// takes each frame as soon as it is queued, as a host that keeps up does.
//
// The board is the simulated board as the camera program meets it
// (vxboard::SimBoard) without a monitor, card or microphone; the source
// starts what the program would (the lens library until the lens is ready,
// a one-push AF as at power-on, the media platform, the image-control and
// stream callback tables, Vx_Uvc_Init) and stops it at the end.
#ifndef VX_TOOLS_CAMERA_SOURCE_H
#define VX_TOOLS_CAMERA_SOURCE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "uvc_host.h"

namespace vxlens {
class LensMechanics;
}

namespace vxtools {

class CameraSource {
public:
    // Board time a wait takes at most: it only ends one that would hang.
    static constexpr int64_t kLimitMs = 20000;

    CameraSource();
    ~CameraSource();
    CameraSource(const CameraSource&) = delete;
    CameraSource& operator=(const CameraSource&) = delete;

    // The lens became ready and the gadget started.
    bool ready() const { return ready_; }
    vxusbhost::UvcHost& host();

    // Board time moves on until pred holds; false when it still does not
    // after limit_ms of board time.
    bool step_until(const std::function<bool()>& pred, int64_t limit_ms = kLimitMs);
    // After a commit: board time moves on until the camera streams with every
    // buffer queued; false when it does not.
    bool wait_streaming();
    // The next frame the host receives: 0, or the host's error.
    int take_frame(std::vector<uint8_t>& frame);

    // The simulated lens (its ground truth, for tests).
    const vxlens::LensMechanics& lens() const;

private:
    struct Board;
    std::unique_ptr<Board> board_;
    bool ready_ = false;
};

}  // namespace vxtools

#endif
