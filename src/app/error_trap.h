#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace orvellis {

// The support address printed in every error report.
inline constexpr const char* kSupportEmail = "support@orvellis.example";

// The text of the "Application Error" report for a failed step.
QString ErrorReportText(const QString& description, const QString& location, int label);

// Shows the report: exclamation icon, OK button, title "Application Error".
void ShowErrorReport(const QString& description, const QString& location, int label);

// Runs the labelled steps of one handler. A step that fails shows the
// report and the handler goes on with its next step, so one broken step
// never stops the rest of the work.
class ErrorTrap {
public:
    // Receives each failure instead of the report box (a front end without
    // a window prints it).
    using Reporter = std::function<void(const QString& description, int label)>;

    explicit ErrorTrap(QString location, Reporter reporter = {})
        : location_(std::move(location)), reporter_(std::move(reporter)) {}

    // Runs the step; true when it completed, false when it failed (reported).
    bool Do(int label, const std::function<void()>& step);

    // Evaluates a test. When the test itself fails, it is reported and the
    // answer is true, so the step the test guards runs next.
    bool Test(int label, const std::function<bool()>& test);

    const QString& location() const { return location_; }

private:
    void Report(const QString& description, int label) const;

    QString location_;
    Reporter reporter_;
};

}  // namespace orvellis
