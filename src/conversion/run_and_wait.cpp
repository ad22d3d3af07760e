#include "conversion/run_and_wait.h"

#include "platform/controls.h"
#include "platform/error.h"
#include "platform/event_pump.h"
#include "platform/process.h"

#include <cmath>
#include <memory>

namespace orvellis {
namespace {

constexpr int kPollsBeforeText = 50;
constexpr int kPollsPerStep = 150;

// The 100 ms between polls, cut short when the child ends meanwhile: the
// polls keep their rhythm while it works, and the caller is not kept
// waiting up to two more intervals after it is done.
void PauseBetweenPolls(ChildProcess& child, const WaitPacing& pacing) {
    if (pacing.pause) {
        pacing.pause(child.pid());
        return;
    }
    child.WaitForEnd(100);
}

// Whole numbers with ties going to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double value) { return std::nearbyint(value); }

void MoveBar(ProgressControl& bar, int counter, int startValue, int total) {
    // A run of no entries has no share to move within.
    if (total <= 0) return;
    const double step = RoundHalfEven(100.0 / total / 10.0);
    const double limit = RoundHalfEven(100.0 / total + startValue - step);
    const double candidate = static_cast<double>((counter - kPollsBeforeText) / kPollsPerStep) * step + startValue;
    bar.SetValue(candidate >= limit ? limit : candidate);
}

}  // namespace

int SettleWindowStyle(std::optional<int> windowStyle) {
    if (!windowStyle || *windowStyle < 0 || *windowStyle > 6) return 6;
    return *windowStyle;
}

int RunAndWait(const QString& program, const QStringList& arguments, std::optional<int> windowStyle,
               ProgressControl* bar, const QString& baseText, int startValue, int total, const WaitPacing& pacing,
               RunOutput* output) {
    const auto DoEvents = [&pacing] { pacing.pump.Pump(); };
    // The programs run here have no window, so the style only matters to
    // the caller's intent; it is settled all the same.
    (void)SettleWindowStyle(windowStyle);

    std::unique_ptr<ChildProcess> child;
    try {
        child = std::make_unique<ChildProcess>(program, arguments);
    } catch (const PlatformError& error) {
        if (output) output->text = error.description();
        return error.number() + kStartErrorBase;
    }

    int exitCode = 0;
    int counter = 0;
    bool running = true;
    while (running) {
        running = child->Poll();
        if (!running && child->ExitCode()) exitCode = *child->ExitCode();
        DoEvents();
        PauseBetweenPolls(*child, pacing);
        if (bar != nullptr) {
            DoEvents();
            ++counter;
            if (counter >= kPollsBeforeText) {
                DoEvents();
                QString text = baseText;
                if (!text.isEmpty()) text += QStringLiteral(", ");
                text += QStringLiteral("Please wait.. ") + QString::number(counter - kPollsBeforeText);
                bar->SetText(text);
                if (pacing.waiting) pacing.waiting(counter - kPollsBeforeText);
                if ((counter - kPollsBeforeText) % kPollsPerStep == 0) MoveBar(*bar, counter, startValue, total);
                DoEvents();
            }
            DoEvents();
        }
        DoEvents();
    }

    if (output) output->text = child->Output();
    if (bar != nullptr) bar->SetText(baseText.isEmpty() ? QStringLiteral("Progress Bar") : baseText);
    return exitCode;
}

}  // namespace orvellis
