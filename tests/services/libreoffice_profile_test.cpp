#include "platform/filesystem.h"
#include "platform/presentation_libreoffice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace orvellis {
namespace {

TEST(LibreOfficeProfileTest, KeptProfileIsLockedSoASecondUserGetsATemporaryOne) {
    QTemporaryDir cache;
    QTemporaryDir temp;
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    const QByteArray savedTemp = qgetenv("TEMP");
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    qputenv("TEMP", temp.path().toUtf8());
    const QString kept = cache.path() + "/orvellis/libreoffice-profile";

    QString temporaryFolder;
    {
        auto first = LibreOfficeProfile::Lease();
        EXPECT_EQ(first->folder(), kept);
        EXPECT_FALSE(first->temporary());
        auto second = LibreOfficeProfile::Lease();
        EXPECT_TRUE(second->temporary());
        temporaryFolder = second->folder();
        EXPECT_TRUE(temporaryFolder.startsWith(temp.path() + "/"));
        EXPECT_TRUE(QDir(temporaryFolder).exists());
    }
    EXPECT_FALSE(QDir(temporaryFolder).exists());
    // Released: the next opening gets the kept profile again.
    EXPECT_EQ(LibreOfficeProfile::Lease()->folder(), kept);

    if (savedCache.isNull()) qunsetenv("XDG_CACHE_HOME");
    else qputenv("XDG_CACHE_HOME", savedCache);
    if (savedTemp.isNull()) qunsetenv("TEMP");
    else qputenv("TEMP", savedTemp);
}

}  // namespace
}  // namespace orvellis
