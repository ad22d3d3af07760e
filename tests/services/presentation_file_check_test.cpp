// The one look both renderers take at a presentation before LibreOffice is
// troubled with it: what is wrong, in whose words, with which number.

#include "platform/error.h"
#include "platform/filesystem.h"
#include "rendering/presentation.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvellis {
namespace {

TEST(PresentationFileCheck, EachProblemItsKindWordsAndNumber) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    const auto write = [](const QByteArray& path, const QByteArray& bytes) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        const bool ok = fd >= 0 && ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
        if (fd >= 0) ::close(fd);
        return ok;
    };
    ASSERT_TRUE(write(root + "/deck.pptx", "PK something"));
    ASSERT_TRUE(write(root + "/caf\xe9.odp", "PK something"));
    ASSERT_TRUE(write(root + "/empty.pptx", ""));
    ASSERT_EQ(::mkfifo((root + "/pipe.pptx").constData(), 0600), 0);  // must not be waited on
    ASSERT_EQ(::mkdir((root + "/folder.pptx").constData(), 0700), 0);

    const struct {
        const char* name;
        std::optional<PresentationFileProblem> problem;
        const char* says;
        int number;
    } cases[] = {
        {"deck.pptx", std::nullopt, "", 0},
        {"caf\xe9.odp", std::nullopt, "", 0},
        {"missing.pptx", PresentationFileProblem::kMissing, "could not be found", kErrFileNotFound},
        {"empty.pptx", PresentationFileProblem::kEmpty, "has no slides", kErrPresentationFailed},
        {"pipe.pptx", PresentationFileProblem::kNotAFile, "it is not a file", kErrPresentationFailed},
        {"folder.pptx", PresentationFileProblem::kNotAFile, "it is not a file", kErrPresentationFailed},
    };
    for (const auto& c : cases) {
        const QByteArray path = root + "/" + c.name;
        const QString shown = PathFromNative(path);
        const auto check = CheckPresentationFile(path, shown);
        ASSERT_EQ(check.has_value(), c.problem.has_value()) << c.name;
        if (!check) continue;
        EXPECT_EQ(check->problem, *c.problem) << c.name;
        EXPECT_TRUE(check->text.contains(shown)) << check->text.toStdString();
        EXPECT_TRUE(check->text.contains(c.says)) << check->text.toStdString();
        EXPECT_EQ(ErrorNumberOf(check->problem), c.number) << c.name;
    }

    // One that may not be read; root reads everything, so only as another user.
    ASSERT_TRUE(write(root + "/locked.pptx", "PK something"));
    ASSERT_EQ(::chmod((root + "/locked.pptx").constData(), 0), 0);
    if (::geteuid() != 0) {
        const auto locked = CheckPresentationFile(root + "/locked.pptx", "locked.pptx");
        ASSERT_TRUE(locked.has_value());
        EXPECT_EQ(locked->problem, PresentationFileProblem::kUnreadable);
        EXPECT_EQ(locked->text, "\"locked.pptx\" may not be read.");
        EXPECT_EQ(ErrorNumberOf(locked->problem), kErrPermissionDenied);
    }
}

}  // namespace
}  // namespace orvellis
