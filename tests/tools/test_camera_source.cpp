// The camera uvchost takes its frames from: a lens control the host sends
// while the video streams reaches the lens library, which drives the
// simulated lens; the control then reads back where the lens stands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "camera_source.h"
#include "lens_model.h"
#include "uvc_host.h"

namespace {

struct LensControl {
    const char* name;
    int64_t value;
    vxlens::Group group;  // the group it moves
};

TEST(CameraSource, ALensControlWhileStreamingMovesTheSimulatedLens) {
    for (const LensControl& c :
         {LensControl{"zoom_absolute", 16, vxlens::kVari}, LensControl{"focus_absolute", 300, vxlens::kComp}}) {
        SCOPED_TRACE(c.name);
        vxtools::CameraSource camera;
        ASSERT_TRUE(camera.ready());
        vxusbhost::UvcHost& host = camera.host();
        const vxusbhost::UvcControl* control = vxusbhost::UvcHost::find_control(c.name);
        ASSERT_NE(control, nullptr);
        host.connect();
        ASSERT_EQ(host.negotiate(2, 2, 333333), 0);  // MJPEG 640x480, 30 a second
        ASSERT_TRUE(camera.wait_streaming());
        const int32_t before = camera.lens().position(c.group);
        ASSERT_GE(host.control_set_value(*control, c.value), 0);
        // The frames go on while the lens travels, until the control reads
        // back the value set.
        std::vector<uint8_t> frame;
        int64_t now = -1;
        for (int n = 0; n < 300 && now != c.value; ++n) {
            ASSERT_EQ(camera.take_frame(frame), 0) << n;
            ASSERT_GE(host.control_get_value(*control, UVC_GET_CUR, &now), 0);
        }
        EXPECT_EQ(now, c.value);
        EXPECT_GT(std::abs(camera.lens().position(c.group) - before), 16);  // motor steps
        host.disconnect();
    }
}

}  // namespace
