#include "platform/local_socket.h"

#include "platform/filesystem.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvellis {
namespace {

// The address of `path`; false when the name is too long for one.
bool AddressOf(const QString& path, sockaddr_un* address) {
    const QByteArray native = NativeFromPath(path);
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (native.isEmpty() || native.size() >= static_cast<qsizetype>(sizeof address->sun_path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address->sun_path, native.constData(), native.size());
    return true;
}

}  // namespace

qsizetype LongestSocketPath() { return sizeof(sockaddr_un{}.sun_path) - 1; }

int ListenOnLocalSocket(const QString& path) {
    sockaddr_un address;
    if (!AddressOf(path, &address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Made owner-only from the start: the mode of a socket file is what
    // decides who may connect, and there must be no moment it is wider.
    const mode_t before = ::umask(0177);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(before);
    if (!bound || ::listen(fd, 64) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

int AcceptLocalCaller(int listener) {
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

int ConnectToLocalSocket(const QString& path) {
    sockaddr_un address;
    if (!AddressOf(path, &address)) return -1;
    // A listener whose queue is full would keep a blocking connect waiting
    // for as long as it likes, deaf to signals: this one does not wait.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool PeerOf(int socket, LocalPeer* peer) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    peer->uid = credentials.uid;
    peer->pid = credentials.pid;
    return true;
}

bool PeerSharesOurNetwork(const LocalPeer& peer) {
    struct stat theirs {};
    struct stat ours {};
    const QByteArray path = "/proc/" + QByteArray::number(static_cast<qint64>(peer.pid)) + "/ns/net";
    return peer.pid > 0 && ::stat(path.constData(), &theirs) == 0 && ::stat("/proc/self/ns/net", &ours) == 0 &&
           theirs.st_ino == ours.st_ino && theirs.st_dev == ours.st_dev;
}

bool PeerHasGone(int socket) {
    pollfd item{socket, POLLRDHUP, 0};
    return ::poll(&item, 1, 0) > 0 && (item.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace orvellis
