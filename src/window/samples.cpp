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

namespace orvellis {
namespace {

constexpr int kErrOverflow = 6;
QString SamplesFolder(const SampleServices& services) { return services.programFolder + QStringLiteral("/Samples"); }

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
    const QString folder = SamplesFolder(services);
    QStringList paths;
    // A program installed without samples simply has none to offer.
    if (QFileInfo::exists(folder)) {
        const NameArray names = ListFilesInFolder(folder, QStringLiteral("*.*"));
        for (int i = 1; i <= names.UpperBound(); ++i) paths << folder + '/' + names[i];
    }
    const QByteArray plain = paths.join('|').toUtf8();
    services.settings.SaveBytes(setting::kSnapshot, ScrambleText(plain, kSnapshotKey, services.pump));
}

void LoadSampleFiles(ListControl& list, const SampleServices& services, QWidget* owner) {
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
