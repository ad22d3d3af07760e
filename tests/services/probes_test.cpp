/*
 * Checks the file-listing probes against real entries built in a temporary folder that each
 * ProbesTest case gets fresh: regular, hidden and read-only files, folders, FIFOs, and symbolic
 * links that work or dangle. Each case creates its entries with Touch, chmod, mkfifo and symlink.
 * It then checks what IsExistingFile, ListFilesInFolder, SubFolderNames, RealFolderIdentity,
 * GetFolder and GetFileAttributes report, and that failures come out as PlatformError with a set
 * number. Separate tests check WildcardMatches and NaturalLess alone. The scratch-folder test
 * changes TEMP around a single call and then restores it.
 */
#include "filelist/probes.h"
#include "platform/error.h"
#include "platform/filesystem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace orvellis {
namespace {

// Creates or truncates the file and writes one byte, so it exists as a non-empty regular file. A
// failed open returns from this helper only, so the calling test carries on and fails on its own
// later checks.
void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

// Google Test builds a new fixture for each test, so every test gets its own QTemporaryDir. The
// folder and everything in it are removed when the fixture is destroyed.
class ProbesTest : public ::testing::Test {
protected:
    // Joins a name to the temporary folder with one slash. Names may hold subfolders, such as P/B.
    QString Path(const QString& name) const { return dir_.path() + "/" + name; }
    QTemporaryDir dir_;
};

TEST_F(ProbesTest, IsExistingFileAcceptsOnlyRegularFiles) {
    Touch(Path("plain.ppt"));
    Touch(Path(".hidden.ppt"));
    Touch(Path("readonly.ppt"));
    // Mode 0444 leaves no write bit, yet the case still expects true. Existence must therefore not
    // depend on write access.
    ASSERT_EQ(::chmod(Path("readonly.ppt").toUtf8().constData(), 0444), 0);
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder"));
    // A FIFO is neither file nor folder, and the case expects false. Only regular files count, not
    // every entry that is not a folder.
    ASSERT_EQ(::mkfifo(Path("pipe.ppt").toUtf8().constData(), 0600), 0);
    // Link targets are relative to the folder the link sits in. link.ppt reaches plain.ppt and
    // counts. broken.ppt leads nowhere and folderlink reaches a folder, so both give false: the
    // link is judged by what it reaches.
    ASSERT_EQ(::symlink("plain.ppt", Path("link.ppt").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink("missing.ppt", Path("broken.ppt").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink("folder", Path("folderlink").toUtf8().constData()), 0);

    const struct {
        const char* name;
        bool expected;
    } cases[] = {
        {"plain.ppt", true}, {".hidden.ppt", true}, {"readonly.ppt", true}, {"link.ppt", true},     {"folder", false},
        {"pipe.ppt", false}, {"broken.ppt", false}, {"folderlink", false},  {"missing.ppt", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsExistingFile(Path(c.name)), c.expected) << c.name;
    }
    // An empty path and a character device both give false rather than throwing.
    EXPECT_FALSE(IsExistingFile(QString()));
    EXPECT_FALSE(IsExistingFile(QStringLiteral("/dev/null")));
    // A name the code page could not represent names no file.
    EXPECT_FALSE(IsExistingFile(Path(QString("plain") + QChar(QChar::ReplacementCharacter) + ".ppt")));
}

// NameArray indexes run from 1 to UpperBound. An empty listing therefore has UpperBound 0, and a
// 1-based loop over it runs zero times.
TEST_F(ProbesTest, NoMatchGivesUpperBoundZero) {
    Touch(Path("notes.txt"));
    const NameArray names = ListFilesInFolder(dir_.path(), "*.jpg");
    EXPECT_EQ(names.UpperBound(), 0);
    int visited = 0;
    for (int i = 1; i <= names.UpperBound(); ++i) ++visited;
    EXPECT_EQ(visited, 0);
    // The same file does match *.*, so the 0 above comes from the pattern, not from an unreadable
    // folder.
    EXPECT_EQ(ListFilesInFolder(dir_.path(), "*.*").UpperBound(), 1);
}

// A long deck: every slide is found, in slide order, however many there
// are (the listing once had fixed steps of 100 and 50 names).
TEST_F(ProbesTest, EverySlideOfALongDeckIsListedInSlideOrder) {
    // Each round only adds names to the previous round's files: Touch truncates Slide1 to Slide100
    // again and adds the rest. A listing must hold exactly count entries, for example 151 after
    // the third round.
    for (const int count : {100, 101, 151, 1000}) {
        for (int i = 1; i <= count; ++i) Touch(Path(QStringLiteral("Slide%1.jpg").arg(i)));
        const NameArray names = ListFilesInFolder(dir_.path(), "*.jpg");
        ASSERT_EQ(names.UpperBound(), count);
        // Natural order puts Slide2 before Slide10, so index i holds Slide<i> exactly.
        for (int i = 1; i <= count; ++i) ASSERT_EQ(names[i], QStringLiteral("Slide%1.jpg").arg(i)) << i;
    }
}

TEST_F(ProbesTest, ListingTakesFilesOnlyInNaturalOrderWithOrWithoutTrailingSlash) {
    for (const char* name : {"Slide10.jpg", "slide2.JPG", "Slide1.jpg", ".hidden.jpg", "Slide03.jpg"}) {
        Touch(Path(name));
    }
    Touch(Path("readonly.jpg"));
    ASSERT_EQ(::chmod(Path("readonly.jpg").toUtf8().constData(), 0444), 0);
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.jpg"));
    ASSERT_EQ(::mkfifo(Path("pipe.jpg").toUtf8().constData(), 0600), 0);
    ASSERT_EQ(::symlink("gone.jpg", Path("broken.jpg").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink("Slide1.jpg", Path("alias.jpg").toUtf8().constData()), 0);
    // A name that is not valid UTF-8 is listed too, its bytes kept.
    {
        // The name is built from raw bytes and created through stdio, so no QString conversion
        // touches the byte that is not UTF-8.
        const QByteArray raw = dir_.path().toUtf8() + "/bad\xff.jpg";
        FILE* f = std::fopen(raw.constData(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }

    // PathFromNative gives the QString form the listing is expected to produce for those raw
    // bytes. The order shows that case is ignored (slide2.JPG falls between Slide1 and Slide03)
    // and that digit runs compare by value. The folder, the FIFO and the broken link are left out;
    // the working link alias.jpg stays.
    const QStringList expected = {".hidden.jpg",  "alias.jpg",  PathFromNative("bad\xff.jpg"),
                                  "readonly.jpg", "Slide1.jpg", "slide2.JPG",
                                  "Slide03.jpg",  "Slide10.jpg"};
    // Both spellings of the folder must give the same names, so a trailing slash must neither
    // double nor drop the separator.
    for (const QString& folder : {dir_.path(), dir_.path() + "/"}) {
        EXPECT_EQ(ListFilesInFolder(folder, "*.jpg").names(), expected) << folder.toStdString();
    }
}

// A missing folder throws kErrPathNotFound rather than giving an empty listing. FAIL is reached
// only if the call returns.
TEST_F(ProbesTest, UnreadableFolderThrows) {
    try {
        ListFilesInFolder(Path("nowhere"), "*.*");
        FAIL() << "listing a missing folder must throw";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.number(), kErrPathNotFound);
    }
}

TEST(WildcardTest, MatchesAsTheDirectorySearchDoes) {
    const struct {
        const char* pattern;
        const char* name;
        bool expected;
    } cases[] = {
        {"*.*", "README", true},
        {"*.*", "talk.ppt", true},
        {"*.*", ".hidden", true},
        {"*.jpg", "Slide1.JPG", true},
        {"*.jpg", "Slide1.jpeg", false},
        {"*.jpg", "jpg", false},
        {"*.ppt", "talk.pptx", true},
        {"*.ppt", "talk.ppt", true},
        {"*.ppt", "talk.pps", false},
        {"*.ppt", "talk.ppt.bak", false},
        {"*.pptx", "talk.ppt", false},
        {"*.pptx", "talk.pptxx", false},
        {"*.p*", "talk.pptx", true},
        {"*.p*", "talk.odp", false},
        {"Slide?.jpg", "Slide7.jpg", true},
        {"Slide?.jpg", "Slide17.jpg", false},
        {"*", "anything", true},
        {"a*b", "ab", true},
        {"a*b", "axxbxxb", true},
        {"a*b", "axxbx", false},
        {"*.PPT", "deck.ppt", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WildcardMatches(c.pattern, c.name), c.expected) << c.pattern << " vs " << c.name;
    }
}

// Digit runs compare by value even past 64-bit range, so the 20-digit run sorts last. Slide2 must
// sort strictly before Slide02, because std::sort is not stable and the expected list fixes their
// order. Letters compare without case: a comes before B, and slide1 before Slide2.
TEST(NaturalOrderTest, DigitRunsCompareAsNumbers) {
    QStringList names = {"Slide10.jpg",
                         "Slide2.jpg",
                         "slide1.jpg",
                         "Slide100.jpg",
                         "Slide02.jpg",
                         "a",
                         "B",
                         "Slide9.jpg",
                         "Slide99999999999999999999.jpg"};
    std::sort(names.begin(), names.end(), NaturalLess);
    const QStringList expected = {"a",
                                  "B",
                                  "slide1.jpg",
                                  "Slide2.jpg",
                                  "Slide02.jpg",
                                  "Slide9.jpg",
                                  "Slide10.jpg",
                                  "Slide100.jpg",
                                  "Slide99999999999999999999.jpg"};
    EXPECT_EQ(names, expected);
    // A name is never less than itself, which a strict ordering for std::sort requires.
    EXPECT_FALSE(NaturalLess("x", "x"));
}

TEST_F(ProbesTest, FolderServicesForTheScan) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath("P/B"));
    ASSERT_TRUE(QDir(dir_.path()).mkpath("P/a10"));
    ASSERT_TRUE(QDir(dir_.path()).mkpath("P/a9"));
    ASSERT_TRUE(QDir(dir_.path()).mkpath("P/.hidden"));
    Touch(Path("P/file.txt"));
    // up points to .., which from P/B is P itself. P/B/up is therefore the only subfolder name of
    // P/B, and its identity equals that of P written with a trailing slash.
    ASSERT_EQ(::symlink("..", Path("P/B/up").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink("nowhere", Path("P/broken").toUtf8().constData()), 0);

    // Only folders are listed, hidden ones included, in natural order. The file and the broken
    // link are left out.
    EXPECT_EQ(SubFolderNames(Path("P")), (QStringList{".hidden", "a9", "a10", "B"}));
    EXPECT_EQ(SubFolderNames(Path("P/B")), QStringList{"up"});
    // The link leads back to P: the same real folder.
    EXPECT_FALSE(RealFolderIdentity(Path("P")).isEmpty());
    EXPECT_EQ(RealFolderIdentity(Path("P/B/up")), RealFolderIdentity(Path("P/")));
    EXPECT_NE(RealFolderIdentity(Path("P/B")), RealFolderIdentity(Path("P")));
    // A link that resolves nowhere gives an empty identity rather than an error.
    EXPECT_TRUE(RealFolderIdentity(Path("P/broken")).isEmpty());

    const FolderInfo p = GetFolder(Path("P"));
    // A plain folder carries only the directory flag. A name with a leading dot adds the hidden
    // flag, and a link adds the reparse-point flag.
    EXPECT_EQ(p.attributes, kAttrDirectory);
    EXPECT_FALSE(p.isRoot);
    EXPECT_EQ(GetFolder(Path("P/.hidden/")).attributes, kAttrDirectory | kAttrHidden);
    EXPECT_EQ(GetFolder(Path("P/B/up")).attributes, kAttrDirectory | kAttrReparsePoint);
    EXPECT_TRUE(GetFolder("/").isRoot);
    // A regular file and a missing path are both refused with the same kErrPathNotFound.
    for (const QString& bad : {Path("P/file.txt"), Path("P/missing")}) {
        try {
            GetFolder(bad);
            ADD_FAILURE() << "GetFolder must refuse " << bad.toStdString();
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.number(), kErrPathNotFound);
        }
    }
}

TEST_F(ProbesTest, AttributeWords) {
    Touch(Path("plain"));
    Touch(Path(".hidden"));
    Touch(Path("ro"));
    ASSERT_EQ(::chmod(Path("ro").toUtf8().constData(), 0444), 0);
    ASSERT_EQ(::symlink("plain", Path("link").toUtf8().constData()), 0);
    EXPECT_EQ(GetFileAttributes(Path("plain")), kAttrArchive);
    EXPECT_EQ(GetFileAttributes(Path(".hidden")), 34);
    // The link reports the archive flag of the file it reaches, plus its own reparse-point flag.
    EXPECT_EQ(GetFileAttributes(Path("link")), kAttrArchive | kAttrReparsePoint);
    EXPECT_EQ(GetFileAttributes(Path("ro")), kAttrArchive | kAttrReadOnly);
    EXPECT_EQ(GetFileAttributes(dir_.path()), 16);
    // A missing path throws rather than returning an empty word.
    EXPECT_THROW(GetFileAttributes(Path("missing")), PlatformError);

    // The ordinary delete refuses the read-only file; the forced one does not.
    try {
        DeleteFileOrdinary(Path("ro"));
        ADD_FAILURE() << "the ordinary delete removed a read-only file";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.number(), kErrPermissionDenied);
    }
    EXPECT_TRUE(QFile::exists(Path("ro")));
    DeleteFileForce(Path("ro"));
    EXPECT_FALSE(QFile::exists(Path("ro")));
    DeleteFileOrdinary(Path("plain"));
    EXPECT_FALSE(QFile::exists(Path("plain")));
}

TEST(ScratchFolderTest, PrivateFolderUnderTempIsRemovedWithoutFollowingLinks) {
    QTemporaryDir temp;
    QTemporaryDir outside;
    const QByteArray saved = qgetenv("TEMP");
    // The trailing slash shows that TempFolder drops it. TEMP is put back straight after
    // MakeScratchFolder, and unset again if it was unset before, so later tests see the old
    // environment.
    qputenv("TEMP", (temp.path() + "/").toUtf8());
    EXPECT_EQ(TempFolder(), temp.path());
    const QString scratch = MakeScratchFolder();
    qputenv("TEMP", saved);
    if (saved.isNull()) qunsetenv("TEMP");

    // The scratch folder is created directly under TEMP with the orvellis- prefix. Its permission
    // bits must be exactly 0700, so only the owner can enter it.
    EXPECT_TRUE(scratch.startsWith(temp.path() + "/orvellis-"));
    struct stat info {};
    ASSERT_EQ(::stat(scratch.toUtf8().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_TRUE(QDir(scratch).mkdir("temp"));
    Touch(scratch + "/temp/Slide1.jpg");
    Touch(outside.path() + "/keep.txt");
    // The link inside the scratch tree points at a folder outside it. keep.txt must survive the
    // removal, so RemoveScratchFolder deletes the link itself rather than the contents of its
    // target.
    ASSERT_EQ(::symlink(outside.path().toUtf8().constData(), (scratch + "/temp/out").toUtf8().constData()), 0);

    RemoveScratchFolder(scratch);
    EXPECT_FALSE(QFile::exists(scratch));
    EXPECT_TRUE(QFile::exists(outside.path() + "/keep.txt"));
}

}  // namespace
}  // namespace orvellis
