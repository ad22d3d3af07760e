#include "platform/network_isolation.h"

#include "platform/user_namespace_linux.h"

#include <sched.h>
#include <unistd.h>

namespace orvellis {

bool LeaveNetworks() {
    // Root may make a network namespace as it is. Anyone else makes a user
    // namespace with it, in which they are themselves (their own user and
    // group mapped to themselves), so files look and open as before.
    if (::geteuid() == 0) return ::unshare(CLONE_NEWNET) == 0;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    return MapOwnUser(uid, gid);
}

}  // namespace orvellis
