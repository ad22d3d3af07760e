#pragma once

#include <QByteArray>
#include <QString>

namespace orvellis {

// The per-user settings store: (application, section, key) -> text.
// Values are byte strings so that anything the program stores, readable
// text or the scrambled sample record, comes back byte for byte.
// An absent key and an empty value are different things.

// The stored value, or `fallback` when the key has never been written.
QByteArray GetSetting(const QString& application, const QString& section, const QString& key,
                      const QByteArray& fallback = QByteArray());

// Stores the value; it is on disk when the call returns.
void SaveSetting(const QString& application, const QString& section, const QString& key,
                 const QByteArray& value);

// Where the store of one application lives (for tests and diagnostics).
QString SettingsFilePath(const QString& application);

// The program's own address in the store.
inline constexpr const char* kSettingsApplication = "Kestrelon";
inline constexpr const char* kSettingsSection = "Orvellis";

// Short forms for the program's own keys. Text in and out as UTF-8.
QString GetAppSetting(const QString& key, const QString& fallback = QString());
void SaveAppSetting(const QString& key, const QString& value);
QByteArray GetAppSettingBytes(const QString& key, const QByteArray& fallback = QByteArray());
void SaveAppSettingBytes(const QString& key, const QByteArray& value);

// Text forms of Booleans in the store, and the reading rules: "True"/"False"
// in any case, or a number (non-zero is true). Anything else throws a
// PlatformError (type mismatch).
QString BooleanText(bool value);
bool ToBoolean(const QString& text);

}  // namespace orvellis
