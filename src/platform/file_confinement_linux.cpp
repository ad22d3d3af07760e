#include "platform/file_confinement.h"

#include "platform/filesystem.h"

#include <linux/landlock.h>

#include <cstddef>
#include <cstdint>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvellis {
namespace {

// Rights of later kernels than the headers may know; each is only asked
// for where the kernel says it has it.
constexpr std::uint64_t kRefer = 1ULL << 13;     // version 2
constexpr std::uint64_t kTruncate = 1ULL << 14;  // version 3
// Version 6: the domain's processes reach no abstract socket and signal no
// process outside it.
constexpr std::uint64_t kScopeAbstractSockets = 1ULL << 0;
constexpr std::uint64_t kScopeSignals = 1ULL << 1;

// The ruleset's attributes as later kernels read them; an older kernel
// takes the first field and finds the rest zero.
struct RulesetAttributes {
    std::uint64_t handledAccessFs = 0;
    std::uint64_t handledAccessNet = 0;
    std::uint64_t scoped = 0;
};

constexpr std::uint64_t kRead = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr std::uint64_t kWrite = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                                 LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                                 LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                                 LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                                 LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
// The rights that mean something for a file rather than a folder.
constexpr std::uint64_t kFileRights =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE | kTruncate;

// Allows `rights` below `path`; a path that does not exist is skipped.
bool AllowBelow(int ruleset, const QString& path, std::uint64_t rights) {
    const int fd = ::open(NativeFromPath(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0) return true;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode)) rights &= kFileRights;
    landlock_path_beneath_attr rule{};
    rule.allowed_access = rights;
    rule.parent_fd = fd;
    const bool added = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
    ::close(fd);
    return added;
}

}  // namespace

bool ConfineFiles(const FileConfinement& confinement) {
    const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (version < 1) return false;
    std::uint64_t handled = kRead | kWrite;
    if (version >= 2) handled |= kRefer;
    if (version >= 3) handled |= kTruncate;
    RulesetAttributes attributes;
    attributes.handledAccessFs = handled;
    if (version >= 6) attributes.scoped = kScopeAbstractSockets | kScopeSignals;
    const std::size_t size = version >= 6 ? sizeof attributes : sizeof attributes.handledAccessFs;
    const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, size, 0));
    if (ruleset < 0) return false;
    bool ruled = true;
    for (const QString& path : confinement.readable) ruled = ruled && AllowBelow(ruleset, path, kRead & handled);
    for (const QString& path : confinement.writable) ruled = ruled && AllowBelow(ruleset, path, handled);
    for (const QString& path : confinement.devices)
        ruled = ruled &&
                AllowBelow(ruleset, path, (LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE) & handled);
    for (const QString& path : confinement.socketsOnly)
        ruled = ruled && AllowBelow(ruleset, path, LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_REMOVE_FILE);
    const bool confined = ruled && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                          ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    return confined;
}

}  // namespace orvellis
