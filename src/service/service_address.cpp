#include "service/service_address.h"

#include "platform/filesystem.h"
#include "platform/local_socket.h"

#include <QCryptographicHash>

#include <algorithm>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace orvellis {
namespace {

// Whether the variable `entry` (NAME=value) changes how slides are drawn
// or where the renderers keep their files. The switch that turns the
// service off is not one of them.
bool Matters(const QByteArray& entry) {
    static const char* const kExact[] = {
        "HOME=", "PATH=", "TMPDIR=", "TEMP=", "LANG=", "LANGUAGE=", "SAL_USE_VCLPLUGIN="};
    static const char* const kPrefixes[] = {"LC_", "XDG_", "FONTCONFIG", "SAL_", "ORVELLIS_"};
    if (entry.startsWith("ORVELLIS_NO_SERVICE=")) return false;
    for (const char* exact : kExact)
        if (entry.startsWith(exact)) return true;
    for (const char* prefix : kPrefixes)
        if (entry.startsWith(prefix)) return true;
    return false;
}

void AddFileIdentity(QCryptographicHash& hash, const QString& path) {
    const QByteArray native = NativeFromPath(path);
    hash.addData(native);
    hash.addData(QByteArrayView("\0", 1));
    struct stat info {};
    if (::stat(native.constData(), &info) == 0) {
        hash.addData(QByteArray::number(static_cast<qulonglong>(info.st_ino)) + ':' +
                     QByteArray::number(static_cast<qlonglong>(info.st_size)) + ':' +
                     QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_sec)) + '.' +
                     QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_nsec)));
    }
    hash.addData(QByteArrayView("\0", 1));
}

// The user's folder for the service, made when missing.
std::optional<QString> PrivateFolder(QString* problem) {
    const QString runtime = PathFromNative(qgetenv("XDG_RUNTIME_DIR"));
    const QString folder = runtime.startsWith(u'/') ? runtime + QStringLiteral("/orvellis")
                                                    : TempFolder() + QStringLiteral("/orvellis-%1").arg(::geteuid());
    if (!MakePrivateFolder(folder)) {
        *problem = QStringLiteral("\"%1\" is not a private folder of yours").arg(folder);
        return std::nullopt;
    }
    // Ours: whatever its mode was, nobody else may look in.
    ::chmod(NativeFromPath(folder).constData(), 0700);
    return folder;
}

}  // namespace

std::optional<ServiceAddress> ServiceAddressFor(const QString& serviceProgram, const QString& rendererProgram,
                                                QString* problem) {
    const auto folder = PrivateFolder(problem);
    if (!folder) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(static_cast<qulonglong>(::geteuid())) + '\0');
    AddFileIdentity(hash, serviceProgram);
    AddFileIdentity(hash, rendererProgram);
    std::vector<QByteArray> variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        if (Matters(QByteArray(*entry))) variables.emplace_back(*entry);
    std::sort(variables.begin(), variables.end());
    for (const QByteArray& variable : variables) hash.addData(variable + '\0');
    const QString name = QStringLiteral("renderers-") + QString::fromLatin1(hash.result().toHex().left(16));
    ServiceAddress address{*folder, *folder + '/' + name + QStringLiteral(".sock"),
                           *folder + '/' + name + QStringLiteral(".lock")};
    if (NativeFromPath(address.socket).size() > LongestSocketPath()) {
        *problem = QStringLiteral("the folder \"%1\" lies too deep for a socket").arg(*folder);
        return std::nullopt;
    }
    return address;
}

}  // namespace orvellis
