#pragma once

// The conversion run on the real window, with the real encoder. Only the
// presentation application is a stand-in here: it writes the slide images a
// test asks for, or fails to open, so each path of the run can be made to
// happen.

#include "common/application_title.h"
#include "platform/controls.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/process.h"
#include "rendering/presentation.h"
#include "support/environment.h"
#include "support/scripted_dialogs.h"
#include "support/test_services.h"
#include "window/form1.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace orvellis {
namespace {

class ConversionRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath("tmp");
        QDir(dir_.path()).mkpath("out");
        QDir(dir_.path()).mkpath("in");
        services_.renderer.opener =
            ([this](const QString& path, const QString& scratch) -> std::unique_ptr<PresentationApplication> {
                opened << path;
                scratchFolders << scratch;
                if (path.contains("broken"))
                    throw PlatformError(kErrPresentationFailed,
                                        "The file " + path + " could not be opened as a presentation.");
                return testing::ImagesPresentation(path.contains("empty") ? 0 : slidesPerDeck);
            });
        form_.Text1->setText("0.5");
        form_.Text2->setText(dir_.path() + "/out/");
    }

    QString In(const QString& name) {
        const QString path = dir_.path() + "/in/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    QString Out(const QString& name) const { return dir_.path() + "/out/" + name; }
    QStringList TempLeftovers() const {
        return QDir(dir_.path() + "/tmp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    static int FfprobePackets(const QString& movie) { return testing::FfprobePictureCount(movie); }

    QTemporaryDir dir_;
    testing::ScopedEnv temp_{"TEMP", dir_.path() + "/tmp"};
    testing::TestServices services_;
    testing::ScriptedDialogs& dialogs_ = services_.dialogs;
    Form1 form_{services_.Window()};
    QStringList opened, scratchFolders;
    int slidesPerDeck = 3;
};

}  // namespace
}  // namespace orvellis
