// Which of a presentation's links its movie follows.

#include "conversion/movie_links.h"
#include "rendering/slide_links.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace orvellis {
namespace {

SlideLink Address(int slide, const char* address) {
    return {slide, 0.1, 0.1, 0.2, 0.2, SlideLink::Kind::Address, QString::fromUtf8(address), 0};
}
SlideLink Jump(int slide, SlideLink::Kind kind, int target = 0) {
    return {slide, 0.3, 0.3, 0.4, 0.4, kind, {}, target};
}

TEST(MovieLinks, WebMailAndSlideLinksAreFollowedAnythingElseIsSaid) {
    QTemporaryDir dir;
    const std::vector<SlideLink> drawn{
        Address(1, "https://example.org/talk"),
        Address(1, "mailto:someone@example.org"),
        Address(1, "HTTP://EXAMPLE.ORG/"),
        Address(1, "file:///etc/passwd"),
        Address(2, "../../etc/passwd"),
        Address(2, "javascript:alert(1)"),
        Address(2, "smb://server/share"),
        Address(3, "file:///etc/passwd"),  // said once
        Jump(2, SlideLink::Kind::Slide, 3),
        Jump(2, SlideLink::Kind::Slide, 9),  // past the movie's end
        Jump(3, SlideLink::Kind::NextSlide),
        Jump(5, SlideLink::Kind::LastSlide),  // on a slide the movie does not have
    };
    QFile file(dir.path() + "/" + kSlideLinksFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SlideLinksText(drawn));
    file.close();

    const MovieLinks links = PrepareMovieLinks(dir.path(), 3);
    EXPECT_EQ(links.refused,
              (QStringList{"file:///etc/passwd", "../../etc/passwd", "javascript:alert(1)", "smb://server/share"}));
    ASSERT_FALSE(links.encoderFile.isEmpty());
    QFile written(links.encoderFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const auto kept = SlideLinksFromText(written.readAll());
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, (std::vector<SlideLink>{drawn[0], drawn[1], drawn[2], drawn[8], drawn[10]}));
    EXPECT_EQ(RefusedLinksNotice("/in/talk.pptx", links.refused),
              "In the movie of /in/talk.pptx, links to anything but web and mail addresses do nothing: "
              "file:///etc/passwd, ../../etc/passwd, javascript:alert(1), smb://server/share.");
}

TEST(MovieLinks, ADrawingWithoutLinksOrWithAnUnreadableListHasNone) {
    QTemporaryDir dir;
    EXPECT_TRUE(PrepareMovieLinks(dir.path(), 3).encoderFile.isEmpty());
    QFile file(dir.path() + "/" + kSlideLinksFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1\tnot\ta\tlist\n");
    file.close();
    const MovieLinks links = PrepareMovieLinks(dir.path(), 3);
    EXPECT_TRUE(links.encoderFile.isEmpty());
    EXPECT_TRUE(links.refused.isEmpty());
    EXPECT_TRUE(RefusedLinksNotice("x", {}).isEmpty());
}

}  // namespace
}  // namespace orvellis
