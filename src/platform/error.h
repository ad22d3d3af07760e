#pragma once

#include <QString>
#include <exception>
#include <string>

namespace orvellis {

// Error numbers that the program's own logic looks at. The numbers are the
// ones our users and our error reports have always used, whatever the
// underlying system call reported.
enum ErrorNumber : int {
    kErrInvalidArgument = 5,
    kErrDivisionByZero = 11,
    kErrTypeMismatch = 13,
    kErrFileNotFound = 53,
    kErrPermissionDenied = 70,
    kErrPathNotFound = 76,
    kErrObjectRequired = 424,
    kErrAutomation = 429,
    kErrSelectionTooLarge = 20476,
};

// A failure of a platform service or of a step of the program. Carries the
// number that handlers test and the description the error report shows.
class PlatformError : public std::exception {
public:
    PlatformError(int number, QString description);

    int number() const { return number_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return what_.c_str(); }

    // Maps an errno value onto our numbers (70 for permission problems,
    // 76 for missing paths) with the system's own wording.
    static PlatformError FromErrno(int err, const QString& context);

private:
    int number_;
    QString description_;
    std::string what_;
};

// The usual description for one of our numbers, used when a step fails
// without a more specific message.
QString DescriptionOf(int number);

}  // namespace orvellis
