#include "rendering/libreoffice_profile.h"

#include "platform/error.h"
#include "platform/filesystem.h"

#include <QDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orvellis {
namespace {

QString CacheFolder() {
    const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!xdg.isEmpty() && xdg.startsWith(u'/')) return xdg;
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) return {};
    return home + QStringLiteral("/.cache");
}

constexpr int kKeptProfiles = 8;

}  // namespace

LibreOfficeProfile::~LibreOfficeProfile() {
    if (lockFd_ >= 0) ::close(lockFd_);  // closing releases the lock
    if (temporary_) RemoveScratchFolder(folder_);
}

std::unique_ptr<LibreOfficeProfile> LibreOfficeProfile::Lease() {
    auto profile = std::unique_ptr<LibreOfficeProfile>(new LibreOfficeProfile);
    const QString cache = CacheFolder();
    if (!cache.isEmpty() && QDir().mkpath(cache)) {
        const QString base = cache + QStringLiteral("/orvellis");
        // A few kept profiles, so that copies converting side by side
        // (orvellis-convert -j) each find a warm one instead of paying
        // LibreOffice's first start for every presentation.
        for (int slot = 1; slot <= kKeptProfiles && MakePrivateFolder(base); ++slot) {
            const QString name =
                slot == 1 ? QStringLiteral("libreoffice-profile") : QStringLiteral("libreoffice-profile-%1").arg(slot);
            const QByteArray lockPath = (base + '/' + name + QStringLiteral(".lock")).toUtf8();
            const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                profile->lockFd_ = fd;
                profile->folder_ = base + '/' + name;
                return profile;
            }
            if (fd >= 0) ::close(fd);
        }
    }
    // Other running copies have every kept profile (or there is no cache
    // folder): a fresh one of our own, gone again after use.
    try {
        profile->folder_ = MakeScratchFolder(QStringLiteral("orvellis-libreoffice-"));
    } catch (const PlatformError& error) {
        throw PlatformError(
            kErrAutomation,
            QStringLiteral("LibreOffice could not be given a profile folder: %1").arg(error.description()));
    }
    profile->temporary_ = true;
    return profile;
}

}  // namespace orvellis
