#pragma once

#include <sys/types.h>

namespace orvellis {

// For a process that has just made a user namespace of its own: maps the
// user and group it was outside to the same numbers inside, so files look
// and open as before. Linux-only, shared by the platform's confinements.
bool MapOwnUser(uid_t uid, gid_t gid);

}  // namespace orvellis
