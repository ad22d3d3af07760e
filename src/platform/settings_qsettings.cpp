// The settings store over QSettings in INI format. One file per
// application under the XDG configuration folder; QSettings locks the file
// while it merges and rewrites it, so two copies of the program writing at
// the same time do not lose each other's keys or break the file.

#include "platform/settings.h"

#include "platform/error.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace orvellis {
namespace {

// Invalid sequences decode to U+FFFD, so they do not come back unchanged.
bool IsValidUtf8(const QByteArray& bytes) { return QString::fromUtf8(bytes).toUtf8() == bytes; }

QString KeyPath(const QString& section, const QString& key) { return section + '/' + key; }

}  // namespace

QString SettingsFilePath(const QString& application) {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.config";
    return base + '/' + application + ".ini";
}

QByteArray GetSetting(const QString& application, const QString& section, const QString& key,
                      const QByteArray& fallback) {
    QSettings store(SettingsFilePath(application), QSettings::IniFormat);
    store.sync();  // pick up what another copy of the program wrote meanwhile
    const QVariant value = store.value(KeyPath(section, key));
    if (!value.isValid()) return fallback;
    if (value.typeId() == QMetaType::QByteArray) return QByteArray::fromPercentEncoding(value.toByteArray());
    if (value.typeId() == QMetaType::QStringList) {
        // A hand-edited value with a comma reads as a list; give it back as written.
        return value.toStringList().join(", ").toUtf8();
    }
    return value.toString().toUtf8();
}

void SaveSetting(const QString& application, const QString& section, const QString& key,
                 const QByteArray& value) {
    const QString path = SettingsFilePath(application);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings store(path, QSettings::IniFormat);
    // Readable text stays readable in the file. Anything else (the
    // scrambled sample record) is kept as a byte array, percent-encoded
    // because the INI file is UTF-8 text and raw high bytes would not
    // survive it; only we write byte arrays, so reading knows to decode.
    if (IsValidUtf8(value))
        store.setValue(KeyPath(section, key), QString::fromUtf8(value));
    else
        store.setValue(KeyPath(section, key), value.toPercentEncoding());
    store.sync();
    if (store.status() == QSettings::AccessError)
        throw PlatformError(kErrPermissionDenied, "Cannot write the settings file " + path);
}

QString GetAppSetting(const QString& key, const QString& fallback) {
    return QString::fromUtf8(GetSetting(kSettingsApplication, kSettingsSection, key, fallback.toUtf8()));
}

void SaveAppSetting(const QString& key, const QString& value) {
    SaveSetting(kSettingsApplication, kSettingsSection, key, value.toUtf8());
}

QByteArray GetAppSettingBytes(const QString& key, const QByteArray& fallback) {
    return GetSetting(kSettingsApplication, kSettingsSection, key, fallback);
}

void SaveAppSettingBytes(const QString& key, const QByteArray& value) {
    SaveSetting(kSettingsApplication, kSettingsSection, key, value);
}

QString BooleanText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

bool ToBoolean(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare("True", Qt::CaseInsensitive) == 0) return true;
    if (t.compare("False", Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (ok) return number != 0.0;
    throw PlatformError(kErrTypeMismatch, DescriptionOf(kErrTypeMismatch));
}

}  // namespace orvellis
