// The settings every LibreOffice of ours starts with, merged into the
// profile's own settings file.

#include "rendering/libreoffice_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace orvellis {
namespace {

QByteArray Item(const char* path, const char* name, const char* value) {
    return QByteArray("<item oor:path=\"") + path + "\"><prop oor:name=\"" + name + "\" oor:op=\"fuse\"><value>" +
           value + "</value></prop></item>";
}

TEST(LibreOfficeSettingsTest, OursAreSetWhateverTheFileSaidAndTheRestIsKept) {
    const QByteArray theirs = Item("/org.openoffice.Office.Common/Misc", "UseSystemFileDialog", "false");
    const QByteArray existing =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\">\n" +
        Item("/org.openoffice.Office.Common/Misc", "UseLocking", "true") + "\n" + theirs + "\n" +
        Item("/org.openoffice.Office.Common/Security/Scripting", "BlockUntrustedRefererLinks", "false") + "\n" +
        Item("/org.openoffice.Office.Common/Security/Scripting", "MacroSecurityLevel", "0") + "\n</oor:items>\n";
    for (const QByteArray& before : {existing, QByteArray(), QByteArray("garbage")}) {
        const QByteArray merged = MergedProfileSettings(before);
        EXPECT_TRUE(merged.startsWith("<?xml")) << merged.toStdString();
        EXPECT_TRUE(merged.endsWith("</oor:items>\n")) << merged.toStdString();
        for (const QByteArray& ours :
             {Item("/org.openoffice.Office.Common/Misc", "UseLocking", "false"),
              Item("/org.openoffice.Office.Common/Security/Scripting", "BlockUntrustedRefererLinks", "true"),
              Item("/org.openoffice.Office.Common/Security/Scripting", "DisableMacrosExecution", "true"),
              Item("/org.openoffice.Office.Common/Security/Scripting", "MacroSecurityLevel", "3")})
            EXPECT_EQ(merged.count(ours), 1) << merged.toStdString();
        EXPECT_EQ(merged.count("UseLocking"), 1);
        EXPECT_EQ(merged.count(theirs), before == existing ? 1 : 0);
        // Merging again changes nothing.
        EXPECT_EQ(MergedProfileSettings(merged), merged);
    }
    // Links followed: only that one setting differs.
    EXPECT_EQ(
        MergedProfileSettings(existing, true)
            .count(Item("/org.openoffice.Office.Common/Security/Scripting", "BlockUntrustedRefererLinks", "false")),
        1);

    QTemporaryDir profile;
    WriteProfileSettings(profile.path());
    QFile file(profile.path() + "/user/registrymodifications.xcu");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), MergedProfileSettings({}));
}

// The version the profile was last used with is written by us: LibreOffice
// writes it only when it shuts down cleanly, and each start without it does
// a first start's work again.
TEST(LibreOfficeSettingsTest, TheInstalledVersionIsRecordedAsTheProfilesLast) {
    const QByteArray ours = Item("/org.openoffice.Setup/Product", "ooSetupLastVersion", "7.4");
    const QByteArray older =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\">\n" +
        Item("/org.openoffice.Setup/Product", "ooSetupLastVersion", "7.3") + "\n</oor:items>\n";
    for (const QByteArray& before : {QByteArray(), older}) {
        const QByteArray merged = MergedProfileSettings(before, false, "7.4");
        EXPECT_EQ(merged.count(ours), 1) << merged.toStdString();
        EXPECT_EQ(merged.count("ooSetupLastVersion"), 1) << merged.toStdString();
        EXPECT_EQ(MergedProfileSettings(merged, false, "7.4"), merged);
    }
    // Unknown: whatever the file says stays.
    EXPECT_EQ(MergedProfileSettings(older).count("<value>7.3</value>"), 1);

    // Read from the installation's own configuration: the schema's empty
    // value is passed over; a value that is not a version is none.
    QTemporaryDir install;
    QDir(install.path()).mkpath("program");
    QDir(install.path()).mkpath("share/registry");
    const QString xcd = install.path() + "/share/registry/main.xcd";
    const auto write = [&](const QByteArray& content) {
        QFile f(xcd);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };
    const QByteArray schema =
        "<group oor:name=\"Product\"><prop oor:name=\"ooSetupVersion\" oor:type=\"xs:string\"><value/></prop></group>";
    write(schema +
          "<node oor:name=\"Product\"><prop oor:name=\"ooSetupVersion\">\n  <value>7.4</value>\n</prop></node>");
    EXPECT_EQ(InstalledSetupVersion(install.path() + "/program"), "7.4");
    write(schema + "<prop oor:name=\"ooSetupVersion\"><value>7.4</value><item oor:path=\"x\"></value></prop>");
    EXPECT_EQ(InstalledSetupVersion(install.path() + "/program"), "7.4");
    write(schema + "<prop oor:name=\"ooSetupVersion\"><value>7&lt;4</value></prop>");
    EXPECT_EQ(InstalledSetupVersion(install.path() + "/program"), "");
    EXPECT_EQ(InstalledSetupVersion(install.path() + "/nowhere/program"), "");
}

}  // namespace
}  // namespace orvellis
