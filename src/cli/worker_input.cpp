#include "cli/worker_input.h"

#include "platform/stop_signals.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace orvellis {

bool WorkerInput::ReadRecord(QByteArray& record) {
    for (;;) {
        const qsizetype end = pending_.indexOf('\0');
        if (end >= 0) {
            record = pending_.left(end);
            pending_.remove(0, end + 1);
            return true;
        }
        if (ended_) {
            if (pending_.isEmpty()) return false;
            record = pending_;
            pending_.clear();
            return true;
        }
        pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {signals_.ReadFd(), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            ended_ = true;
            continue;
        }
        if (signals_.Collect(stop_)) stop_.ThrowIfRequested();
        if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended_ = true;
            continue;
        }
        pending_.append(buffer, n);
    }
}

}  // namespace orvellis
