// The delay box, the two save options and the output folder: every change
// is written to the settings at once, so a crash or a closed window never
// loses what the user set.

#include "window/form1.h"

#include "common/application_title.h"
#include "common/conversion_parameters.h"
#include "common/error_trap.h"
#include "common/settings_catalogue.h"
#include "common/settings_store.h"
#include "conversion/command_line.h"
#include "filelist/browse_for_folder.h"
#include "platform/error.h"
#include "platform/settings.h"

namespace orvellis {

namespace {

void StoreOptions(Form1& form) {
    SettingsStore& settings = form.services().settings;
    settings.Save(setting::kSaveToFolder, BooleanText(form.Option1->isChecked()));
    settings.Save(setting::kSaveBesideSource, BooleanText(form.Option2->isChecked()));
    form.Frame4->setEnabled(form.Option1->isChecked());
}

}  // namespace

void Form1::Option1_Click() { StoreOptions(*this); }

void Form1::Option2_Click() { StoreOptions(*this); }

void Form1::Text1_Change() { s_.settings.Save(setting::kDelay, Text1->text()); }

void Form1::Text2_Change() { s_.settings.Save(setting::kOutputFolder, Text2->text()); }

void Form1::Text1_LostFocus() {
    // Read as the run reads it: a number the movie cannot keep is refused
    // here too, before a run opens any presentation with it.
    QString notice;
    try {
        (void)SlideDelay::Parse(Text1->text());
        return;
    } catch (const PlatformError& e) {
        notice = e.number() == kErrTypeMismatch ? QStringLiteral("Must be a numeric entry.") : e.description();
    }
    ShowNotice(s_.dialogs, notice);
    Text1->setFocus(Qt::OtherFocusReason);
}

void Form1::PushButton7_Click() {
    ErrorTrap trap = Trap("in Quarnet2021/08/31.Form1.PushButton7_Click ");
    QString chosen;
    trap.Do(100, [&] {
        LastOutputFolder = s_.settings.Get(setting::kLastOutputFolder, QString());
        chosen = BrowseForFolder(s_.dialogs, this, QStringLiteral("Please select folder:"), LastOutputFolder);
    });
    if (!trap.Test(102, [&] { return !chosen.isEmpty(); })) return;
    bool endsWithSeparator = false;
    trap.Do(104, [&] {
        LastOutputFolder = chosen;
        s_.settings.Save(setting::kLastOutputFolder, LastOutputFolder);
        endsWithSeparator = chosen.endsWith(u'/');
    });
    // The box always ends in "/", the remembered folder is kept as picked.
    if (!endsWithSeparator)
        trap.Do(106, [&] { Text2->setText(chosen + u'/'); });
    else
        trap.Do(108, [&] { Text2->setText(chosen); });
}

}  // namespace orvellis
