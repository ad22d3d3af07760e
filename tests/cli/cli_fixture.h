#pragma once

// orvellis-convert as a user runs it: the real program, real files, and a
// home and settings folder of the test's own.

#include "support/environment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        QDir(root_.path()).mkpath("config");
        QDir(root_.path()).mkpath("out");
        QDir(root_.path()).mkpath("tmp");
        QDir(root_.path()).mkpath("run");
        QFile::setPermissions(R("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The program's environment: a home and settings of the test's own, and
    // with `fakeSoffice` the stand-in soffice first on PATH.
    QProcessEnvironment Environment(bool fakeSoffice = false) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", root_.path() + "/config");
        env.insert("HOME", root_.path());
        env.insert("TEMP", root_.path() + "/tmp");
        env.insert("TMPDIR", root_.path() + "/tmp");
        env.insert("XDG_CACHE_HOME", root_.path() + "/cache");
        env.insert("XDG_RUNTIME_DIR", root_.path() + "/run");
        // LibreOffice ends with each call unless the test is about the
        // renderer service that keeps it for the next.
        if (useService) env.remove("ORVELLIS_NO_SERVICE");
        if (fakeSoffice) env.insert("PATH", QStringLiteral(ORVELLIS_TEST_DIR "/fake-soffice:") + env.value("PATH"));
        return env;
    }

    CliRun Convert(const QStringList& args, int timeoutMs = 300000, bool fakeSoffice = false) {
        QProcess p;
        p.setProcessEnvironment(Environment(fakeSoffice));
        p.setWorkingDirectory(workingFolder.isEmpty() ? root_.path() : workingFolder);
        p.start(QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-convert"), args);
        EXPECT_TRUE(p.waitForFinished(timeoutMs));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    QString Make(const QString& relative, const QByteArray& content = "x") {
        const QString path = root_.path() + "/" + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    void StoreSetting(const QString& key, const QString& value) {
        QFile f(root_.path() + "/config/Kestrelon.ini");
        const bool fresh = !f.exists();
        ASSERT_TRUE(f.open(QIODevice::Append));
        if (fresh) f.write("[Orvellis]\n");
        f.write((key + "=" + value + "\n").toUtf8());
    }

    QString R(const QString& relative) const { return root_.path() + "/" + relative; }
    QTemporaryDir root_;
    QString workingFolder;  // where orvellis-convert runs; the test's root when empty
    bool useService = false;
};

inline int FfprobePackets(const QString& movie) { return orvellis::testing::FfprobePictureCount(movie); }

}  // namespace
