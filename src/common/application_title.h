#pragma once

#include <QString>

class QWidget;

namespace orvellis {

class Dialogs;

// The product name: window caption and settings section.
inline constexpr const char* kProductName = "Orvellis";

// The title that message boxes without a title of their own carry, made
// from the product name (see ApplicationTitleFor).
QString ApplicationTitle();

// The folder of the running program, without a trailing "/": where
// jpeg2swf, the samples and the pointer pictures are looked for.
QString ProgramFolder();

// A plain notice with an OK button under the application title.
void ShowNotice(Dialogs& dialogs, const QString& text, QWidget* owner = nullptr);

}  // namespace orvellis
