#pragma once

#include <QString>
#include <functional>

namespace orvellis {

class Dialogs;

// The text of the "Application Error" report for a failed step: the cause,
// then where it happened. It asks nothing more of the user: there is no
// address to send it to.
QString ErrorReportText(const QString& description, const QString& location, int label);

// Shows the report: exclamation icon, OK button, title "Application Error".
void ShowErrorReport(Dialogs& dialogs, const QString& description, const QString& location, int label);

// Where the reports of failed steps go: the window shows the report box, a
// front end without a window prints them or gathers them per file.
using ErrorReporter = std::function<void(const QString& description, const QString& location, int label)>;

// The reporter that shows each report in a box.
ErrorReporter ReportInBox(Dialogs& dialogs);

// Runs the labelled steps of one handler. A step that fails is reported and
// the handler goes on with its next step, so one broken step never stops
// the rest of the work. A stop of the whole program (StopRequested) is no
// failed step: it passes through.
class ErrorTrap {
public:
    ErrorTrap(QString location, ErrorReporter reporter)
        : location_(std::move(location)), reporter_(std::move(reporter)) {}

    // Runs the step; true when it completed, false when it failed (reported).
    bool Do(int label, const std::function<void()>& step);

    // Evaluates a test. When the test itself fails, it is reported and the
    // answer is true, so the step the test guards runs next.
    bool Test(int label, const std::function<bool()>& test);

    // Reports a failure found outside Do and Test.
    void Report(const QString& description, int label) const;

    const QString& location() const { return location_; }
    const ErrorReporter& reporter() const { return reporter_; }

private:
    QString location_;
    ErrorReporter reporter_;
};

}  // namespace orvellis
