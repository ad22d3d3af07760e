// One presentation through the conversion core alone, as a front end of its
// own would drive it: no window, no list, no bar. Only the renderer is a
// stand-in; the encoder is the real one.

#include "conversion/convert_presentation.h"
#include "platform/error.h"
#include "support/environment.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace orvellis {
namespace {

class HeardObserver : public PresentationObserver {
public:
    void StepFailed(const QString& description, const QString& location, int label) override {
        failed << QStringLiteral("%1 %2").arg(label).arg(description);
        EXPECT_EQ(location, kConversionRunLocation);
    }
    void Notice(const QString& text) override { notices << text; }
    void Waiting(int counter) override { waited << counter; }

    QStringList failed, notices;
    QList<int> waited;
};

class ConvertPresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath("tmp");
        services_.renderer.opener = [this](const QString& path,
                                           const QString&) -> std::unique_ptr<PresentationApplication> {
            if (path.contains("broken")) throw PlatformError(kErrPresentationFailed, "cannot open " + path);
            return testing::ImagesPresentation(slides_);
        };
    }
    QString Source(const QString& name) {
        const QString path = dir_.path() + '/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
    EntryOutcome Convert(const QString& source, const QString& delay, MovieChoices movie = {}) {
        const PresentationJob job{source, dir_.path() + "/movie.swf", SlideDelay::Parse(delay), 0, movie, {}};
        return ConvertPresentation(job, {services_.renderer, services_.pump, services_.programFolder}, observer_);
    }
    QStringList Leftovers() const {
        return QDir(dir_.path() + "/tmp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir_;
    testing::ScopedEnv temp_{"TEMP", dir_.path() + "/tmp"};
    testing::TestServices services_;
    HeardObserver observer_;
    int slides_ = 3;
};

TEST_F(ConvertPresentationTest, AMovieWithNothingButTheJob) {
    const EntryOutcome outcome = Convert(Source("talk.pptx"), "0.5", MovieChoices{true, false, false, {}, {}});
    EXPECT_TRUE(outcome.movieWritten);
    EXPECT_EQ(outcome.slideCount, 3);
    EXPECT_TRUE(outcome.errors.isEmpty()) << outcome.errors.join('\n').toStdString();
    EXPECT_TRUE(observer_.failed.isEmpty());
    EXPECT_EQ(outcome.moviePath, dir_.path() + "/movie.swf");
    QFile movie(outcome.moviePath);
    ASSERT_TRUE(movie.open(QIODevice::ReadOnly));
    const QByteArray signature = movie.read(3);
    EXPECT_TRUE(signature == "FWS" || signature == "CWS") << signature.toStdString();
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(' ').toStdString();
}

TEST_F(ConvertPresentationTest, AFailedPresentationIsToldOnceWithItsCauseAndNothingIsLeft) {
    // Whatever step fails first, the steps that need it are not tried: one
    // report per presentation, the first cause.
    struct Case {
        const char* name;
        int slides;
        bool encoderMissing;
        int label;
        const char* cause;
    };
    const Case cases[] = {
        {"broken.pptx", 3, false, 130, "cannot open"},
        {"empty.pptx", 0, false, 168, "has no slides"},
        {"talk.pptx", 3, true, 168, "jpeg2swf"},
    };
    QTemporaryDir noEncoder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        observer_.failed.clear();
        slides_ = c.slides;
        const QString programFolder = services_.programFolder;
        if (c.encoderMissing) services_.programFolder = noEncoder.path();
        const EntryOutcome outcome = Convert(Source(c.name), "5");
        services_.programFolder = programFolder;
        EXPECT_FALSE(outcome.movieWritten);
        ASSERT_EQ(observer_.failed.size(), 1) << observer_.failed.join('\n').toStdString();
        EXPECT_EQ(observer_.failed[0].section(' ', 0, 0).toInt(), c.label);
        EXPECT_TRUE(observer_.failed[0].contains(c.cause)) << observer_.failed[0].toStdString();
        EXPECT_EQ(outcome.errors.size(), 1);
        EXPECT_FALSE(QFile::exists(dir_.path() + "/movie.swf"));
        EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(' ').toStdString();
    }
}

}  // namespace
}  // namespace orvellis
