#include "platform/error.h"

#include <cerrno>
#include <cstring>

namespace orvellis {

PlatformError::PlatformError(int number, QString description)
    : number_(number), description_(std::move(description)), what_(description_.toStdString()) {}

PlatformError PlatformError::FromErrno(int err, const QString& context) {
    int number = kErrInvalidArgument;
    switch (err) {
        case EACCES:
        case EPERM:
            number = kErrPermissionDenied;
            break;
        case ENOENT:
        case ENOTDIR:
            number = kErrPathNotFound;
            break;
        default:
            break;
    }
    QString text = QString::fromLocal8Bit(std::strerror(err));
    if (!context.isEmpty()) text = context + ": " + text;
    return PlatformError(number, text);
}

QString DescriptionOf(int number) {
    switch (number) {
        case kErrInvalidArgument:
            return QStringLiteral("Invalid procedure call or argument");
        case kErrDivisionByZero:
            return QStringLiteral("Division by zero");
        case kErrTypeMismatch:
            return QStringLiteral("Type mismatch");
        case kErrFileNotFound:
            return QStringLiteral("File not found");
        case kErrPermissionDenied:
            return QStringLiteral("Permission denied");
        case kErrPathNotFound:
            return QStringLiteral("Path not found");
        case kErrObjectRequired:
            return QStringLiteral("Object required");
        case kErrAutomation:
            return QStringLiteral("Can't create object");
        case kErrSelectionTooLarge:
            return QStringLiteral("Buffer too small");
        default:
            return QStringLiteral("Application-defined or object-defined error");
    }
}

}  // namespace orvellis
