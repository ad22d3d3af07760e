#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

namespace orvellis {

class SettingsFile;

// The program's own keys in the per-user settings store, as the window and
// the command line use them. A write that fails (a read-only settings
// folder, a full disk) never ends the program: the value is kept in memory
// and read back from there for as long as the program runs, and the user
// is told once that the settings will not be kept.
//
// The store itself (the settings file) is the front end's, handed in and
// outliving this.
class SettingsStore {
public:
    // Receives the one notice about settings that cannot be written.
    using Notice = std::function<void(const QString& text)>;

    explicit SettingsStore(SettingsFile& file, Notice notice = {}) : file_(file), notice_(std::move(notice)) {}

    // The stored value, or `fallback` when the key has never been written.
    QString Get(const QString& key, const QString& fallback = QString()) const;
    QByteArray GetBytes(const QString& key, const QByteArray& fallback = QByteArray()) const;

    void Save(const QString& key, const QString& value);
    void SaveBytes(const QString& key, const QByteArray& value);

    // False once a write has failed.
    bool AllKept() const { return unsaved_.isEmpty(); }

private:
    SettingsFile& file_;
    QHash<QString, QByteArray> unsaved_;
    Notice notice_;
    bool told_ = false;
};

}  // namespace orvellis
