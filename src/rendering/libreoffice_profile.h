#pragma once

#include <QString>

#include <memory>

namespace orvellis {

// The LibreOffice user profile one opening runs under. The kept profile
// lives in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache) under
// orvellis/libreoffice-profile, so LibreOffice's first-start cost is paid
// once per user; a lock file next to it (held while the lease lives) sends
// a second running copy of the program to a temporary profile of its own,
// which is removed when the lease ends.
class LibreOfficeProfile {
public:
    static std::unique_ptr<LibreOfficeProfile> Lease();
    ~LibreOfficeProfile();
    LibreOfficeProfile(const LibreOfficeProfile&) = delete;
    LibreOfficeProfile& operator=(const LibreOfficeProfile&) = delete;

    const QString& folder() const { return folder_; }
    bool temporary() const { return temporary_; }

private:
    LibreOfficeProfile() = default;
    QString folder_;
    int lockFd_ = -1;
    bool temporary_ = false;
};

}  // namespace orvellis
