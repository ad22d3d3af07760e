#include "common/error_trap.h"

#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/stop_signals.h"

#include <exception>
#include <filesystem>

namespace orvellis {

QString ErrorReportText(const QString& description, const QString& location, int label) {
    return description + "\r\n" + location + "at line " + QString::number(label);
}

void ShowErrorReport(Dialogs& dialogs, const QString& description, const QString& location, int label) {
    dialogs.Message(nullptr, ErrorReportText(description, location, label), MessageButtons::Ok,
                    MessageIcon::Exclamation, QStringLiteral("Application Error"));
}

ErrorReporter ReportInBox(Dialogs& dialogs) {
    return [&dialogs](const QString& description, const QString& location, int label) {
        ShowErrorReport(dialogs, description, location, label);
    };
}

namespace {

// The description of whatever a step threw; a stop passes through.
QString DescribeCurrentException() {
    try {
        throw;
    } catch (const StopRequested&) {
        throw;
    } catch (const PlatformError& e) {
        return e.description();
    } catch (const std::filesystem::filesystem_error& e) {
        return PlatformError::FromErrno(e.code().value(), QString::fromStdString(e.path1().string())).description();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return DescriptionOf(0);
    }
}

}  // namespace

void ErrorTrap::Report(const QString& description, int label) const {
    if (reporter_) reporter_(description, location_, label);
}

bool ErrorTrap::Do(int label, const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (...) {
        Report(DescribeCurrentException(), label);
        return false;
    }
}

bool ErrorTrap::Test(int label, const std::function<bool()>& test) {
    try {
        return test();
    } catch (...) {
        Report(DescribeCurrentException(), label);
        return true;
    }
}

}  // namespace orvellis
