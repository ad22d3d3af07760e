#include "platform/user_namespace_linux.h"

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace orvellis {
namespace {

bool WriteProcFile(const char* path, const char* text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const auto length = static_cast<ssize_t>(std::strlen(text));
    const bool written = ::write(fd, text, static_cast<size_t>(length)) == length;
    ::close(fd);
    return written;
}

}  // namespace

bool MapOwnUser(uid_t uid, gid_t gid) {
    char map[64];
    std::snprintf(map, sizeof map, "%u %u 1\n", static_cast<unsigned>(uid), static_cast<unsigned>(uid));
    if (!WriteProcFile("/proc/self/uid_map", map)) return false;
    if (!WriteProcFile("/proc/self/setgroups", "deny\n")) return false;
    std::snprintf(map, sizeof map, "%u %u 1\n", static_cast<unsigned>(gid), static_cast<unsigned>(gid));
    return WriteProcFile("/proc/self/gid_map", map);
}

}  // namespace orvellis
