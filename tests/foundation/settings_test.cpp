#include "platform/settings.h"
#include "common/settings_store.h"
#include "platform/error.h"
#include "support/environment.h"
#include "support/memory_settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace orvellis {
namespace {

const QString kProbe = QStringLiteral(ORVELLIS_TEST_DIR "/settings_probe");

// Each test gets an empty settings file of its own, in a temporary folder,
// and reads and writes the program's section of it.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString FilePath() const { return dir_.path() + "/Kestrelon.ini"; }
    QByteArray FileText() const {
        QFile f(FilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The settings_probe program on the same file.
    QString Probe(const QStringList& args) {
        QProcess p;
        p.start(kProbe, QStringList{FilePath()} + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QString Get(const QString& key, const QString& fallback = QString()) const {
        return QString::fromUtf8(file_.Read(kSettingsSection, key).value_or(fallback.toUtf8()));
    }
    void Save(const QString& key, const QString& value) { file_.Write(kSettingsSection, key, value.toUtf8()); }
    QByteArray GetBytes(const QString& key) const { return file_.Read(kSettingsSection, key).value_or(QByteArray()); }
    void SaveBytes(const QString& key, const QByteArray& value) { file_.Write(kSettingsSection, key, value); }

    QTemporaryDir dir_;
    IniSettingsFile file_{FilePath()};
};

TEST_F(SettingsTest, AbsentGivesTheDefaultButEmptyIsAValue) {
    EXPECT_EQ(Get("Delay", "5"), "5");
    EXPECT_EQ(Get("Delay"), "");
    Save("Delay", "");
    EXPECT_EQ(Get("Delay", "5"), "");
    Save("Delay", "abc");
    EXPECT_EQ(Get("Delay", "5"), "abc");
    Save("Delay", "2.5");
    EXPECT_EQ(Get("Delay", "5"), "2.5");
}

TEST_F(SettingsTest, StoredInTheReadableIniFileAtOnce) {
    Save("Delay", "5");
    Save("Option1", BooleanText(true));
    Save("Text2", "/home/ann/Desktop/");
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
        QByteArray("\xFF\xFE\x80"),                    // not UTF-8
        QByteArray(" leading and trailing "),
    };
    int n = 0;
    for (const QByteArray& v : values) {
        const QString key = "K" + QString::number(n++);
        SaveBytes(key, v);
        EXPECT_EQ(GetBytes(key), v) << key.toStdString();
        // And as another process reads it.
        EXPECT_EQ(Probe({"read", key}), QString::fromLatin1(v.toHex())) << key.toStdString();
    }
}

TEST_F(SettingsTest, OneProcessWritesAnotherReads) {
    Probe({"write", "Extension", QByteArray("pptx").toHex()});
    EXPECT_EQ(Get("Extension", "ppt"), "pptx");
    Save("Extension", "odp");
    EXPECT_EQ(Probe({"read", "Extension"}), QString::fromLatin1(QByteArray("odp").toHex()));
    EXPECT_EQ(Probe({"read", "LastFolder"}), "absent");
}

TEST_F(SettingsTest, TwoCopiesWritingAtOnceLoseNothing) {
    QProcess a, b;
    a.start(kProbe, {FilePath(), "hammer", "A", "60"});
    b.start(kProbe, {FilePath(), "hammer", "B", "60"});
    for (int i = 0; i < 60; ++i) Save("C" + QString::number(i), QString::number(i));
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(Get("A" + QString::number(i)), QString::number(i * 7));
        EXPECT_EQ(Get("B" + QString::number(i)), QString::number(i * 7));
        EXPECT_EQ(Get("C" + QString::number(i)), QString::number(i));
    }
}

TEST_F(SettingsTest, HandBrokenFileIsReadAsFarAsPossible) {
    QFile f(FilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "garbage line without equals\n"
        "[Orvellis\n"
        "\x01\x02\xff\n"
        "[Orvellis]\n"
        "Delay=7\n"
        "=no key\n"
        "Text2=/tmp/out/\n"
        "Option1=@ByteArray(unterminated\n"
        "Extension=a, b\n");
    f.close();
    EXPECT_EQ(Get("Delay", "5"), "7");
    EXPECT_EQ(Get("Text2"), "/tmp/out/");
    EXPECT_EQ(Get("Extension"), "a, b");
    (void)Get("Option1", "1");  // whatever it reads, it must not crash
    // The program can still write its settings afterwards.
    Save("Delay", "3");
    EXPECT_EQ(Get("Delay", "5"), "3");
}

TEST_F(SettingsTest, FirstWriteMakesTheFolders) {
    IniSettingsFile fresh(dir_.path() + "/new/config/Kestrelon.ini");
    EXPECT_EQ(fresh.Read(kSettingsSection, "Delay"), std::nullopt);
    fresh.Write(kSettingsSection, "Delay", "4");
    EXPECT_TRUE(QFileInfo::exists(dir_.path() + "/new/config/Kestrelon.ini"));
    EXPECT_EQ(fresh.Read(kSettingsSection, "Delay"), QByteArray("4"));
}

TEST_F(SettingsTest, UnwritableFolderThrowsAndKeepsWhatWasThere) {
    Save("Delay", "5");
    testing::UnwritableFolder readOnly(dir_.path());
    ASSERT_TRUE(readOnly.Holds());
    EXPECT_THROW(Save("Delay", "6"), PlatformError);
    // The file as another process reads it (this one's QSettings keeps the
    // value it could not write in its own cache).
    EXPECT_EQ(Probe({"read", "Delay"}), QString::fromLatin1(QByteArray("5").toHex()));
    EXPECT_TRUE(FileText().contains("Delay=5\n")) << FileText().toStdString();
}

// Where the file is: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config. Asked of a child process started with each environment.
TEST_F(SettingsTest, FileIsInTheXdgConfigFolderElseInDotConfig) {
    const QString home = dir_.path() + "/home";
    const struct {
        const char* config;  // nullptr: unset
        QString expected;
    } cases[] = {
        {nullptr, home + "/.config/Kestrelon.ini"},
        {"", home + "/.config/Kestrelon.ini"},
        {"relative/config", home + "/.config/Kestrelon.ini"},
        {"/elsewhere/config", "/elsewhere/config/Kestrelon.ini"},
    };
    for (const auto& c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        if (c.config)
            env.insert("XDG_CONFIG_HOME", c.config);
        else
            env.remove("XDG_CONFIG_HOME");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(kProbe, {"where"});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), c.expected)
            << (c.config ? c.config : "(unset)");
    }
}

// The program's side of a store that cannot be written: the values stay in
// memory for the run and the user is told once, whatever is written after.
TEST(SettingsStore, FailedWritesAreKeptInMemoryAndToldOnce) {
    testing::MemorySettingsFile file;
    file.Set("Delay", "5");
    QStringList notices;
    SettingsStore store(file, [&](const QString& text) { notices << text; });
    EXPECT_EQ(store.Get("Delay"), "5");
    EXPECT_EQ(store.Get("Text2", "none"), "none");
    store.Save("Delay", "7");
    EXPECT_EQ(file.Get("Delay"), "7");
    EXPECT_TRUE(store.AllKept());
    EXPECT_TRUE(notices.isEmpty());

    file.failWrites = true;
    store.Save("Delay", "8");
    store.SaveBytes("Snapshot", "\xff\x01");
    store.Save("Text2", "/out/");
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains("cannot be saved")) << notices[0].toStdString();
    EXPECT_FALSE(store.AllKept());
    EXPECT_EQ(store.Get("Delay"), "8");
    EXPECT_EQ(store.GetBytes("Snapshot"), QByteArray("\xff\x01"));
    EXPECT_EQ(store.Get("Text2", "none"), "/out/");
    EXPECT_EQ(file.Get("Delay"), "7");
    EXPECT_EQ(file.GetBytes("Snapshot", "absent"), "absent");

    // Writes that work again reach the store; no second notice.
    file.failWrites = false;
    store.Save("Delay", "9");
    EXPECT_EQ(file.Get("Delay"), "9");
    EXPECT_EQ(store.Get("Delay"), "9");
    EXPECT_EQ(notices.size(), 1);
}

TEST(BooleanText, ReadingRules) {
    EXPECT_EQ(BooleanText(true), "True");
    EXPECT_EQ(BooleanText(false), "False");
    struct {
        const char* text;
        bool value;
    } cases[] = {
        {"True", true}, {"true", true}, {"TRUE", true}, {"False", false}, {"false", false},
        {"1", true},    {"0", false},   {"-1", true},   {"2.5", true},    {"0.0", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ToBoolean(c.text), c.value) << c.text;
    for (const char* bad : {"maybe", "", "yes", "Truee"}) EXPECT_THROW(ToBoolean(bad), PlatformError) << bad;
}

}  // namespace
}  // namespace orvellis
