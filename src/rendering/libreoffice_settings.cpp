#include "rendering/libreoffice_settings.h"

#include "platform/error.h"

#include <QDir>
#include <QFile>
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

constexpr const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
constexpr const char* kEnd = "</oor:items>";

}  // namespace

QByteArray MergedProfileSettings(const QByteArray& existing, bool followLinks) {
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
            if (!ours && !line.isEmpty()) merged += line + '\n';
        }
        tail = existing.mid(end);
    } else {
        merged = kHeader;
    }
    for (const ProfileSetting& setting : kSettings) merged += ItemLine(setting, followLinks) + '\n';
    return merged + tail;
}

void WriteProfileSettings(const QString& profileFolder, bool followLinks) {
    const QString folder = profileFolder + QStringLiteral("/user");
    const QString path = folder + QStringLiteral("/registrymodifications.xcu");
    QByteArray existing;
    QFile current(path);
    if (current.open(QIODevice::ReadOnly)) existing = current.readAll();
    current.close();
    const QByteArray merged = MergedProfileSettings(existing, followLinks);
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
