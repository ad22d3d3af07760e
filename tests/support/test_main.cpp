// Shared main of the test programs: real Qt widgets on the offscreen
// platform, and a home, settings and cache folder of their own, so that no
// test reads or writes the user's real settings, caches or files. ctest
// runs each test case as a process of its own, so each has its own folders
// (LibreOffice makes a new profile in each: a fraction of a second more
// than a kept one here).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    const QString config = home.path() + QStringLiteral("/.config");
    const QString cache = home.path() + QStringLiteral("/.cache");
    QDir().mkpath(config);
    QDir().mkpath(cache);
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    qputenv("XDG_CACHE_HOME", cache.toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qunsetenv("XDG_DESKTOP_DIR");
    // The renderer service's folder is the test's own too. The service
    // stays after a call, so only the tests about it start one: the rest
    // convert as a call with --keep-warm 0 does.
    const QString runtime = home.path() + QStringLiteral("/run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("ORVELLIS_NO_SERVICE", "1");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
