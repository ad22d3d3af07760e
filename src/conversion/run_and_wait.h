#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <functional>
#include <optional>

namespace orvellis {

class EventPump;
class ProgressControl;

// Added to a start error's number to form RunAndWait's result, so that a
// failed start can never be mistaken for an exit code.
constexpr int kStartErrorBase = -2147221504;

// What the child wrote to its output and error streams, for the caller's
// error report.
struct RunOutput {
    QString text;
};

// The window style the runner works with: 6 (minimised, not activated) when
// none is given or the given one is outside 0 to 6. A program without a
// window of its own shows nothing whatever the style.
int SettleWindowStyle(std::optional<int> windowStyle);

// How the runner spends its waits: the pump lets events run (and ends the
// wait by StopRequested when the program is being stopped, which also
// stops the child); the pause between polls is 100 ms, cut short when the
// child ends, unless replaced (tests decide there when the child ends,
// without waiting in real time; they are told its process id); `waiting`
// hears the counter each time the bar shows it.
struct WaitPacing {
    EventPump& pump;
    std::function<void(pid_t child)> pause = {};
    std::function<void(int counter)> waiting = {};
};

// Starts `program` with `arguments` and waits for it to end, polling every
// 100 ms and letting window events run meanwhile. From the fiftieth poll on
// the bar (when given) reads "<base text>, Please wait.. N" and its value
// creeps forward every 150 polls within the entry's share of the bar; the
// text is put back at the end. Returns the exit code, or the start error's
// number plus kStartErrorBase when the program could not be started.
int RunAndWait(const QString& program, const QStringList& arguments, std::optional<int> windowStyle,
               ProgressControl* bar, const QString& baseText, int startValue, int total, const WaitPacing& pacing,
               RunOutput* output = nullptr);

}  // namespace orvellis
