#include "renderer/renderer_confinement.h"

#include <QDir>
#include <QFileInfo>

namespace orvellis {
namespace {

// An XDG folder from its variable, else its default below the home folder.
QString XdgFolder(const char* variable, const QString& home, const char* fallback) {
    const QString set = qEnvironmentVariable(variable);
    return set.startsWith(u'/') ? set : home + QLatin1Char('/') + QLatin1String(fallback);
}

}  // namespace

FileConfinement RendererConfinement(const QString& libreOfficeProgramFolder, const QString& profileFolder,
                                    const QString& temporaryFolder, const QString& linkFolder) {
    FileConfinement confinement;
    // Programs, libraries, system settings and fonts, and what the kernel
    // shows of the process itself. Nothing of the users' own files.
    confinement.readable = {QStringLiteral("/usr"), QStringLiteral("/lib"), QStringLiteral("/lib64"),
                            QStringLiteral("/lib32"), QStringLiteral("/bin"), QStringLiteral("/sbin"),
                            QStringLiteral("/etc"), QStringLiteral("/proc"), QStringLiteral("/sys"),
                            QStringLiteral("/var/cache/fontconfig"), QStringLiteral("/var/lib/dbus"),
                            // Where Debian's LibreOffice keeps its bundled
                            // extensions, linked from its installation.
                            QStringLiteral("/var/lib/libreoffice"), QStringLiteral("/var/spool/libreoffice")};
    // LibreOffice installed elsewhere (/opt): its whole installation, the
    // folder above its program folder.
    confinement.readable << QFileInfo(libreOfficeProgramFolder).absolutePath();
    // Fonts the user installed, and how fontconfig finds them.
    const QString home = QDir::homePath();
    confinement.readable << home + QStringLiteral("/.fonts")
                         << XdgFolder("XDG_DATA_HOME", home, ".local/share") + QStringLiteral("/fonts")
                         << XdgFolder("XDG_CONFIG_HOME", home, ".config") + QStringLiteral("/fontconfig");
    if (!linkFolder.isEmpty()) confinement.readable << linkFolder;
    confinement.writable = {profileFolder, temporaryFolder, QStringLiteral("/dev"),
                            XdgFolder("XDG_CACHE_HOME", home, ".cache") + QStringLiteral("/fontconfig")};
    return confinement;
}

}  // namespace orvellis
