// "Start Converting": the window hands its list, its options and its
// services to the conversion run and watches it.

#include "window/form1.h"

#include "common/application_title.h"
#include "common/error_trap.h"
#include "rendering/presentation.h"
#include "window/page_server.h"

#include <QTimer>

namespace orvellis {

void Form1::PushButton2_Click() {
    // A second click while a run goes on is refused by the run; the stop
    // asked of that run stands.
    if (!ConversionRunning) stopRunAsked_ = false;
    const ConversionRunServices services{
        *ListView1,       [this] { return CurrentOptions(); }, *this, s_.renderer, s_.pump,
        s_.programFolder, [this] { return stopRunAsked_; }};
    RunConversion(services, ConversionRunning);
}

void Form1::StopButton_Click() {
    if (!ConversionRunning) return;
    stopRunAsked_ = true;
    StopButton->setEnabled(false);
    ProgressBar1->SetText(QStringLiteral("Stopping..."));
}

ConversionOptions Form1::CurrentOptions() const {
    // The slide width and how movies play have no controls: they are read
    // from the settings for each entry, like everything else here, so a hand
    // edit takes effect at once.
    return {Text1->text(), SaveModeOf(Option1->isChecked(), Option2->isChecked()), Text2->text(),
            StoredSlideWidth(s_.settings).pixels(), StoredMovieChoices(s_.settings)};
}

void Form1::ExpectFirstEntry() {
    if (ConversionRunning || ListView1->Count() == 0) return;
    // A renderer still starting hears of it a little later.
    if (!s_.renderer.Expect(ListView1->Text(1), CurrentOptions().slideWidth)) expectTimer_->start(500);
}

ProgressControl& Form1::Progress() { return *ProgressBar1; }
void Form1::SetBusy(bool busy) {
    SetMousePointer(busy ? kPointerHourglass : kPointerDefault);
    StopButton->setEnabled(busy);
}
void Form1::ShowMessage(const QString& text) { ShowNotice(s_.dialogs, text); }

void Form1::ShowSummary(const RunSummary& summary) {
    const SummaryAnswer answer = s_.dialogs.Summary(this, summary, ApplicationTitle());
    if (answer == SummaryAnswer::OpenFolder && !s_.dialogs.OpenFolderInBrowser(summary.folder))
        ShowNotice(s_.dialogs,
                   QStringLiteral("Nothing on this computer could be asked to show %1.").arg(summary.folder));
    if (answer != SummaryAnswer::OpenPage) return;
    // Served, not opened as a file: the player runs only in a page that
    // comes from a web server.
    if (pages_ == nullptr) pages_ = new PageServer(this);
    QUrl address = pages_->AddressOf(summary.page);
    if (address.isEmpty()) address = QUrl::fromLocalFile(summary.page);
    if (!s_.dialogs.OpenPageInBrowser(address))
        ShowNotice(s_.dialogs, QStringLiteral("No web browser could be asked to open %1.").arg(summary.page));
}
// Said when it happens, like a failed step: the movie is made all the same.
void Form1::Notice(const QString& text) { ShowNotice(s_.dialogs, text); }
void Form1::ReportError(const QString& description, const QString& location, int label) {
    ShowErrorReport(s_.dialogs, description, location, label);
}

}  // namespace orvellis
