#pragma once

#include "platform/settings.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace orvellis::testing {

// A settings store held in memory, for the tests that are not about the
// settings file: each starts empty, nothing reaches the disk, and a test
// reads back what the program stored (or plants what it should find)
// without going through the program.
class MemorySettingsFile : public SettingsFile {
public:
    std::optional<QByteArray> Read(const QString& section, const QString& key) const override;
    // Throws as the real file does when `failWrites` is set; nothing is
    // stored then.
    void Write(const QString& section, const QString& key, const QByteArray& value) override;

    // The program's own keys, as SettingsStore reads and writes them.
    QString Get(const QString& key, const QString& fallback = QString()) const;
    QByteArray GetBytes(const QString& key, const QByteArray& fallback = QByteArray()) const;
    void Set(const QString& key, const QString& value);
    void SetBytes(const QString& key, const QByteArray& value);

    // Forgets every value, as if the settings file had been deleted.
    void Clear() { values_.clear(); }

    // Every write fails as a read-only settings folder makes it.
    bool failWrites = false;

private:
    QHash<QString, QByteArray> values_;  // by "section/key"
};

}  // namespace orvellis::testing
