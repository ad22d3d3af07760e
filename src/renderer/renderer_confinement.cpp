#include "renderer/renderer_confinement.h"

#include "platform/private_view.h"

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
    // Of the system's shared files only those LibreOffice draws and lays out
    // text with (fonts, its own files, dictionaries, language and time-zone
    // data): a document that names any other file of the system, a picture
    // linked from a picture, finds nothing there.
    for (const char* shared : {"fonts", "fontconfig", "libreoffice", "liblangtag", "locale", "hyphen", "mythes",
                               "hunspell", "myspell", "zoneinfo", "icu", "X11/locale"})
        confinement.readable << QStringLiteral("/usr/share/") + QLatin1String(shared);
    confinement.readable << QStringLiteral("/usr/local/share/fonts");
    confinement.readable << QStringLiteral("/usr/bin") << QStringLiteral("/usr/sbin") << QStringLiteral("/usr/lib")
                         << QStringLiteral("/usr/lib32") << QStringLiteral("/usr/lib64")
                         << QStringLiteral("/usr/libx32") << QStringLiteral("/usr/libexec")
                         << QStringLiteral("/usr/local/bin") << QStringLiteral("/usr/local/lib");
    confinement.readable << QStringList{
        QStringLiteral("/lib"), QStringLiteral("/lib64"), QStringLiteral("/lib32"), QStringLiteral("/bin"),
        QStringLiteral("/sbin"), QStringLiteral("/etc"), QStringLiteral("/proc"), QStringLiteral("/sys"),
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
    confinement.writable = {profileFolder, temporaryFolder,
                            XdgFolder("XDG_CACHE_HOME", home, ".cache") + QStringLiteral("/fontconfig")};
    // Of /dev only what LibreOffice uses: the null device and the random
    // number sources. Nothing of the shared memory other programs keep in
    // /dev/shm, no terminal, no disk.
    confinement.devices = CommonDeviceNodes();
    return confinement;
}

bool ShutIn(FileConfinement confinement, bool startsSoffice, const std::function<void(const QString&)>& warn) {
    QString why;
    const bool inView = EnterPrivateView(confinement, &why);
    if (inView) {
        // The view's /tmp and /dev/shm are its own, gone with it.
        confinement.writable << QStringLiteral("/tmp") << QStringLiteral("/dev/shm");
    } else {
        warn(QStringLiteral("could not get a view of the system of its own (%1); the user's sockets and processes "
                            "stay out of reach only where Landlock keeps them out")
                 .arg(why));
        // soffice makes a socket in /tmp by which a second start would find
        // the first, and removes it as it ends.
        if (startsSoffice) confinement.socketsOnly << QStringLiteral("/tmp");
    }
    if (!ConfineFiles(confinement)) {
        warn(QStringLiteral("could not be confined to its folders; links stay unfollowed"));
        return false;
    }
    return inView;
}

}  // namespace orvellis
