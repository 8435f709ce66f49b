// Recording stand-ins for what the USB camera path calls in the display
// output, the mode control, the GUI link and the lens library. Each call is
// logged as a line such as "set_vsync_freq 60" or "Sdk_Video_StopVo".
#ifndef VX_TEST_PEER_STANDINS_H
#define VX_TEST_PEER_STANDINS_H

#include <string>
#include <vector>

namespace peer {

std::vector<std::string> calls();
// Calls whose line starts with prefix.
std::vector<std::string> calls_of(const std::string& prefix);
void clear();
// What Vx_COMM_VIDEO_GetVideoMirrorAndFlip reports.
void set_mirror_flip(int flip, int mirror);

}  // namespace peer

#endif
