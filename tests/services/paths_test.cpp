#include "conversion/paths.h"
#include "platform/controls.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace orvellis {
namespace {

TEST(PathsTest, FolderAndFileNameOfPath) {
    const struct {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"/A/talk.ppt", "/A/", "talk.ppt"},
        {"talk.ppt", "", "talk.ppt"},
        {"/", "/", ""},
        {"/A/", "/A/", ""},
        {"", "", ""},
        {"/A/b.c/d", "/A/b.c/", "d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
        EXPECT_EQ(FileNameOfPath(c.path), c.name) << c.path;
    }
}

TEST(PathsTest, FolderExistsOnlyForFolders) {
    QTemporaryDir dir;
    QFile file(dir.path() + "/file.ppt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(::symlink(dir.path().toUtf8().constData(), (dir.path() + "/link").toUtf8().constData()), 0);
    EXPECT_TRUE(FolderExists(dir.path()));
    EXPECT_TRUE(FolderExists(dir.path() + "/"));
    EXPECT_TRUE(FolderExists(dir.path() + "/link"));
    EXPECT_FALSE(FolderExists(dir.path() + "/file.ppt"));
    EXPECT_FALSE(FolderExists(QString()));
    EXPECT_FALSE(FolderExists(dir.path() + "/missing"));
    EXPECT_FALSE(FolderExists(dir.path() + "/" + QChar(QChar::ReplacementCharacter)));
}

TEST(PathsTest, DeleteFileQuietlyRemovesReadOnlyFilesAndIgnoresMissingOnes) {
    QTemporaryDir dir;
    StopRequest stop;
    testing::TestPump pump(stop);
    QStringList presentBeforePump;  // what was still there each time events ran
    pump.hook = [&] { presentBeforePump << QDir(dir.path()).entryList(QDir::Files); };
    const QString readOnly = dir.path() + "/Slide1.jpg";
    QFile file(readOnly);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(::chmod(readOnly.toUtf8().constData(), 0444), 0);

    DeleteFileQuietly(readOnly, pump);
    EXPECT_FALSE(QFile::exists(readOnly));
    EXPECT_NO_THROW(DeleteFileQuietly(dir.path() + "/missing.jpg", pump));
    // Events ran before each delete: the file was still there the first time.
    EXPECT_EQ(presentBeforePump, QStringList{"Slide1.jpg"});

    EXPECT_ANY_THROW(DeleteFileForced(dir.path() + "/missing.jpg"));
}

}  // namespace
}  // namespace orvellis
