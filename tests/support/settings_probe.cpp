// A second process for the settings tests: writes or reads one key, with
// the value as hex so that any byte survives the command line.
//   settings_probe write KEY HEX
//   settings_probe read KEY          prints HEX, or "absent"
//   settings_probe hammer PREFIX N   writes N keys PREFIX0..PREFIX(N-1)

#include "platform/settings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    using namespace orvellis;
    if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
        SaveAppSettingBytes(QString::fromUtf8(argv[2]), QByteArray::fromHex(argv[3]));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "read") == 0) {
        const QByteArray marker("\x01" "absent" "\x01");
        const QByteArray value = GetAppSettingBytes(QString::fromUtf8(argv[2]), marker);
        std::printf("%s\n", value == marker ? "absent" : value.toHex().constData());
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "hammer") == 0) {
        const int n = std::atoi(argv[3]);
        for (int i = 0; i < n; ++i)
            SaveAppSetting(QString::fromUtf8(argv[2]) + QString::number(i), QString::number(i * 7));
        return 0;
    }
    std::fprintf(stderr, "usage: settings_probe write KEY HEX | read KEY | hammer PREFIX N\n");
    return 2;
}
