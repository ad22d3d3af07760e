#include "conversion/paths.h"
#include "platform/controls.h"
#include "platform/filesystem.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace orvellis {
namespace {

// Every name the file system can hold comes back byte for byte; UTF-8 reads
// as the text it is.
TEST(PathsTest, EveryByteOfANameSurvivesTheRoundTrip) {
    const QByteArray names[] = {
        "plain.pptx",       "caf\xc3\xa9.pptx",  "caf\xe9.pptx",           // UTF-8, then Latin-1
        "\xff\xfe\x80",     "\xc0\xaf",          "\xed\xa0\x80",           // never UTF-8: bytes, overlong, surrogate
        "\xe2\x82",         "a\xe2\x82\xac\xe2", "\xf0\x9f\x9a\x80 deck",  // cut short; a euro then a cut; an emoji
        "\xf4\x90\x80\x80", "\xed\xb2\x80",  // past U+10FFFF; an escape's own code as UTF-8
    };
    for (const QByteArray& name : names) {
        const QString text = PathFromNative(name);
        EXPECT_EQ(NativeFromPath(text), name) << name.toHex().toStdString();
        if (QString::fromUtf8(name).toUtf8() == name) {
            EXPECT_EQ(text, QString::fromUtf8(name)) << name.toHex().toStdString();
        }
    }
    EXPECT_EQ(PathFromNative("caf\xe9").size(), 4);
    EXPECT_EQ(NativeFromPath(QString::fromUtf8("\xf0\x9f\x9a\x80")),
              QByteArray("\xf0\x9f\x9a\x80"));  // a pair stays a pair
}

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
