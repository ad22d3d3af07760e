#pragma once

#include <QString>

namespace orvellis {

// The product name: window caption and settings section.
inline constexpr const char* kProductName = "Orvellis";

// The title that message boxes without a title of their own carry.
QString ApplicationTitle();
void SetApplicationTitleText(const QString& title);

// The folder of the running program, without a trailing "/". Tests may
// point it elsewhere.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

// A plain notice with an OK button under the application title.
void ShowNotice(const QString& text);

}  // namespace orvellis
