// What the driver's loop sleeps on: an epoll set with one slot per kind of
// descriptor, so that a wake-up looks at the descriptor that is ready, not
// at every one the driver has.
#pragma once

#include <cstdint>

class WaitSet {
public:
    enum Slot { signals, files, x, input, devices, slots };
    WaitSet();
    ~WaitSet();
    WaitSet(const WaitSet&) = delete;
    WaitSet& operator=(const WaitSet&) = delete;
    bool ok() const { return ep_ >= 0; }

    // The descriptor of a slot (-1: none). generation tells a descriptor
    // opened anew that has the number of a closed one. False, said on
    // standard error, when epoll does not take it: the slot is left empty,
    // and the next call tries again.
    bool set(Slot slot, int fd, unsigned generation = 0);

    // Waits at most timeout_ms (-1: no limit); ready gets each slot's
    // events. Returns as epoll_wait does.
    int wait(uint32_t (&ready)[slots], int timeout_ms);

private:
    int ep_;
    int fd_[slots] = {-1, -1, -1, -1, -1};
    unsigned gen_[slots] = {};
};
