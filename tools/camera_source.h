// The camera a tool takes its frames from: the firmware's USB camera path on
// the simulated board, with a virtual USB host plugged into its gadget.
//
// Until the camera program boots here, the source starts that path itself as
// the program's start-up does (media platform, the image-control and stream
// callback tables, Vx_Uvc_Init) on the real board clock, and stops it at the
// end. Once the program boots, a source attaches to the running camera's
// gadget instead; the tools only see host().
#ifndef VX_TOOLS_CAMERA_SOURCE_H
#define VX_TOOLS_CAMERA_SOURCE_H

#include <memory>

#include "uvc_host.h"

namespace vxtools {

class CameraSource {
public:
    CameraSource();
    ~CameraSource();
    CameraSource(const CameraSource&) = delete;
    CameraSource& operator=(const CameraSource&) = delete;

    bool ready() const { return ready_; }
    vxusbhost::UvcHost& host();

private:
    struct Board;
    std::unique_ptr<Board> board_;
    bool ready_ = false;
};

}  // namespace vxtools

#endif
