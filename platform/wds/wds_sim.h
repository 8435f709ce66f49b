// The wireless-display library's test face: what it was asked, the stream it
// carried, and refusals to inject. Firmware code never includes it.
//
// The stand-in keeps the stream of a session (start to stop) in a sandbox
// file, kTsPath, begun empty at each start; a chunk written while no stream
// is open is refused and counted, never appended.
#ifndef VXWDS_SIM_H
#define VXWDS_SIM_H

#include <string>
#include <vector>

namespace vxwds {

constexpr const char* kTsPath = "/tmp/screenrelay/stream.ts";

// Forgets every call, closes any stream and clears the faults.
void reset();

// Every call in order: "init", "start", "stop", "write <len>" (the written
// chunks only when told to keep them, since a stream has thousands).
std::vector<std::string> calls();
void log_writes(bool on);

struct Stats {
    bool initialised = false;
    bool started = false;
    int chunks = 0;          // chunks appended to the stream file
    long long bytes = 0;     // their bytes
    int refused_writes = 0;  // chunks refused (no stream, bad chunk, fault)
    int refused_calls = 0;   // init, start or stop refused
};
Stats stats();
// The stream as carried so far (the sandbox file's bytes).
std::vector<unsigned char> stream();
// What is still open: "stream started" while no stop followed a start.
std::vector<std::string> outstanding();
// Calls the callback given to the last start, as the library does on a link change.
void notify(int event);

// Faults: the next count calls of the kind are refused (-1).
void fail_inits(int count);
void fail_starts(int count);
void fail_writes(int count);

}  // namespace vxwds

#endif
