#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

namespace orvellis {

// The per-user settings store: (section, key) -> text. Values are byte
// strings so that anything the program stores, readable text or the
// scrambled sample record, comes back byte for byte. An absent key and an
// empty value are different things.
//
// Handed to whatever reads or writes settings by the program's entry
// point, like every other service, so tests can hand in a store of their
// own.
class SettingsFile {
public:
    virtual ~SettingsFile() = default;

    // The stored value, or nothing when the key has never been written.
    virtual std::optional<QByteArray> Read(const QString& section, const QString& key) const = 0;

    // Stores the value; it is kept (on disk) when the call returns. Throws
    // a PlatformError when it cannot be written.
    virtual void Write(const QString& section, const QString& key, const QByteArray& value) = 0;
};

// The real store: an INI file, readable and editable by hand. Another copy
// of the program may read and write the same file at the same time.
class IniSettingsFile : public SettingsFile {
public:
    explicit IniSettingsFile(QString path) : path_(std::move(path)) {}

    std::optional<QByteArray> Read(const QString& section, const QString& key) const override;
    void Write(const QString& section, const QString& key, const QByteArray& value) override;

private:
    QString path_;
};

// Where the store of one application lives: $XDG_CONFIG_HOME/NAME.ini, or
// ~/.config/NAME.ini when that is unset or not an absolute path.
QString SettingsFilePath(const QString& application);

// The program's own address in the store.
inline constexpr const char* kSettingsApplication = "Kestrelon";
inline constexpr const char* kSettingsSection = "Orvellis";

// Text forms of Booleans in the store, and the reading rules: "True"/"False"
// in any case, or a number (non-zero is true). Anything else throws a
// PlatformError (type mismatch).
QString BooleanText(bool value);
bool ToBoolean(const QString& text);

}  // namespace orvellis
