/*
 * Ties each slot to at most one descriptor in a single epoll instance. set swaps a slot's
 * descriptor, and wait sorts the events back by slot.
 */
#include "wait_set.h"

#include "i18n.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

WaitSet::WaitSet() : ep_(epoll_create1(EPOLL_CLOEXEC)) {}

WaitSet::~WaitSet()
{
    if (ep_ >= 0)
        close(ep_);
}

bool WaitSet::set(Slot slot, int fd, unsigned generation)
{
    // A reopened descriptor can get its old number, though closing it ended the registration; a
    // new generation forces adding it again.
    if (fd == fd_[slot] && generation == gen_[slot])
        return true;
    // gone already if it was closed
    if (fd_[slot] >= 0 && epoll_ctl(ep_, EPOLL_CTL_DEL, fd_[slot], nullptr) != 0 && errno != EBADF && errno != ENOENT)
        fprintf(stderr, _("vlx_touchd: epoll_ctl: cannot stop waiting on descriptor %d: %s\n"), fd_[slot],
                strerror(errno));
    // Cleared before the add, so after a failure the same call tries again.
    fd_[slot] = -1;
    gen_[slot] = 0;
    if (fd < 0)
        return true;
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u32 = slot;
    if (epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &e) != 0) {
        fprintf(stderr, _("vlx_touchd: epoll_ctl: cannot wait on descriptor %d: %s\n"), fd, strerror(errno));
        return false;
    }
    fd_[slot] = fd;
    gen_[slot] = generation;
    return true;
}

int WaitSet::wait(uint32_t (&ready)[slots], int timeout_ms)
{
    epoll_event evs[slots];
    for (uint32_t& r : ready)
        r = 0;
    // On failure n is -1, the loop is skipped and ready stays all zero.
    int n = epoll_wait(ep_, evs, slots, timeout_ms);
    for (int i = 0; i < n; ++i)
        ready[evs[i].data.u32] |= evs[i].events;
    return n;
}
