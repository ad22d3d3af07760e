#include "platform/settings.h"
#include "platform/error.h"
#include "support/environment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace orvellis {
namespace {

// Each test gets an empty store of its own.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString FilePath() const { return dir_.path() + "/Kestrelon.ini"; }
    QByteArray FileText() const {
        QFile f(FilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString Probe(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(ORVELLIS_TEST_DIR "/settings_probe"), args);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir dir_;
    testing::ScopedEnv env_{"XDG_CONFIG_HOME", dir_.path()};
};

TEST_F(SettingsTest, AbsentGivesTheDefaultButEmptyIsAValue) {
    EXPECT_EQ(GetAppSetting("Delay", "5"), "5");
    EXPECT_EQ(GetAppSetting("Delay"), "");
    SaveAppSetting("Delay", "");
    EXPECT_EQ(GetAppSetting("Delay", "5"), "");
    SaveAppSetting("Delay", "abc");
    EXPECT_EQ(GetAppSetting("Delay", "5"), "abc");
    SaveAppSetting("Delay", "2.5");
    EXPECT_EQ(GetAppSetting("Delay", "5"), "2.5");
}

TEST_F(SettingsTest, StoredInTheReadableIniFileAtOnce) {
    SaveAppSetting("Delay", "5");
    SaveAppSetting("Option1", BooleanText(true));
    SaveAppSetting("Text2", "/home/ann/Desktop/");
    const QByteArray text = FileText();  // on disk without any further call
    EXPECT_TRUE(text.contains("[Orvellis]")) << text.toStdString();
    EXPECT_TRUE(text.contains("Delay=5\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Option1=True\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Text2=/home/ann/Desktop/\n")) << text.toStdString();
}

TEST_F(SettingsTest, EveryByteRoundTrips) {
    QByteArray all;
    for (int b = 1; b <= 255; ++b) all.append(static_cast<char>(b));
    const QList<QByteArray> values = {
        all,
        QByteArray("a,b, c"),
        QByteArray("@ByteArray(x)"),
        QByteArray("\"quoted\"; semi=colon [x] #hash"),
        QByteArray("line\r\nbreak\rcr"),
        QByteArray("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"),  // UTF-8 text
        QByteArray("\xFF\xFE\x80"),                      // not UTF-8
        QByteArray(" leading and trailing "),
    };
    int n = 0;
    for (const QByteArray& v : values) {
        const QString key = "K" + QString::number(n++);
        SaveAppSettingBytes(key, v);
        EXPECT_EQ(GetAppSettingBytes(key), v) << key.toStdString();
        // And as another process reads it.
        EXPECT_EQ(Probe({"read", key}), QString::fromLatin1(v.toHex())) << key.toStdString();
    }
}

TEST_F(SettingsTest, OneProcessWritesAnotherReads) {
    Probe({"write", "Extension", QByteArray("pptx").toHex()});
    EXPECT_EQ(GetAppSetting("Extension", "ppt"), "pptx");
    SaveAppSetting("Extension", "odp");
    EXPECT_EQ(Probe({"read", "Extension"}), QString::fromLatin1(QByteArray("odp").toHex()));
    EXPECT_EQ(Probe({"read", "LastFolder"}), "absent");
}

TEST_F(SettingsTest, TwoCopiesWritingAtOnceLoseNothing) {
    QProcess a, b;
    a.start(QStringLiteral(ORVELLIS_TEST_DIR "/settings_probe"), {"hammer", "A", "60"});
    b.start(QStringLiteral(ORVELLIS_TEST_DIR "/settings_probe"), {"hammer", "B", "60"});
    for (int i = 0; i < 60; ++i) SaveAppSetting("C" + QString::number(i), QString::number(i));
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(GetAppSetting("A" + QString::number(i)), QString::number(i * 7));
        EXPECT_EQ(GetAppSetting("B" + QString::number(i)), QString::number(i * 7));
        EXPECT_EQ(GetAppSetting("C" + QString::number(i)), QString::number(i));
    }
}

TEST_F(SettingsTest, HandBrokenFileIsReadAsFarAsPossible) {
    QFile f(FilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("garbage line without equals\n"
            "[Orvellis\n"
            "\x01\x02\xff\n"
            "[Orvellis]\n"
            "Delay=7\n"
            "=no key\n"
            "Text2=/tmp/out/\n"
            "Option1=@ByteArray(unterminated\n"
            "Extension=a, b\n");
    f.close();
    EXPECT_EQ(GetAppSetting("Delay", "5"), "7");
    EXPECT_EQ(GetAppSetting("Text2"), "/tmp/out/");
    EXPECT_EQ(GetAppSetting("Extension"), "a, b");
    (void)GetAppSetting("Option1", "1");  // whatever it reads, it must not crash
    // The program can still write its settings afterwards.
    SaveAppSetting("Delay", "3");
    EXPECT_EQ(GetAppSetting("Delay", "5"), "3");
}

TEST(BooleanText, ReadingRules) {
    EXPECT_EQ(BooleanText(true), "True");
    EXPECT_EQ(BooleanText(false), "False");
    struct { const char* text; bool value; } cases[] = {
        {"True", true}, {"true", true}, {"TRUE", true}, {"False", false}, {"false", false},
        {"1", true}, {"0", false}, {"-1", true}, {"2.5", true}, {"0.0", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ToBoolean(c.text), c.value) << c.text;
    for (const char* bad : {"maybe", "", "yes", "Truee"}) EXPECT_THROW(ToBoolean(bad), PlatformError) << bad;
}

}  // namespace
}  // namespace orvellis
