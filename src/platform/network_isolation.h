#pragma once

namespace orvellis {

// Takes the calling process, and all it starts later, off every network:
// it gets a network namespace of its own, which holds no interface but a
// loopback that is down, so any connection it tries fails at once and
// reaches nobody, the machine's own servers included. Must be called while
// the process has a single thread. False when the system does not allow
// it (user namespaces switched off); the process is then unchanged.
bool LeaveNetworks();

}  // namespace orvellis
