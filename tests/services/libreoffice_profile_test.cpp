#include "rendering/libreoffice_profile.h"
#include "platform/filesystem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace orvellis {
namespace {

TEST(LibreOfficeProfileTest, KeptProfilesAreLockedAndTheNinthUserGetsATemporaryOne) {
    QTemporaryDir cache;
    QTemporaryDir temp;
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    const QByteArray savedTemp = qgetenv("TEMP");
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    qputenv("TEMP", temp.path().toUtf8());
    const QString kept = cache.path() + "/orvellis/libreoffice-profile";

    QString temporaryFolder;
    {
        std::vector<std::unique_ptr<LibreOfficeProfile>> held;
        held.push_back(LibreOfficeProfile::Lease());
        EXPECT_EQ(held[0]->folder(), kept);
        EXPECT_FALSE(held[0]->temporary());
        // Copies working side by side each get a kept profile of their own.
        for (int slot = 2; slot <= 8; ++slot) {
            held.push_back(LibreOfficeProfile::Lease());
            EXPECT_EQ(held.back()->folder(), kept + "-" + QString::number(slot));
            EXPECT_FALSE(held.back()->temporary());
        }
        auto ninth = LibreOfficeProfile::Lease();
        EXPECT_TRUE(ninth->temporary());
        temporaryFolder = ninth->folder();
        EXPECT_TRUE(temporaryFolder.startsWith(temp.path() + "/"));
        EXPECT_TRUE(QDir(temporaryFolder).exists());
    }
    EXPECT_FALSE(QDir(temporaryFolder).exists());
    // Released: the next opening gets the first kept profile again.
    EXPECT_EQ(LibreOfficeProfile::Lease()->folder(), kept);

    if (savedCache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", savedCache);
    if (savedTemp.isNull())
        qunsetenv("TEMP");
    else
        qputenv("TEMP", savedTemp);
}

}  // namespace
}  // namespace orvellis
