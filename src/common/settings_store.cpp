#include "common/settings_store.h"

#include "common/application_title.h"
#include "platform/error.h"
#include "platform/settings.h"

namespace orvellis {

QString SettingsStore::Get(const QString& key, const QString& fallback) const {
    return QString::fromUtf8(GetBytes(key, fallback.toUtf8()));
}

QByteArray SettingsStore::GetBytes(const QString& key, const QByteArray& fallback) const {
    const auto unsaved = unsaved_.constFind(key);
    if (unsaved != unsaved_.cend()) return *unsaved;
    return file_.Read(kSettingsSection, key).value_or(fallback);
}

void SettingsStore::Save(const QString& key, const QString& value) { SaveBytes(key, value.toUtf8()); }

void SettingsStore::SaveBytes(const QString& key, const QByteArray& value) {
    try {
        file_.Write(kSettingsSection, key, value);
        unsaved_.remove(key);
    } catch (const PlatformError& error) {
        unsaved_.insert(key, value);
        if (told_) return;
        told_ = true;
        if (notice_) {
            notice_(QStringLiteral("Your settings cannot be saved: %1.\r\n%2 keeps working with them, but they "
                                   "will be lost when it is closed.")
                        .arg(error.description(), QString::fromLatin1(kProductName)));
        }
    }
}

}  // namespace orvellis
