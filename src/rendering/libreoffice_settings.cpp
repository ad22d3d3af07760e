#include "rendering/libreoffice_settings.h"

#include "platform/error.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <array>

namespace orvellis {
namespace {

struct ProfileSetting {
    const char* path;
    const char* name;
    const char* value;
    const char* valueFollowingLinks = nullptr;  // where it differs
};

// Each is LibreOffice's own switch for one thing a stranger's presentation
// could otherwise make it do.
constexpr std::array<ProfileSetting, 5> kSettings{{
    // Pictures and objects linked to a file or an address are not fetched
    // for a document opened from outside LibreOffice's trusted locations
    // (and there are none): a linked picture keeps its empty frame.
    {"/org.openoffice.Office.Common/Security/Scripting", "BlockUntrustedRefererLinks", "true", "false"},
    // No macro runs, whatever a document says or where it lies; the
    // renderer asks the same of every document it opens, this holds for
    // the other ways in too.
    {"/org.openoffice.Office.Common/Security/Scripting", "DisableMacrosExecution", "true"},
    {"/org.openoffice.Office.Common/Security/Scripting", "MacroSecurityLevel", "3"},
    // No ".~lock.NAME#" beside the presentation: LibreOffice makes one on
    // opening and removes it on closing, so a LibreOffice that is stopped,
    // crashes or is killed would leave it in the user's folder.
    {"/org.openoffice.Office.Common/Misc", "UseLocking", "false"},
    // Nothing asks for a first-start dialog or a tip.
    {"/org.openoffice.Office.Common/Misc", "FirstRun", "false"},
}};

QByteArray ItemLine(const ProfileSetting& setting, bool followLinks) {
    const char* value =
        followLinks && setting.valueFollowingLinks != nullptr ? setting.valueFollowingLinks : setting.value;
    return QByteArray("<item oor:path=\"") + setting.path + "\"><prop oor:name=\"" + setting.name +
           "\" oor:op=\"fuse\"><value>" + value + "</value></prop></item>";
}

// Whether a line of the file sets `setting` (LibreOffice writes one item a
// line).
bool SetsSetting(const QByteArray& line, const ProfileSetting& setting) {
    return line.contains(QByteArray("oor:path=\"") + setting.path + "\"") &&
           line.contains(QByteArray("<prop oor:name=\"") + setting.name + "\"");
}

// The version the profile was last used with: ours to write, since
// LibreOffice's own writing of it never comes (see the header).
constexpr ProfileSetting kLastVersion{"/org.openoffice.Setup/Product", "ooSetupLastVersion", ""};

constexpr const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
constexpr const char* kEnd = "</oor:items>";

}  // namespace

QByteArray MergedProfileSettings(const QByteArray& existing, bool followLinks, const QByteArray& setupVersion) {
    // A file that does not end as LibreOffice writes it is not ours to
    // patch: it is written anew, and LibreOffice fills in the rest.
    const qsizetype end = existing.lastIndexOf(kEnd);
    const bool usable = existing.startsWith("<?xml") && end > 0 && existing.contains("<oor:items");
    QByteArray merged;
    QByteArray tail = QByteArray(kEnd) + '\n';
    if (usable) {
        for (const QByteArray& line : existing.left(end).split('\n')) {
            bool ours = false;
            for (const ProfileSetting& setting : kSettings) ours = ours || SetsSetting(line, setting);
            ours = ours || (!setupVersion.isEmpty() && SetsSetting(line, kLastVersion));
            if (!ours && !line.isEmpty()) merged += line + '\n';
        }
        tail = existing.mid(end);
    } else {
        merged = kHeader;
    }
    for (const ProfileSetting& setting : kSettings) merged += ItemLine(setting, followLinks) + '\n';
    if (!setupVersion.isEmpty()) {
        const ProfileSetting lastVersion{kLastVersion.path, kLastVersion.name, setupVersion.constData()};
        merged += ItemLine(lastVersion, followLinks) + '\n';
    }
    return merged + tail;
}

QByteArray InstalledSetupVersion(const QString& programFolder) {
    QFile file(programFolder + QStringLiteral("/../share/registry/main.xcd"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray text = file.readAll();
    // The schema declares the property with an empty value; the
    // installation's own data sets it.
    static const QByteArray prop = "<prop oor:name=\"ooSetupVersion\">";
    for (qsizetype at = text.indexOf(prop); at >= 0; at = text.indexOf(prop, at + 1)) {
        const qsizetype open = text.indexOf("<value>", at + prop.size());
        const qsizetype close = text.indexOf("</value>", open);
        if (open < 0 || close < 0) break;
        const QByteArray version = text.mid(open + 7, close - open - 7).trimmed();
        // Digits and points only: it goes into the settings file as it is.
        static const QRegularExpression kVersion(QStringLiteral("^[0-9]{1,4}(\\.[0-9]{1,4}){0,3}$"));
        if (kVersion.match(QString::fromLatin1(version)).hasMatch()) return version;
    }
    return {};
}

void WriteProfileSettings(const QString& profileFolder, bool followLinks, const QByteArray& setupVersion) {
    const QString folder = profileFolder + QStringLiteral("/user");
    const QString path = folder + QStringLiteral("/registrymodifications.xcu");
    QByteArray existing;
    QFile current(path);
    if (current.open(QIODevice::ReadOnly)) existing = current.readAll();
    current.close();
    const QByteArray merged = MergedProfileSettings(existing, followLinks, setupVersion);
    if (merged == existing) return;
    QSaveFile file(path);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(merged) != merged.size() ||
        !file.commit()) {
        throw PlatformError(
            kErrAutomation,
            QStringLiteral("LibreOffice's settings could not be written to %1: %2").arg(path, file.errorString()));
    }
}

}  // namespace orvellis
