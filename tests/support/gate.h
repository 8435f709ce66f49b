// A point a test's thread stops at until the test lets it go on: the test
// knows the thread is there (entered) and does what it wants meanwhile.
#ifndef VX_TEST_GATE_H
#define VX_TEST_GATE_H

#include <condition_variable>
#include <mutex>

namespace vxtest {

class Gate {
public:
    // Called by the thread held: stops until release().
    void pass() {
        std::unique_lock<std::mutex> lk(mu_);
        entered_ = true;
        cv_.notify_all();
        cv_.wait(lk, [this] { return open_; });
    }
    void wait_entered() {
        std::unique_lock<std::mutex> lk(mu_);
        cv_.wait(lk, [this] { return entered_; });
    }
    void release() {
        std::lock_guard<std::mutex> lk(mu_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool entered_ = false, open_ = false;
};

}  // namespace vxtest

#endif
