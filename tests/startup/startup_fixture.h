#pragma once

#include "support/scripted_dialogs.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace orvellis::testing {

// A fresh settings store, a program folder of our own in a temporary
// folder and dialogs that answer from a script.
class StartupFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file below the program folder (folders made as needed).
    QString WriteProgramFile(const QString& relative, const QByteArray& bytes);
    // Copies one of the shipped resources beside the program.
    QString CopyResource(const QString& name);

    QString programFolder() const { return programDir_->path(); }

    std::unique_ptr<QTemporaryDir> programDir_;
    std::unique_ptr<TestServices> services;
    ScriptedDialogs* dialogs = nullptr;
};

// The location of the start-up's error reports.
inline const char* kFormLoadLocation = "in Quarnet2021/08/31.Form1.Form_Load ";

}  // namespace orvellis::testing
