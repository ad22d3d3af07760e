#include "platform/stop_signals.h"

#include "platform/error.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace orvellis {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t g_writeFd = -1;

void OnStopSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (g_writeFd >= 0) {
        // A full pipe already holds a stop; losing this one changes nothing.
        [[maybe_unused]] const ssize_t written = ::write(g_writeFd, &number, 1);
    }
    errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw PlatformError::FromErrno(errno, QStringLiteral("pipe"));
    readFd_ = fds[0];
    writeFd_ = fds[1];
    g_writeFd = writeFd_;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
}

StopSignals::~StopSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
    g_writeFd = -1;
    ::close(readFd_);
    ::close(writeFd_);
}

int StopSignals::Take() {
    unsigned char number = 0;
    ssize_t n;
    do {
        n = ::read(readFd_, &number, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1 ? number : 0;
}

bool StopSignals::Collect(StopRequest& stop) {
    if (const int signal = Take()) stop.Request(signal);
    return stop.Requested();
}

bool DieWithParent(int expectedParent, int signal) {
    ::prctl(PR_SET_PDEATHSIG, signal);
    // The parent may have died before the request was made.
    return ::getppid() == expectedParent;
}

}  // namespace orvellis
