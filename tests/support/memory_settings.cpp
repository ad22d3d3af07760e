#include "support/memory_settings.h"

#include "platform/error.h"

namespace orvellis::testing {
namespace {

QString KeyPath(const QString& section, const QString& key) { return section + '/' + key; }

}  // namespace

std::optional<QByteArray> MemorySettingsFile::Read(const QString& section, const QString& key) const {
    const auto found = values_.constFind(KeyPath(section, key));
    if (found == values_.cend()) return std::nullopt;
    return *found;
}

void MemorySettingsFile::Write(const QString& section, const QString& key, const QByteArray& value) {
    if (failWrites) throw PlatformError(kErrPermissionDenied, QStringLiteral("Cannot write the settings in memory"));
    values_.insert(KeyPath(section, key), value);
}

QString MemorySettingsFile::Get(const QString& key, const QString& fallback) const {
    return QString::fromUtf8(GetBytes(key, fallback.toUtf8()));
}

QByteArray MemorySettingsFile::GetBytes(const QString& key, const QByteArray& fallback) const {
    return Read(kSettingsSection, key).value_or(fallback);
}

void MemorySettingsFile::Set(const QString& key, const QString& value) { SetBytes(key, value.toUtf8()); }

void MemorySettingsFile::SetBytes(const QString& key, const QByteArray& value) {
    values_.insert(KeyPath(kSettingsSection, key), value);
}

}  // namespace orvellis::testing
