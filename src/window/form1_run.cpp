// "Start Converting": the window is the conversion run's host.

#include "window/form1.h"

#include "app/application_title.h"
#include "app/error_trap.h"

namespace orvellis {

void Form1::PushButton2_Click() { RunConversion(*this); }

ListControl& Form1::Entries() { return *ListView1; }
ProgressControl& Form1::Progress() { return *ProgressBar1; }
QString Form1::DelayText() const { return Text1->text(); }
QString Form1::OutputFolderText() const { return Text2->text(); }
bool Form1::SaveToFolder() const { return Option1->isChecked(); }
bool Form1::SaveBesideSource() const { return Option2->isChecked(); }
int Form1::Pointer() const { return MousePointer(); }
void Form1::SetPointer(int pointer) { SetMousePointer(pointer); }
bool& Form1::RunningFlag() { return ConversionRunning; }
QString Form1::ProgramFolder() const { return orvellis::ProgramFolder(); }
void Form1::ShowMessage(const QString& text) { ShowNotice(text); }
void Form1::ReportError(const QString& description, const QString& location, int label) {
    ShowErrorReport(description, location, label);
}

}  // namespace orvellis
