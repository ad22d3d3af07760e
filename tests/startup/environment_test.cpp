// The small procedures around start-up: title rule, desktop folder, file
// existence, the home-page draw, the LibreOffice check and pointer pictures.

#include "startup/startup_fixture.h"

#include "common/application_title.h"
#include "common/environment.h"
#include "platform/error.h"
#include "rendering/presentation.h"
#include "window/environment_qt.h"

#include <QCoreApplication>
#include <QFile>
#include <QPixmap>

namespace orvellis::testing {
namespace {

TEST(ApplicationTitleRule, DropsTheLastWordThenMoreWhileLongerThan40) {
    struct Case {
        const char* name;
        const char* title;
    } cases[] = {
        {"Orvellis", "Orvellis"},  // one word: the whole name
        {"Orvellis Studio", "Orvellis"},
        {"Orvellis Movie Maker", "Orvellis Movie"},
        {"Orvellis ", "Orvellis"},
        // Exactly 40 characters left after the last word goes: kept.
        {"abcdefghij abcdefghij abcdefghij abcdefg last", "abcdefghij abcdefghij abcdefghij abcdefg"},
        // 41 left: one more word goes.
        {"abcdefghij abcdefghij abcdefghij abcdefgh last", "abcdefghij abcdefghij abcdefghij"},
        // 90 characters of short words.
        {"we go to the sea by car and we see a big red sun in the sky as it is hot so we ran all day",
         "we go to the sea by car and we see a big"},
        // A first word longer than 40 stays whole.
        {"Supercalifragilisticexpialidocious-Orvellis-Edition and more",
         "Supercalifragilisticexpialidocious-Orvellis-Edition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ApplicationTitleFor(QString::fromLatin1(c.name)), QString::fromLatin1(c.title));
    }
    EXPECT_EQ(QString::fromLatin1(cases[4].title).size(), 40);
    EXPECT_EQ(QString::fromLatin1(cases[6].name).size(), 90);
}

TEST(ApplicationTitleRule, SetApplicationTitleUsesTheProductName) {
    QCoreApplication::setApplicationName("something else");
    SetApplicationTitle();
    EXPECT_EQ(ApplicationTitle(), "Orvellis");
    EXPECT_EQ(QCoreApplication::applicationName(), "Orvellis");
}

class Environment : public StartupFixture {};

TEST_F(Environment, DesktopFolderEndsWithASlashAndItsAbsenceIsError5) {
    EXPECT_EQ(DesktopFolderFrom("/home/ann/Schreibtisch"), "/home/ann/Schreibtisch/");
    try {
        DesktopFolderFrom(QString());
        ADD_FAILURE() << "no error without a desktop folder";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.number(), kErrInvalidArgument);
    }
}

TEST_F(Environment, RealDesktopFolderHasNoTrailingSlashOfItsOwn) {
    const QString desktop = GetSpecialFolderPath(kSpecialFolderDesktop);
    ASSERT_FALSE(desktop.isEmpty());
    EXPECT_FALSE(desktop.endsWith('/'));
    EXPECT_EQ(GetDesktopFolder(), desktop + '/');
    EXPECT_EQ(GetSpecialFolderPath(5), "");  // a folder number we do not know
}

TEST_F(Environment, FileExistsWhenItsModificationTimeCanBeRead) {
    const QString file = WriteProgramFile("a file.ppt", "x");
    struct Case {
        QString path;
        bool exists;
    } cases[] = {
        {file, true},
        {programFolder(), true},  // a folder has a time too
        {programFolder() + "/missing.ppt", false},
        {programFolder() + "/no such folder/a file.ppt", false},
        {QString(), false},
        {programFolder() + "/a file" + QChar(QChar::ReplacementCharacter) + ".ppt", false},
    };
    for (const Case& c : cases) EXPECT_EQ(FileExists(c.path), c.exists) << c.path.toStdString();
}

TEST(HomePageDraw, GivesOneToHundredAndSevenAboutOnceInAHundred) {
    int sevens = 0;
    int lowest = 1000, highest = -1000;
    for (int second = 0; second < 24 * 60 * 60; ++second) {
        const int n = DrawHomePageNumber(second);
        lowest = std::min(lowest, n);
        highest = std::max(highest, n);
        if (HomePageDue(second)) {
            ++sevens;
            EXPECT_EQ(n, 7);
        }
    }
    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(highest, 100);
    EXPECT_GT(sevens, 864 / 2);
    EXPECT_LT(sevens, 864 * 2);
    EXPECT_EQ(DrawHomePageNumber(4242), DrawHomePageNumber(4242));  // seeded, so repeatable
}

TEST_F(Environment, LibreOfficeFoundOnThePathCountsAsInstalled) {
    const QString fake = WriteProgramFile("bin/soffice", "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", (programFolder() + "/bin").toUtf8());
    const QString found = FindSofficeProgram();
    const bool installed = EnsurePowerPointInstalled(*dialogs, found);
    qputenv("PATH", oldPath);
    EXPECT_EQ(found, fake);
    EXPECT_TRUE(installed);
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(Environment, MissingLibreOfficeIsToldUnderTheApplicationTitle) {
    EXPECT_FALSE(EnsurePowerPointInstalled(*dialogs, QString()));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].title, "Orvellis");
    EXPECT_EQ(dialogs->shown[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(dialogs->shown[0].icon, MessageIcon::None);
}

TEST_F(Environment, PointerPicturesKeepACursorFilesHotSpot) {
    const QCursor hand = LoadPointerPicture(CopyResource("HAND-M.CUR"));
    EXPECT_EQ(hand.hotSpot(), QPoint(12, 1));
    EXPECT_EQ(hand.pixmap().size(), QSize(32, 32));

    const QCursor drag = LoadPointerPicture(CopyResource("drag.ico"));
    EXPECT_EQ(drag.pixmap().size(), QSize(32, 32));
    EXPECT_EQ(drag.hotSpot(), QPoint(16, 16));  // an icon has none: the centre

    const QString broken = WriteProgramFile("broken.ico", QByteArray("\0\0\1\0\1\0 junk", 12));
    for (const QString& path : {broken, programFolder() + "/missing.ico"}) {
        try {
            LoadPointerPicture(path);
            ADD_FAILURE() << "loaded " << path.toStdString();
        } catch (const PlatformError&) {
        }
    }
}

}  // namespace
}  // namespace orvellis::testing
