#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace orvellis {

// What the command line asked for.
struct BatchOptions {
    QString delay;            // seconds per slide, as text
    bool saveToFolder = true;  // all movies into outputFolder
    QString outputFolder;
    QString extension = QStringLiteral("ppt");  // for folders given as PATH
    int jobs = 1;
    bool failFast = false;
    bool listOnly = false;    // show what would be converted, convert nothing
    bool worker = false;      // internal: one of the parallel workers
    bool help = false;
    bool version = false;
    QStringList paths;
};

// Reads the arguments (without the program name). Options not given take
// the window's last choices from the settings store. On a usage error,
// returns nothing and sets `error`.
std::optional<BatchOptions> ParseBatchArguments(const QStringList& arguments, QString* error);

QString BatchUsage();

}  // namespace orvellis
