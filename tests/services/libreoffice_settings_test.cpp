// The settings every LibreOffice of ours starts with, merged into the
// profile's own settings file.

#include "rendering/libreoffice_settings.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orvellis
