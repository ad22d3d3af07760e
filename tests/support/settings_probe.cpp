// A second process for the settings tests: writes or reads one key of the
// settings file FILE, with the value as hex so that any byte survives the
// command line; or says where the program's settings file is found in the
// environment it was started with.
//   settings_probe FILE write KEY HEX
//   settings_probe FILE read KEY          prints HEX, or "absent"
//   settings_probe FILE hammer PREFIX N   writes N keys PREFIX0..PREFIX(N-1)
//   settings_probe where                  prints the settings file's path

#include "platform/settings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: settings_probe FILE write KEY HEX | FILE read KEY | FILE hammer PREFIX N | where\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    using namespace orvellis;
    if (argc == 2 && std::strcmp(argv[1], "where") == 0) {
        std::printf("%s\n", SettingsFilePath(kSettingsApplication).toUtf8().constData());
        return 0;
    }
    if (argc < 3) return Usage();
    IniSettingsFile file(QString::fromUtf8(argv[1]));
    const char* command = argv[2];
    if (argc == 5 && std::strcmp(command, "write") == 0) {
        file.Write(kSettingsSection, QString::fromUtf8(argv[3]), QByteArray::fromHex(argv[4]));
        return 0;
    }
    if (argc == 4 && std::strcmp(command, "read") == 0) {
        const std::optional<QByteArray> value = file.Read(kSettingsSection, QString::fromUtf8(argv[3]));
        std::printf("%s\n", value ? value->toHex().constData() : "absent");
        return 0;
    }
    if (argc == 5 && std::strcmp(command, "hammer") == 0) {
        const int n = std::atoi(argv[4]);
        const QString prefix = QString::fromUtf8(argv[3]);
        for (int i = 0; i < n; ++i)
            file.Write(kSettingsSection, prefix + QString::number(i), QByteArray::number(i * 7));
        return 0;
    }
    return Usage();
}
