#include "support/scripted_dialogs.h"

#include "platform/error.h"

#include <stdexcept>

namespace orvellis::testing {

namespace {

class RecordingPicker : public FolderPicker {
public:
    QString selected;
    void SelectFolder(const QString& path) override { selected = path; }
    void SetStatusText(const QString&) override {}
};

}  // namespace

ScriptedDialogs::ScriptedDialogs() = default;
ScriptedDialogs::~ScriptedDialogs() = default;

void ScriptedDialogs::AnswerMessage(MessageAnswer answer) { answers_.push_back({answer}); }
void ScriptedDialogs::AnswerInput(const QString& text) { answers_.push_back({text}); }
void ScriptedDialogs::AnswerFiles(const QStringList& paths) { answers_.push_back({paths}); }
void ScriptedDialogs::FailFiles(int number) { answers_.push_back({number}); }
void ScriptedDialogs::AnswerFolder(const QString& folder) { answers_.push_back({folder, true}); }
void ScriptedDialogs::AnswerWith(std::function<void()> action) { answers_.push_back({std::move(action)}); }
void ScriptedDialogs::AnswerSummary(SummaryAnswer answer) { answers_.push_back({answer}); }

std::vector<ShownDialog> ScriptedDialogs::Messages() const {
    std::vector<ShownDialog> out;
    for (const ShownDialog& d : shown)
        if (d.kind == ShownDialog::Message || d.kind == ShownDialog::Summary) out.push_back(d);
    return out;
}

std::vector<RunSummary> ScriptedDialogs::Summaries() const {
    std::vector<RunSummary> out;
    for (const ShownDialog& d : shown)
        if (d.kind == ShownDialog::Summary) out.push_back(d.summary);
    return out;
}

QStringList ScriptedDialogs::MessageTexts() const {
    QStringList out;
    for (const ShownDialog& d : Messages()) out << d.text;
    return out;
}

MessageAnswer ScriptedDialogs::Message(QWidget*, const QString& text, MessageButtons buttons, MessageIcon icon,
                                       const QString& title) {
    ShownDialog d;
    d.kind = ShownDialog::Message;
    d.text = text;
    d.title = title;
    d.buttons = buttons;
    d.icon = icon;
    shown.push_back(d);
    // Plain notices need no scripted answer.
    return TakeOptional<MessageAnswer>().value_or(buttons == MessageButtons::YesNo ? MessageAnswer::No
                                                                                   : MessageAnswer::Ok);
}

namespace {

// Takes the next scripted answer for a dialog that needs one. An action
// answer runs and stands for a cancel.
template <typename T, typename Queue>
T TakeAnswer(Queue& answers, const char* dialog) {
    if (answers.empty()) throw std::logic_error(std::string(dialog) + " shown without a scripted answer");
    auto a = answers.front();
    answers.pop_front();
    if (auto* number = std::get_if<int>(&a.value)) throw PlatformError(*number, DescriptionOf(*number));
    if (auto* f = std::get_if<std::function<void()>>(&a.value)) {
        (*f)();
        return T();
    }
    return std::get<T>(a.value);
}

}  // namespace

QString ScriptedDialogs::Input(QWidget*, const QString& prompt, const QString& title, const QString& preset) {
    ShownDialog d;
    d.kind = ShownDialog::Input;
    d.text = prompt;
    d.title = title;
    d.preset = preset;
    shown.push_back(d);
    return TakeAnswer<QString>(answers_, "input box");
}

QStringList ScriptedDialogs::OpenFiles(QWidget*, const FileOpenRequest& request) {
    ShownDialog d;
    d.kind = ShownDialog::OpenFiles;
    d.text = request.title;
    d.request = request;
    shown.push_back(d);
    return TakeAnswer<QStringList>(answers_, "file dialog");
}

QString ScriptedDialogs::PickFolder(QWidget*, const QString& prompt, const FolderPickerCallback& callback) {
    ShownDialog d;
    d.kind = ShownDialog::PickFolder;
    d.text = prompt;
    RecordingPicker picker;
    if (callback) callback(picker, kPickerInitialised, QString());
    d.pickerStart = picker.selected;
    shown.push_back(d);
    return TakeAnswer<QString>(answers_, "folder picker");
}

SummaryAnswer ScriptedDialogs::Summary(QWidget*, const RunSummary& summary, const QString& title) {
    ShownDialog d;
    d.kind = ShownDialog::Summary;
    d.text = summary.text;
    d.title = title;
    d.summary = summary;
    shown.push_back(d);
    return TakeOptional<SummaryAnswer>().value_or(SummaryAnswer::Close);
}

bool ScriptedDialogs::OpenPageInBrowser(const QUrl& page) {
    ShownDialog d;
    d.kind = ShownDialog::OpenPage;
    d.text = page.toString();
    shown.push_back(d);
    return canShowFolders;
}

bool ScriptedDialogs::OpenFolderInBrowser(const QString& folder) {
    ShownDialog d;
    d.kind = ShownDialog::OpenFolder;
    d.text = folder;
    shown.push_back(d);
    return canShowFolders;
}

}  // namespace orvellis::testing
