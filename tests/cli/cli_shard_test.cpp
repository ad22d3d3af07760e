// --shard K/N: parts of one batch, run anywhere into one folder, make the
// movies one run over the whole batch makes, under the same names.

#include "cli_fixture.h"
#include "slurm_cluster.h"

#include <QDirIterator>
#include <QMap>

namespace {

class CliShardTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        // Stems that clash three ways, across folders and extensions.
        for (const auto& [name, pages] : std::initializer_list<std::pair<const char*, int>>{{"in/a.pptx", 1},
                                                                                            {"in/a.odp", 2},
                                                                                            {"in/deep/a.ppt", 3},
                                                                                            {"in/b.pptx", 2},
                                                                                            {"in/c.pptx", 1},
                                                                                            {"in/talk.pptx", 3},
                                                                                            {"in/more/talk.pptx", 2},
                                                                                            {"in/more/d.odp", 1}})
            Make(name, "pages " + QByteArray::number(pages) + "\n");
        QDir(R(".")).mkpath("whole");
        QDir(R(".")).mkpath("parts");
    }
    QStringList Batch(const QString& out) const { return {"-d", "1", "-e", "*", "-o", R(out), R("in")}; }
    // Every movie of a folder, by name, with its bytes.
    static QMap<QString, QByteArray> Movies(const QString& folder) {
        QMap<QString, QByteArray> movies;
        for (const QString& name : QDir(folder).entryList({"*.swf"}, QDir::Files)) {
            QFile f(folder + '/' + name);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            movies[name] = f.readAll();
        }
        return movies;
    }
};

TEST_F(CliShardTest, PartsListTheWholeBatchOnceUnderTheWholeBatchsNames) {
    const CliRun whole = Convert(Batch("whole") << "--list", 60000, true);
    ASSERT_EQ(whole.status, 0) << whole.err.toStdString();
    const QStringList wholeLines = whole.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(wholeLines.size(), 8);
    for (const char* clash : {"a.swf", "a (2).swf", "a (3).swf", "talk (2).swf"})
        EXPECT_TRUE(whole.out.contains(QString("/whole/") + clash)) << clash << "\n" << whole.out.toStdString();
    for (const int parts : {3, 11}) {
        QStringList together;
        for (int k = 1; k <= parts; ++k) {
            const CliRun part = Convert(Batch("whole") << "--list"
                                                       << "--shard" << QString("%1/%2").arg(k).arg(parts),
                                        60000, true);
            ASSERT_EQ(part.status, 0) << part.err.toStdString();
            const QStringList lines = part.out.split('\n', Qt::SkipEmptyParts);
            // As even as the files allow.
            EXPECT_LE(lines.size(), (8 + parts - 1) / parts) << k << "/" << parts;
            together += lines;
        }
        together.sort();
        QStringList expected = wholeLines;
        expected.sort();
        EXPECT_EQ(together, expected) << parts << " parts";
    }
    for (const char* bad : {"0/3", "4/3", "3", "1/2/3"}) {
        const CliRun r = Convert(Batch("whole") << "--shard" << bad, 60000, true);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_TRUE(r.err.contains("--shard needs K/N")) << bad << r.err.toStdString();
    }
}

// The README's example: GNU parallel runs the parts side by side into one
// folder, and the folder ends up as one run over the whole batch leaves it.
TEST_F(CliShardTest, GnuParallelPartsIntoOneFolderMakeTheWholeRunsMovies) {
    const CliRun whole = Convert(Batch("whole"), 120000, true);
    ASSERT_EQ(whole.status, 0) << whole.err.toStdString();

    QProcess parallel;
    parallel.setProcessEnvironment(Environment(true));
    parallel.setWorkingDirectory(R("."));
    // -q: each argument reaches the program as it is, "*" included (parallel
    // otherwise hands the line to a shell).
    parallel.start("parallel",
                   QStringList{"--will-cite", "-q", "--halt", "never", "-j", "2",
                               QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-convert"), "--shard", "{}/4"} +
                       Batch("parts") + QStringList{":::", "1", "2", "3", "4"});
    ASSERT_TRUE(parallel.waitForFinished(180000));
    EXPECT_EQ(parallel.exitCode(), 0) << parallel.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(parallel.readAllStandardOutput());
    EXPECT_EQ(out.count(" ok "), 8) << out.toStdString();

    const QMap<QString, QByteArray> fromWhole = Movies(R("whole")), fromParts = Movies(R("parts"));
    EXPECT_EQ(fromParts.keys(), fromWhole.keys());
    for (const QString& name : fromWhole.keys()) EXPECT_TRUE(fromParts[name] == fromWhole[name]) << name.toStdString();
}

// The README's Slurm array, the script as the README quotes it, on a
// one-node cluster of the test's own: each task one part, two at a time,
// and the folder ends up as one run over the whole batch leaves it.
TEST_F(CliShardTest, SlurmArrayPartsIntoOneFolderMakeTheWholeRunsMovies) {
    const QString script = QStringLiteral(ORVELLIS_SOURCE_DIR "/scripts/slurm-array.sh");
    QFile scriptFile(script), readme(QStringLiteral(ORVELLIS_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(scriptFile.open(QIODevice::ReadOnly) && readme.open(QIODevice::ReadOnly));
    const QByteArray scriptText = scriptFile.readAll();
    EXPECT_TRUE(readme.readAll().contains("```sh\n" + scriptText + "```\n")) << "the README quotes another script";
    const int parts = QRegularExpression(QStringLiteral(R"(#SBATCH --array=1-(\d+))"))
                          .match(QString::fromUtf8(scriptText))
                          .captured(1)
                          .toInt();
    ASSERT_GT(parts, 1) << scriptText.toStdString();

    const QStringList missing = SlurmCluster::MissingPrograms();
    if (!missing.isEmpty())
        GTEST_SKIP() << "no " << missing.join(", ").toStdString() << " here (Debian: munge, slurm-wlm)";

    // The script's options, and --update, as every part has them.
    const CliRun whole = Convert({"--update", "-d", "5", "-e", "*", "-o", R("whole"), R("in")}, 120000, true);
    ASSERT_EQ(whole.status, 0) << whole.err.toStdString();

    // The script finds orvellis-convert on PATH, as installed; the
    // stand-in soffice stays first.
    QProcessEnvironment environment = Environment(true);
    environment.insert("PATH", QStringLiteral(ORVELLIS_TEST_DIR "/fake-soffice:" ORVELLIS_PROGRAM_DIR ":") +
                                   QProcessEnvironment::systemEnvironment().value("PATH"));
    SlurmCluster cluster(R("slurm"), environment);
    QString why;
    ASSERT_TRUE(cluster.Start(&why)) << why.toStdString() << "\n" << cluster.Logs().toStdString();

    const SlurmRun submitted = cluster.Client("sbatch", {script, R("in"), R("parts")}, cluster.Path("jobs"));
    ASSERT_EQ(submitted.status, 0) << submitted.err.toStdString();
    const QString id =
        QRegularExpression(QStringLiteral(R"(Submitted batch job (\d+))")).match(submitted.out).captured(1);
    ASSERT_FALSE(id.isEmpty()) << submitted.out.toStdString();
    const QStringList tasks = cluster.WaitForArray(id, 180000);

    // What every task said, in task order (slurm-JOB_TASK.out).
    QString said;
    for (int k = 1; k <= parts; ++k) {
        QFile out(cluster.Path(QStringLiteral("jobs/slurm-%1_%2.out").arg(id).arg(k)));
        if (out.open(QIODevice::ReadOnly)) said += QString::fromUtf8(out.readAll());
    }
    QStringList succeeded;
    for (int k = 1; k <= parts; ++k) succeeded << QStringLiteral("%1 COMPLETED 0:0").arg(k);
    EXPECT_EQ(tasks.join('\n').toStdString(), succeeded.join('\n').toStdString())
        << said.toStdString() << cluster.Logs().toStdString();
    EXPECT_EQ(said.count(" ok "), 8) << said.toStdString();

    const QMap<QString, QByteArray> fromWhole = Movies(R("whole")), fromParts = Movies(R("parts"));
    EXPECT_EQ(QStringList(fromParts.keys()).join(", ").toStdString(),
              QStringList(fromWhole.keys()).join(", ").toStdString());
    for (const QString& name : fromWhole.keys()) EXPECT_TRUE(fromParts[name] == fromWhole[name]) << name.toStdString();

    // Nothing of the cluster is left running.
    cluster.Stop();
    EXPECT_EQ(orvellis::testing::ProcessesMentioning(R("slurm")).join('\n').toStdString(), "");
}

}  // namespace
