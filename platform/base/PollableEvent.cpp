/*
 * Wraps an eventfd counter as a manual-reset event: Set adds one, the event stays set while the
 * counter is non-zero (poll sees it readable), and Reset drains it to zero.
 */
#include "PollableEvent.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

TPollableEvent::TPollableEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (fd_ < 0)
        throw std::runtime_error("eventfd failed");
}

TPollableEvent::~TPollableEvent() { close(fd_); }

void TPollableEvent::Set()
{
    const uint64_t one = 1;
    // The counter only ever holds 0 or a small number; a full counter would still be "set".
    [[maybe_unused]] ssize_t n = write(fd_, &one, sizeof one);
}

void TPollableEvent::Reset()
{
    uint64_t value;
    // A non-blocking read takes the whole counter and leaves 0; on an unset event it fails with
    // EAGAIN and changes nothing.
    [[maybe_unused]] ssize_t n = read(fd_, &value, sizeof value);
}

bool TPollableEvent::IsSet() const { return WaitFor(0); }

bool TPollableEvent::WaitFor(int TimeoutMs, const TPollableEvent* Other) const
{
    pollfd p[2] = {{fd_, POLLIN, 0}, {Other ? Other->fd_ : -1, POLLIN, 0}};
    int rc;
    do {
        // A signal restarts the wait with the full timeout.
        rc = poll(p, Other ? 2 : 1, TimeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}
