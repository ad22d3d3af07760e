#include "window/samples.h"

#include "common/application_title.h"
#include "common/environment.h"
#include "common/settings_catalogue.h"
#include "common/settings_store.h"
#include "filelist/file_list.h"
#include "filelist/probes.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/event_pump.h"

#include <QFileInfo>

#include <optional>

namespace orvellis {
namespace {

constexpr int kErrOverflow = 6;
QString SamplesFolder(const SampleServices& services) { return services.programFolder + QStringLiteral("/Samples"); }

// The files of Samples/, in listing order.
QStringList SampleFiles(const SampleServices& services) {
    const QString folder = SamplesFolder(services);
    QStringList paths;
    // A program installed without samples simply has none to offer.
    if (QFileInfo::exists(folder)) {
        const NameArray names = ListFilesInFolder(folder, QStringLiteral("*.*"));
        for (int i = 1; i <= names.UpperBound(); ++i) paths << folder + '/' + names[i];
    }
    return paths;
}

// The same, or nothing when the folder is there but cannot be listed.
std::optional<QStringList> ListedSampleFiles(const SampleServices& services) {
    try {
        return SampleFiles(services);
    } catch (const PlatformError&) {
        return std::nullopt;
    }
}

// The record's text before scrambling.
QByteArray PlainRecord(const QStringList& paths) { return paths.join('|').toUtf8(); }

// Walks text and key together; `combine` makes one output byte from a text
// byte and a key byte.
template <typename Combine>
QByteArray WalkWithKey(const QByteArray& text, const QByteArray& key, EventPump& pump, Combine combine) {
    if (text.size() > kMaxScrambledLength) throw PlatformError(kErrOverflow, QStringLiteral("Overflow"));
    if (key.isEmpty()) throw PlatformError(kErrInvalidArgument, DescriptionOf(kErrInvalidArgument));
    QByteArray result(text.size(), '\0');
    qsizetype keyPosition = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        pump.Pump();
        const int a = static_cast<uchar>(text[i]);
        const int b = static_cast<uchar>(key[keyPosition]);
        keyPosition = (keyPosition + 1) % key.size();
        result[i] = static_cast<char>(combine(a, b));
    }
    return result;
}

}  // namespace

QByteArray ScrambleText(const QByteArray& text, const QByteArray& key, EventPump& pump) {
    return WalkWithKey(text, key, pump, [](int a, int b) {
        int v = a + b;
        if (v > 255) v -= 255;
        return v;
    });
}

QByteArray UnscrambleText(const QByteArray& text, const QByteArray& key, EventPump& pump) {
    return WalkWithKey(text, key, pump, [](int a, int b) {
        int v = a - b;
        if (v < 1) v += 255;
        return v;
    });
}

void RecordSampleFiles(const SampleServices& services) {
    const QByteArray plain = PlainRecord(SampleFiles(services));
    services.settings.SaveBytes(setting::kSnapshot, ScrambleText(plain, kSnapshotKey, services.pump));
}

bool SampleRecordIsCurrent(const SampleServices& services) {
    const QByteArray stored = services.settings.GetBytes(setting::kSnapshot, QByteArray());
    if (stored.isEmpty()) return false;
    const QByteArray plain = UnscrambleText(stored, kSnapshotKey, services.pump);
    // A folder that cannot be listed tells nothing against the record: it
    // stays, and nobody hears of the folder at every start.
    const std::optional<QStringList> beside = ListedSampleFiles(services);
    return !beside || plain == PlainRecord(*beside);
}

void LoadSampleFiles(ListControl& list, const SampleServices& services, QWidget* owner) {
    // Another copy of the program, started while this one was open, has
    // recorded the samples beside itself: this window loads its own. An
    // absent record is left as it is.
    if (!services.settings.GetBytes(setting::kSnapshot, QByteArray()).isEmpty() && !SampleRecordIsCurrent(services))
        RecordSampleFiles(services);
    // An absent record reads as the Boolean False; unscrambled, that names
    // no file.
    const QByteArray stored = services.settings.GetBytes(setting::kSnapshot, QByteArrayLiteral("False"));
    const QByteArray plain = UnscrambleText(stored, kSnapshotKey, services.pump);
    if (!plain.isEmpty()) {
        for (const QByteArray& piece : plain.split('|')) {
            const QString path = QString::fromUtf8(piece);
            if (FileExists(path) && !IsInFileList(list, path)) AppendEntry(list, path);
        }
    }
    // Nothing to open a folder for: the user hears where the samples were
    // looked for, rather than nothing at all.
    if (const std::optional<QStringList> beside = ListedSampleFiles(services); beside && beside->isEmpty()) {
        services.dialogs.Message(owner,
                                 QStringLiteral("No sample files were found in %1.").arg(SamplesFolder(services)),
                                 MessageButtons::Ok, MessageIcon::None, ApplicationTitle());
        return;
    }
    const MessageAnswer answer = services.dialogs.Message(owner, QString::fromLatin1(kOpenSampleFolderQuestion),
                                                          MessageButtons::YesNo, MessageIcon::None, ApplicationTitle());
    if (answer != MessageAnswer::Yes) return;
    const QString folder = SamplesFolder(services) + '/';
    if (!services.dialogs.OpenFolderInBrowser(folder)) {
        // No file browser to ask (a server, a bare window manager): the
        // user can still go there.
        services.dialogs.Message(
            owner, QStringLiteral("Nothing on this computer can show folders. The sample files are in:\r\n") + folder,
            MessageButtons::Ok, MessageIcon::None, ApplicationTitle());
    }
}

}  // namespace orvellis
