// What a readable device model hands out (input events, uevent datagrams),
// with the faults a reader can meet: the next n takes fail, or the device is
// gone and every take fails. A blocking take waits on the board clock, so a
// reader blocked on an empty queue counts as a sleeper of the virtual clock.
#ifndef VXBOARD_BLOCKING_QUEUE_H
#define VXBOARD_BLOCKING_QUEUE_H

#include <poll.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <deque>
#include <mutex>

#include "sim.h"

namespace vxboard {

template <class T>
class BlockingQueue {
public:
    void push(T item) {
        std::lock_guard<std::mutex> lk(mu_);
        items_.push_back(std::move(item));
    }
    size_t size() const {
        std::lock_guard<std::mutex> lk(mu_);
        return items_.size();
    }
    void fail_takes(int n, int err) {
        std::lock_guard<std::mutex> lk(mu_);
        fail_left_ = n;
        fail_err_ = err;
    }
    // Every take from now on fails with err (a device pulled out); returns
    // false when it was gone already.
    bool hang_up(int err) {
        std::lock_guard<std::mutex> lk(mu_);
        if (hangup_err_) return false;
        hangup_err_ = err;
        return true;
    }
    bool hung_up() const {
        std::lock_guard<std::mutex> lk(mu_);
        return hangup_err_ != 0;
    }

    // Waits until an item, a planned failure or the hang-up is there (without
    // waiting when nonblock: -EAGAIN). A planned failure comes first, then the
    // hang-up; else consume(items) runs under the queue's lock, with at least one
    // item, and its result is returned.
    template <class Consume>
    ssize_t take(bool nonblock, Consume&& consume) {
        std::unique_lock<std::mutex> lk(mu_);
        // Re-checked after every wake: another reader may have taken the item.
        while (!ready()) {
            if (nonblock) return -EAGAIN;
            lk.unlock();
            vxsim::clock_wait_for(-1, [this] {
                std::lock_guard<std::mutex> g(mu_);
                return ready();
            });
            lk.lock();
        }
        if (fail_left_ > 0) {
            --fail_left_;
            return -fail_err_;
        }
        if (hangup_err_) return -hangup_err_;
        return consume(items_);
    }

    // poll(2)'s answer: a hang-up is reported whatever was asked.
    short poll(short events) const {
        std::lock_guard<std::mutex> lk(mu_);
        if (hangup_err_) return POLLHUP | POLLERR;
        return short((ready() ? POLLIN : 0) & events);
    }

private:
    bool ready() const { return !items_.empty() || fail_left_ > 0 || hangup_err_; }

    mutable std::mutex mu_;
    std::deque<T> items_;
    int fail_left_ = 0;
    int fail_err_ = 0;
    int hangup_err_ = 0;
};

}  // namespace vxboard

#endif
