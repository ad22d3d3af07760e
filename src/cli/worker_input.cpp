/*
 * Hands a lane its parent's requests one at a time. Next feeds bytes from the request pipe into a
 * LaneMessageReader and decodes each whole message. While waiting it polls the request pipe and
 * the stop-signal pipe together, so a stop is acted on even when the lane is idle.
 */
#include "cli/worker_input.h"

#include "platform/stop_signals.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace orvellis {

std::optional<LaneRequest> WorkerInput::Next() {
    while (!ended_) {
        if (const auto message = reader_.Take()) {
            if (auto request = DecodeLaneRequest(*message)) return request;
            break;
        }
        if (reader_.Broken()) break;
        pollfd watched[2] = {{fd_, POLLIN, 0}, {signals_.ReadFd(), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (signals_.Collect(stop_)) stop_.ThrowIfRequested();
        if ((watched[0].revents & POLLNVAL) != 0) break;
        if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reader_.Feed(buffer, n);
    }
    // Every way out of the loop except a returned request or a throw lands here, so each later
    // call returns nothing without reading the pipe again.
    ended_ = true;
    return std::nullopt;
}

}  // namespace orvellis
