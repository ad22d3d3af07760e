#include "conversion/run_and_wait.h"
#include "platform/controls.h"
#include "platform/controls_qt.h"
#include "platform/error.h"
#include "platform/process.h"
#include "support/environment.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <csignal>
#include <map>

namespace orvellis {
namespace {

void WaitUntilEnded(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

// The runner's pause and event pump for one test. The pause records the
// bar as the previous poll left it and lets the child end during a chosen
// poll, so the whole wait runs without real waiting. The pump is Qt's: an
// event posted during each pause (as a click would be) shows whether the
// window answers before the next one.
class RunnerHarness {
public:
    explicit RunnerHarness(ProgressControl* bar, int endAtPoll) : bar_(bar), endAtPoll_(endAtPoll) {
        flag_ = dir_.path() + "/end";
    }

    WaitPacing Pacing() {
        return {pump_, [this](pid_t child) { Pause(child); }, [this](int counter) { waited_.push_back(counter); }};
    }

    // A child that runs until the flag file appears, then exits with 5.
    QStringList WaiterArguments() const { return {"-c", "while [ ! -e \"$0\" ]; do sleep 0.02; done; exit 5", flag_}; }

    int pauses_ = 0;
    // Bar text and value after poll N (0: before the first poll).
    std::map<int, QString> texts_;
    std::map<int, double> values_;
    // For the event posted during pause N: the pauses done when it ran.
    std::map<int, int> answered_;
    // The counter the runner reported each time the bar showed it.
    std::vector<int> waited_;

private:
    void Pause(pid_t child) {
        ++pauses_;
        if (bar_ != nullptr) {
            texts_[pauses_ - 1] = bar_->Text();
            values_[pauses_ - 1] = bar_->Value();
        }
        QMetaObject::invokeMethod(
            qApp, [this, poll = pauses_] { answered_[poll] = pauses_; }, Qt::QueuedConnection);
        if (pauses_ == endAtPoll_) {
            QFile flag(flag_);
            flag.open(QIODevice::WriteOnly);
            flag.close();
            WaitUntilEnded(child);
        }
    }

    StopRequest stop_;
    testing::TestPump pump_{stop_};
    QTemporaryDir dir_;
    QString flag_;
    ProgressControl* bar_;
    int endAtPoll_;
};

// Every event that came in during a poll was handled within that poll.
void ExpectAnsweredEveryPoll(const RunnerHarness& harness) {
    ASSERT_EQ(static_cast<int>(harness.answered_.size()), harness.pauses_);
    for (const auto& [poll, when] : harness.answered_) EXPECT_EQ(when, poll) << "event of poll " << poll;
}

TEST(RunAndWaitTest, WindowStyleIsSettled) {
    const struct {
        std::optional<int> given;
        int settled;
    } cases[] = {{std::nullopt, 6}, {-1, 6}, {7, 6}, {0, 0}, {3, 3}, {6, 6}};
    for (const auto& c : cases) EXPECT_EQ(SettleWindowStyle(c.given), c.settled) << c.given.value_or(-99);
}

// The bar's value through a long wait: written from the fiftieth poll,
// moved every 150 polls by a tenth of the entry's share, held at the limit.
TEST(RunAndWaitTest, ProgressFollowsTheEntrysShare) {
    const struct {
        const char* what;
        int total;
        int startValue;
        QString baseText;
        int endAtPoll;
        std::map<int, double> values;  // after poll N
    } cases[] = {
        {"4 entries, first",
         4,
         25,
         "Processing: talk.ppt",
         1860,
         {{49, 0},
          {50, 25},
          {199, 25},
          {200, 27},
          {349, 27},
          {350, 29},
          {1700, 47},
          {1849, 47},
          {1850, 48},
          {1860, 48}}},
        {"4 entries, last",
         4,
         100,
         "Processing: talk.ppt",
         1900,
         {{50, 100}, {200, 102}, {1700, 122}, {1850, 123}, {1900, 123}}},
        {"1 entry",
         1,
         100,
         "Processing: talk.ppt",
         1560,
         {{49, 0}, {50, 100}, {200, 110}, {1250, 180}, {1400, 190}, {1550, 190}}},
        {"3 entries", 3, 33, "Processing: talk.ppt", 1560, {{50, 33}, {200, 36}, {1400, 60}, {1550, 63}}},
        {"20 entries", 20, 5, "", 400, {{49, 0}, {50, 5}, {200, 5}, {350, 5}}},
        {"40 entries", 40, 3, "", 400, {{50, 3}, {200, 3}, {350, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QtProgressControl bar;
        bar.SetValue(0);
        bar.SetText(c.baseText);
        RunnerHarness harness(&bar, c.endAtPoll);
        RunOutput output;
        const int result = RunAndWait("/bin/sh", harness.WaiterArguments(), 0, &bar, c.baseText, c.startValue, c.total,
                                      harness.Pacing(), &output);
        EXPECT_EQ(result, 5);
        // The exit is read at the top of the poll after the one it happened
        // in, and that poll still sleeps and updates the bar.
        ASSERT_EQ(harness.pauses_, c.endAtPoll + 1);
        for (const auto& [poll, value] : c.values) EXPECT_EQ(harness.values_[poll], value) << "after poll " << poll;

        const QString prefix = c.baseText.isEmpty() ? QString() : c.baseText + ", ";
        EXPECT_EQ(harness.texts_[49], c.baseText);
        EXPECT_EQ(harness.texts_[50], prefix + "Please wait.. 0");
        EXPECT_EQ(harness.texts_[51], prefix + "Please wait.. 1");
        EXPECT_EQ(harness.texts_[c.endAtPoll], prefix + "Please wait.. " + QString::number(c.endAtPoll - 50));
        EXPECT_EQ(bar.Text(), c.baseText.isEmpty() ? QStringLiteral("Progress Bar") : c.baseText);
        ExpectAnsweredEveryPoll(harness);
        // The counter the front end hears is the one in the bar's text.
        ASSERT_EQ(harness.waited_.size(), static_cast<std::size_t>(c.endAtPoll + 1 - 49));
        for (std::size_t k = 0; k < harness.waited_.size(); ++k) EXPECT_EQ(harness.waited_[k], static_cast<int>(k));
    }
}

TEST(RunAndWaitTest, ShortRunLeavesTheBarTextAlone) {
    QtProgressControl bar;
    bar.SetText("Processing: talk.ppt");
    bar.SetValue(25);
    RunnerHarness harness(&bar, 3);
    EXPECT_EQ(RunAndWait("/bin/sh", harness.WaiterArguments(), std::nullopt, &bar, bar.Text(), 25, 4, harness.Pacing()),
              5);
    EXPECT_EQ(harness.pauses_, 4);
    for (const auto& [poll, text] : harness.texts_) EXPECT_EQ(text, "Processing: talk.ppt") << poll;
    EXPECT_EQ(bar.Text(), "Processing: talk.ppt");
    EXPECT_EQ(bar.Value(), 25);
}

TEST(RunAndWaitTest, WithoutABarItOnlyWaits) {
    RunnerHarness harness(nullptr, 120);
    EXPECT_EQ(RunAndWait("/bin/sh", harness.WaiterArguments(), 0, nullptr, "Processing: x", 0, 1, harness.Pacing()), 5);
    EXPECT_EQ(harness.pauses_, 121);
    ExpectAnsweredEveryPoll(harness);
    EXPECT_TRUE(harness.waited_.empty());
}

TEST(RunAndWaitTest, MissingProgramReturnsAtOnceAndLeavesTheBarUntouched) {
    QtProgressControl bar;
    bar.SetText("Processing: talk.ppt");
    bar.SetValue(25);
    RunnerHarness harness(&bar, 1);
    QTemporaryDir dir;
    RunOutput output;
    const int result =
        RunAndWait(dir.path() + "/jpeg2swf", {"-r", "0.2"}, 0, &bar, bar.Text(), 25, 4, harness.Pacing(), &output);
    EXPECT_EQ(result, kErrFileNotFound + kStartErrorBase);
    EXPECT_LT(result, 0);
    EXPECT_EQ(harness.pauses_, 0);
    EXPECT_EQ(bar.Text(), "Processing: talk.ppt");
    EXPECT_EQ(bar.Value(), 25);
    EXPECT_TRUE(output.text.contains("jpeg2swf"));
}

TEST(RunAndWaitTest, ReturnsTheExitCodeAndTheChildsMessage) {
    RunOutput output;
    const int before = testing::ChildCount();
    QtEventPump pump;
    EXPECT_EQ(
        RunAndWait("/bin/sh", {"-c", "echo 'cannot read a.jpg' >&2; exit 2"}, 0, nullptr, "", 0, 1, {pump}, &output),
        2);
    EXPECT_EQ(output.text, "cannot read a.jpg\n");
    EXPECT_EQ(testing::ChildCount(), before);
}

// The program being stopped in the middle of a wait: the child is stopped
// with it, and the stop goes on to the front end.
TEST(RunAndWaitTest, AStopEndsTheWaitAndTheChild) {
    StopRequest stop;
    testing::TestPump pump(stop);
    pid_t child = 0;
    int pauses = 0;
    const WaitPacing pacing{pump, [&](pid_t pid) {
                                child = pid;
                                if (++pauses == 3) stop.Request(SIGTERM);
                            }};
    const int before = testing::ChildCount();
    try {
        RunAndWait("/bin/sleep", {"300"}, 0, nullptr, "", 0, 1, pacing);
        ADD_FAILURE() << "the wait went on";
    } catch (const StopRequested& stopped) {
        EXPECT_EQ(stopped.ExitStatus(), 128 + SIGTERM);
    }
    EXPECT_EQ(pauses, 3);
    ASSERT_GT(child, 0);
    EXPECT_EQ(::kill(child, 0), -1);
    EXPECT_EQ(testing::ChildCount(), before);
}

}  // namespace
}  // namespace orvellis
