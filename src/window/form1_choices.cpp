// The row below the bar: an Options menu with the movie choices that have
// no control above (each stored at once, like every other setting), and
// "Stop" to end a run.

#include "window/form1.h"

#include "common/application_title.h"
#include "common/conversion_parameters.h"
#include "common/settings_catalogue.h"
#include "common/settings_store.h"
#include "platform/dialogs.h"
#include "platform/settings.h"

#include <QAction>
#include <QMenu>
#include <QShortcut>

namespace orvellis {

void Form1::BuildRunRow() {
    const auto place = [](QWidget* w, int left, int width) {
        w->setGeometry(TwipsToPixels(left), TwipsToPixels(7490), TwipsToPixels(width), TwipsToPixels(405));
    };
    OptionsButton = new QPushButton(QStringLiteral("Options"), this);
    OptionsButton->setObjectName(QStringLiteral("OptionsButton"));
    place(OptionsButton, 120, 3840);
    auto* menu = new QMenu(OptionsButton);
    menu->setObjectName(QStringLiteral("OptionsMenu"));
    const auto choice = [&](const char* text, const QString& setting) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setCheckable(true);
        connect(action, &QAction::toggled, this, [this, setting](bool on) { Choice_Toggled(setting, on); });
        return action;
    };
    WritePageChoice = choice("Write a web page beside each movie", setting::kWritePage);
    SlideTimesChoice = choice("Keep the presentation's own slide times", setting::kUseSlideTimings);
    ManualChoice = choice("Wait for the viewer (manual advance)", setting::kManualAdvance);
    TransitionsChoice = choice("Play slide transitions", setting::kPlayTransitions);
    menu->addSeparator();
    SlideWidthChoice = menu->addAction(QStringLiteral("Slide width..."));
    connect(SlideWidthChoice, &QAction::triggered, this, [this] { Handle([this] { SlideWidthChoice_Click(); }); });
    // The settings may have been edited by hand since: the menu shows them
    // as they are when it opens.
    connect(menu, &QMenu::aboutToShow, this, [this] { ShowStoredChoices(); });
    OptionsButton->setMenu(menu);
    ShowStoredChoices();

    StopButton = new QPushButton(QStringLiteral("Stop"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    StopButton->setToolTip(QStringLiteral("End the run now (Esc). The movies made so far are kept."));
    place(StopButton, 4080, 3840);
    StopButton->setEnabled(false);
    connect(StopButton, &QPushButton::clicked, this, [this] { StopButton_Click(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { StopButton_Click(); });
}

void Form1::ShowStoredChoices() {
    const MovieChoices stored = StoredMovieChoices(s_.settings);
    for (const auto& [action, on] :
         {std::pair{WritePageChoice, stored.writePage}, std::pair{SlideTimesChoice, stored.useSlideTimings},
          std::pair{ManualChoice, stored.manualAdvance}, std::pair{TransitionsChoice, stored.playTransitions}}) {
        const QSignalBlocker quiet(action);
        action->setChecked(on);
    }
    const int width = StoredSlideWidth(s_.settings).pixels();
    SlideWidthChoice->setText(width == 0 ? QStringLiteral("Slide width: as the page (96 dpi)...")
                                         : QStringLiteral("Slide width: %1 pixels...").arg(width));
}

void Form1::Choice_Toggled(const QString& setting, bool on) { s_.settings.Save(setting, BooleanText(on)); }

void Form1::SlideWidthChoice_Click() {
    const int width = StoredSlideWidth(s_.settings).pixels();
    const QString answer =
        s_.dialogs.Input(this,
                         QStringLiteral("Slide width: %1, or 0 to draw slides at 96 dots per inch of the page.")
                             .arg(SlideWidth::RangeText()),
                         ApplicationTitle(), QString::number(width));
    // An empty answer is the dialog cancelled: nothing changes.
    if (answer.isEmpty()) return;
    if (!SlideWidth::Parse(answer)) {
        ShowNotice(s_.dialogs,
                   QStringLiteral("\"%1\" is not a slide width: give %2, or 0.").arg(answer, SlideWidth::RangeText()));
        return;
    }
    s_.settings.Save(setting::kSlideWidth, answer.trimmed());
    ShowStoredChoices();
}

}  // namespace orvellis
