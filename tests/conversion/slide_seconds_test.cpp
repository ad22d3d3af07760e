#include "conversion/slide_seconds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvellis {
namespace {

using Times = std::vector<std::optional<double>>;

// The times handed to the encoder, and what the user is told, for the
// slides drawn from a presentation and the times it sets.
TEST(SlideSeconds, EachSlideItsOwnTimeOrTheDelay) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::optional<Times> shown;
        int slides;
        double delay;
        QStringList seconds;
        QStringList noticeHas;  // empty: no notice
    };
    const Case cases[] = {
        {"own and delay mixed", Times{2.5, std::nullopt, 0.75}, 3, 5, {"2.5", "5", "0.75"}, {}},
        {"milliseconds kept", Times{1.234, 61.5}, 2, 5, {"1.234", "61.5"}, {}},
        {"a delay that is no round number", Times{std::nullopt, 2}, 2, 1.0 / 3, {"0.3333333", "2"}, {}},
        {"no slide sets a time: the delay's rate", Times{std::nullopt, std::nullopt}, 2, 5, {}, {}},
        {"too short and too long take the nearest",
         Times{0, 900, 3, inf},
         4,
         5,
         {"0.01", "600", "3", "600"},
         {"slides 1, 2, 4 of the movie", "0.01 to 600 seconds"}},
        {"one out of range", Times{2, 0.001}, 2, 5, {"2", "0.01"}, {"(slide 2 of the movie)", "it takes"}},
        {"not readable", std::nullopt, 3, 4, {}, {"cannot be read (this format keeps no slide times)", "4 s"}},
        {"fewer times than slides drawn", Times{2, 3}, 3, 5, {}, {"for 2 shown slides, but 3 were drawn", "5 s"}},
        {"more times than slides drawn", Times{2, 3, 4}, 2, 5, {}, {"for 3 shown slides, but 2 were drawn"}},
    };
    const QString source = QStringLiteral("/d/50%2 off.pptx");
    for (const Case& c : cases) {
        const SlideSecondsPlan plan =
            PlanSlideSeconds(source, c.shown, QStringLiteral("this format keeps no slide times"), c.delay, c.slides);
        EXPECT_EQ(plan.seconds, c.seconds) << c.name;
        if (c.noticeHas.isEmpty()) {
            EXPECT_TRUE(plan.notice.isEmpty()) << c.name << ": " << plan.notice.toStdString();
            continue;
        }
        // The file is named as it is, whatever its name holds.
        EXPECT_TRUE(plan.notice.contains(source)) << c.name << ": " << plan.notice.toStdString();
        for (const QString& part : c.noticeHas)
            EXPECT_TRUE(plan.notice.contains(part)) << c.name << ": " << plan.notice.toStdString();
    }
}

TEST(SlideSeconds, TextsTheEncoderReadsWithinAMillionth) {
    for (const double seconds : {0.01, 0.0125, 0.1, 1.0 / 3, 2.5, 7.0, 59.999, 123.456789, 599.9999, 600.0}) {
        const QString text = SecondsText(seconds);
        EXPECT_FALSE(text.contains('e') || text.contains('E')) << text.toStdString();
        EXPECT_FALSE(text.contains('.') && text.endsWith('0')) << text.toStdString();
        bool ok = false;
        const double back = text.toDouble(&ok);
        ASSERT_TRUE(ok) << text.toStdString();
        EXPECT_LE(std::fabs(back - seconds), seconds * 1e-6) << text.toStdString();
    }
}

}  // namespace
}  // namespace orvellis
