#include "common/error_trap.h"
#include "platform/error.h"
#include "platform/stop_signals.h"
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvellis {
namespace {

TEST(ErrorTrap, ReportTextIsComposedExactly) {
    EXPECT_EQ(ErrorReportText("Path not found", "in Quarnet2021/08/31.Form1.PushButton2_Click ", 168),
              "Path not found\r\nin Quarnet2021/08/31.Form1.PushButton2_Click at line 168");
}

TEST(ErrorTrap, FailedStepIsReportedAndTheHandlerGoesOn) {
    testing::ScriptedDialogs dialogs;
    ErrorTrap trap("in Quarnet2021/08/31.Form1.PushButton4_Click ", ReportInBox(dialogs));
    std::vector<int> ran;
    int value = 7;
    EXPECT_TRUE(trap.Do(100, [&] { ran.push_back(100); }));
    EXPECT_FALSE(trap.Do(102, [&] {
        ran.push_back(102);
        throw PlatformError(kErrPermissionDenied, "Permission denied");
        value = 8;  // never reached: the value keeps its earlier contents
    }));
    EXPECT_TRUE(trap.Do(104, [&] { ran.push_back(104); }));
    EXPECT_EQ(ran, (std::vector<int>{100, 102, 104}));
    EXPECT_EQ(value, 7);

    ASSERT_EQ(dialogs.shown.size(), 1u);
    const auto& box = dialogs.shown[0];
    EXPECT_EQ(box.title, "Application Error");
    EXPECT_EQ(box.icon, MessageIcon::Exclamation);
    EXPECT_EQ(box.buttons, MessageButtons::Ok);
    EXPECT_EQ(box.text, "Permission denied\r\nin Quarnet2021/08/31.Form1.PushButton4_Click at line 102");
}

TEST(ErrorTrap, FailedTestRunsTheGuardedStep) {
    testing::ScriptedDialogs dialogs;
    ErrorTrap trap("in Quarnet2021/08/31.Form1.Form_Load ", ReportInBox(dialogs));
    EXPECT_TRUE(trap.Test(104, [] { return true; }));
    EXPECT_FALSE(trap.Test(104, [] { return false; }));
    EXPECT_TRUE(trap.Test(144, []() -> bool { throw PlatformError(kErrTypeMismatch, "Type mismatch"); }));
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(
        dialogs.MessageTexts()[0].endsWith("Type mismatch\r\nin Quarnet2021/08/31.Form1.Form_Load at line 144"));
}

TEST(ErrorTrap, ForeignExceptionsAreDescribedToo) {
    testing::ScriptedDialogs dialogs;
    ErrorTrap trap("in X ", ReportInBox(dialogs));
    trap.Do(1, [] {
        throw std::filesystem::filesystem_error("x", "/no/such",
                                                std::make_error_code(std::errc::no_such_file_or_directory));
    });
    trap.Do(2, [] { throw std::runtime_error("plain failure"); });
    trap.Do(3, [] { throw 42; });
    const QStringList texts = dialogs.MessageTexts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[0].startsWith("/no/such: ")) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].endsWith("at line 1"));
    EXPECT_TRUE(texts[1].startsWith("plain failure\r\n"));
    EXPECT_TRUE(texts[2].endsWith("at line 3"));
}

// A stop of the whole program is no failed step: it passes every trap
// untouched, so the work unwinds to the front end.
TEST(ErrorTrap, AStopPassesThrough) {
    testing::ScriptedDialogs dialogs;
    ErrorTrap trap("in X ", ReportInBox(dialogs));
    bool after = false;
    try {
        trap.Do(1, [] { throw StopRequested{15}; });
        after = true;
    } catch (const StopRequested& stop) {
        EXPECT_EQ(stop.ExitStatus(), 143);
    }
    EXPECT_FALSE(after);
    EXPECT_THROW(trap.Test(2, []() -> bool { throw StopRequested{2}; }), StopRequested);
    EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
}  // namespace orvellis
