#pragma once

#include <QString>

#include <sys/types.h>

namespace orvellis {

// Stream sockets in the file system, for programs of one user on one
// machine. Every descriptor is close-on-exec.

// The longest socket path the system takes (bytes, without the NUL).
qsizetype LongestSocketPath();

// Listens on a new socket at `path` (nothing may stand there), readable and
// writable by its owner alone. -1 when it cannot, with errno set.
int ListenOnLocalSocket(const QString& path);
// Takes the next caller waiting on `listener`, -1 when none is waiting.
int AcceptLocalCaller(int listener);
// Connects to the socket at `path`, without waiting; -1 when nobody listens
// there (errno ECONNREFUSED for a socket left behind by a program that
// ended, ENOENT when there is none) or its listener has more callers
// waiting than it takes (EAGAIN).
int ConnectToLocalSocket(const QString& path);

// The user and process at the other end of a connected socket, as the
// system saw them connect (not what they say of themselves).
struct LocalPeer {
    uid_t uid = 0;
    pid_t pid = 0;
};
bool PeerOf(int socket, LocalPeer* peer);
// Whether the peer's process is on the same network as this one (the same
// network namespace): a process shut off from the network is not. False
// when that cannot be told.
bool PeerSharesOurNetwork(const LocalPeer& peer);

// Whether the other end of `socket` has gone (closed or shut its writing
// side), looking without waiting.
bool PeerHasGone(int socket);

}  // namespace orvellis
