// Recording stand-ins for what the USB camera path calls in the mode control,
// the GUI link and the lens library (the display output and the picture mode
// are the firmware's own). Each call is logged as a line such as
// "set_vsync_freq 60".
#ifndef VX_TEST_PEER_STANDINS_H
#define VX_TEST_PEER_STANDINS_H

#include <string>
#include <vector>

namespace peer {

std::vector<std::string> calls();
// Calls whose line starts with prefix.
std::vector<std::string> calls_of(const std::string& prefix);
void clear();

}  // namespace peer

#endif
