#pragma once

#include "platform/dialogs.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <variant>

namespace orvellis::testing {

// One dialog the program showed, as the test sees it afterwards.
struct ShownDialog {
    enum Kind { Message, Input, OpenFiles, PickFolder, OpenFolder, Summary, OpenPage } kind = Message;
    QString text;   // message text, input prompt, dialog title, picker prompt, folder
    QString title;  // caption
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
    QString preset;           // input preset answer
    FileOpenRequest request;  // file dialog settings
    QString pickerStart;      // folder the picker was told to open on
    RunSummary summary;       // a run's summary, whose text is also `text`
};

// Dialogs that answer from a queue and record what they showed. An answer
// can also be a function, to act while the dialog is "open" (for example
// to click something else in the window meanwhile).
class ScriptedDialogs : public Dialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Answers, used in order by whichever dialog comes next.
    void AnswerMessage(MessageAnswer answer);
    void AnswerInput(const QString& text);
    void AnswerFiles(const QStringList& paths);
    // Files; when `throwNumber` is non-zero the dialog fails with that error.
    void FailFiles(int throwNumber);
    void AnswerFolder(const QString& folder);
    void AnswerWith(std::function<void()> action);  // runs, then answers Ok / "" / none
    void AnswerSummary(SummaryAnswer answer);       // a summary not answered is closed

    std::vector<ShownDialog> shown;
    // The message boxes and run summaries shown, in order.
    std::vector<ShownDialog> Messages() const;
    QStringList MessageTexts() const;
    // The run summaries alone.
    std::vector<RunSummary> Summaries() const;

    MessageAnswer Message(QWidget* owner, const QString& text, MessageButtons buttons, MessageIcon icon,
                          const QString& title) override;
    QString Input(QWidget* owner, const QString& prompt, const QString& title, const QString& preset) override;
    QStringList OpenFiles(QWidget* owner, const FileOpenRequest& request) override;
    QString PickFolder(QWidget* owner, const QString& prompt, const FolderPickerCallback& callback) override;
    bool OpenFolderInBrowser(const QString& folder) override;
    SummaryAnswer Summary(QWidget* owner, const RunSummary& summary, const QString& title) override;
    bool OpenPageInBrowser(const QUrl& page) override;
    bool canShowFolders = true;  // what OpenFolderInBrowser answers

private:
    // The next answer when it is of this kind; an action answer runs and
    // stands for none. A queued answer of another kind belongs to a later
    // dialog and stays.
    template <typename T>
    std::optional<T> TakeOptional() {
        if (answers_.empty()) return std::nullopt;
        if (auto* a = std::get_if<T>(&answers_.front().value)) {
            const T answer = *a;
            answers_.pop_front();
            return answer;
        }
        if (auto* f = std::get_if<std::function<void()>>(&answers_.front().value)) {
            auto action = *f;
            answers_.pop_front();
            action();
        }
        return std::nullopt;
    }

    struct Answer {
        std::variant<MessageAnswer, QString, QStringList, int, std::function<void()>, SummaryAnswer> value;
        bool isFolder = false;
    };
    std::deque<Answer> answers_;
};

}  // namespace orvellis::testing
