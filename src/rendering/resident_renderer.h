#pragma once

#include "rendering/presentation.h"
#include "rendering/renderer_protocol.h"
#include "rendering/soffice_renderer.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace orvellis {

class ChildProcess;

// The renderer that keeps LibreOffice running: a renderer process of ours
// (orvellis-renderer, beside the program) holding one LibreOfficeKit,
// started once and handed one presentation after another, so only the
// first presentation after its start pays LibreOffice's start-up.
//
// A renderer that crashes or hangs fails only the presentation in hand; a
// fresh one takes the next. One is replaced after a number of documents or
// when its memory passes a bound. When none can be started, presentations
// go to the one-soffice-per-presentation renderer instead, and the owner
// is told so once.
class ResidentRenderer : public SlideRenderer {
public:
    // The renderer program, beside the program that uses it.
    static constexpr const char* kProgramName = "orvellis-renderer";

    struct Settings {
        QString rendererProgram;  // full path of orvellis-renderer
        // How long one presentation may take before the renderer is stopped.
        std::chrono::milliseconds timeLimit = std::chrono::minutes(10);
        int documentsPerRenderer = 100;
        // A renderer using more than this after a presentation is replaced.
        qint64 memoryLimitKiB = 1536 * 1024;
        // A renderer passing this while it works on a presentation is
        // stopped, and that presentation fails: a crafted or broken file
        // can make LibreOffice take all the memory there is. 0: no bound.
        qint64 deckMemoryLimitKiB = 2048 * 1024;
        // Whether a renderer, once started, first opens a small presentation
        // of its own in each common format: LibreOffice's first document of
        // a format loads fonts and filters, about a second. Worth it where
        // the renderer starts long before the first presentation comes (the
        // window); where one comes at once, that presentation pays for it
        // anyway, so the warm-up would only add time.
        bool warmUp = true;
        // What a presentation's links may reach. By default nothing: a
        // picture linked to a file or an address is not drawn. With
        // `followLocalLinks`, one linked to a file in the presentation's
        // own folder or below is (a renderer is then kept per folder);
        // with `useNetwork` also one linked to an address.
        bool followLocalLinks = false;
        bool useNetwork = false;
        // Told once, when presentations go to the slower renderer instead.
        std::function<void(const QString& text)> notice = {};
        // Whether presentations go to the slower renderer when no renderer
        // can be kept running. Without, Open throws RendererUnavailable
        // then (the renderer service: its callers draw themselves).
        bool fallBack = true;
    };
    // Thrown by Open, without `fallBack`, when no renderer can be kept
    // running; `why` says what went wrong.
    struct Unavailable {
        QString why;
    };

    explicit ResidentRenderer(Settings settings);
    ~ResidentRenderer() override;
    ResidentRenderer(const ResidentRenderer&) = delete;
    ResidentRenderer& operator=(const ResidentRenderer&) = delete;

    // Starts the renderer process if none is running, and returns at once:
    // LibreOffice starts in the background meanwhile.
    void Start() { Start(QString()); }

    std::unique_ptr<PresentationApplication> Open(const QString& path, const QString& scratchFolder, int slideWidth,
                                                  EventPump& pump) override;
    // Sends the renderer the presentation at once, into a folder of its
    // own, when it is ready and has at most two others in hand (it exports
    // this one while it draws the slides of those); one it has already
    // is not sent again. While it is still starting, the next Open sends
    // it, after its own presentation. What it draws is used only if the
    // file is still the same (size and time) when its turn comes. So a
    // caller that says, before each Open, which presentation is opened and
    // which come after it keeps LibreOffice busy from one to the next.
    bool Expect(const QString& path, int slideWidth) override;
    void WatchDrawing(DrawProgress watcher) override { watcher_ = std::move(watcher); }

    // New bounds for the presentations from now on.
    void SetLimits(std::chrono::milliseconds timeLimit, qint64 deckMemoryLimitKiB);
    // The slides drawn into `folder` for the presentation `source`, as an
    // open presentation whose SaveAs moves them where they are asked for:
    // what Open returns, for a caller whose slides another process drew.
    // `drawn` is what that process's presentation said of the bytes it drew
    // (Presentation::DrawnSource); nothing when it is not known.
    static std::unique_ptr<PresentationApplication> DrawnSlides(const QString& source, const QString& folder,
                                                                const std::optional<FileFingerprint>& drawn = {});

    // The renderer process at work, 0 when none (tests).
    pid_t RendererPid() const;
    // True once presentations go to the fallback renderer.
    bool UsingFallback() const { return useFallback_; }

private:
    struct Running;
    // Starts a renderer that may read `linkFolder` (none: only what it is
    // handed).
    void Start(const QString& linkFolder);
    // The folder a renderer for the presentation `absolute` may read.
    QString LinkFolderFor(const QString& absolute) const;
    // A presentation handed to the renderer.
    struct Job {
        QString folder;
        // The bytes the renderer reads: its copy's, or, where it reads the
        // file itself (`itself`), the file's as the request went.
        std::optional<FileFingerprint> source;
        bool itself = false;
    };
    // A request sent ahead of its turn (Expect) whose answer is still to be
    // read: the presentation (absolute path), its width, its job, and from
    // when its time limit counts (its sending, or the answer to the request
    // before it, when the renderer starts on it).
    struct Ahead {
        QString path;
        int slideWidth = 0;
        Job job;
        std::chrono::steady_clock::time_point sent;
        // The file as it was when sent: one changed since is drawn anew.
        qint64 size = -1;
        QDateTime modified;
    };
    // Hands the renderer the presentation `absolute` in a job folder of its
    // own inside the renderer's folder (a copy of the presentation, unless
    // its links are followed, and a folder for its images, "drawn"); nothing
    // when the renderer is gone. Throws PlatformError when the folder cannot
    // be made.
    std::optional<Job> SendJob(const QString& absolute, int slideWidth, const QString& shownName);
    // The bytes the renderer drew for `job`, now that it has answered: a
    // file it read itself counts only if it is still as it was when sent.
    static std::optional<FileFingerprint> DrawnFrom(const Job& job, const QString& absolute);
    // Why no answer came.
    enum class Silence { kGone, kTimedOut, kOverMemory };
    // The next message from the renderer, letting events run while waiting;
    // nothing when the renderer ended, passed `deadline` or (with
    // `memoryBound`) the memory bound for a presentation.
    std::optional<RendererMessage> Answer(EventPump& pump, std::chrono::steady_clock::time_point deadline,
                                          bool memoryBound, Silence* silence);
    // The folder the slides of the presentation in hand are drawn into,
    // and telling the watcher how many are there.
    void WatchFolder(const QString& jobFolder);
    void TellDrawing();
    // Reads what the renderer has written so far, waiting up to `waitMs`
    // for it: 1 when something came, 0 when nothing did, -1 when the
    // renderer is gone.
    int ReadAnswers(int waitMs);
    // Lets the renderer end; Discard kills it first (hung, or busy with an
    // answer nobody will read).
    void Retire();
    void Discard();
    void FallBack(const QString& why);
    // Opens with the slower renderer, or throws Unavailable without
    // `fallBack`.
    std::unique_ptr<PresentationApplication> OpenWithFallback(const QString& path, const QString& scratchFolder,
                                                              int slideWidth, EventPump& pump);
    // Whether the renderer has said it is ready, reading what it has said
    // so far without waiting.
    bool ReadyNow();
    void RetireWhenWorn();
    // Whether the renderer has done its number of documents or passed its
    // memory bound, and is to be replaced.
    bool Worn() const;
    // A presentation said to come (Expect) and not sent yet.
    struct Hint {
        QString path;
        int slideWidth = 0;
    };
    void Remember(Hint hint);
    // Sends `hint` ahead, unless it was sent already, the renderer has its
    // fill or is to be replaced, or it needs a renderer of another reach.
    void SendAhead(const Hint& hint);
    // Sends what was remembered, but the presentation `absolute` itself.
    void SendRemembered(const QString& absolute, int slideWidth);
    // The renderer answered one request: the time of the next counts now.
    void StartsNext();
    // The request sent ahead by Expect for `path` at `slideWidth`, its
    // answer still to be read; nothing when none was. Those ahead of it,
    // for something else, are answered and set aside.
    std::optional<Ahead> TakeAhead(const QString& path, int slideWidth, EventPump& pump);
    // The renderer's answer, or a failure of kind kStopped with the cause
    // as the user is told it when there is none (gone, past the time limit
    // or the memory bound) or it is not one of ours; the renderer is then
    // stopped.
    RendererAnswer AnswerFor(const QString& path, std::chrono::steady_clock::time_point sent, EventPump& pump,
                             Silence* why = nullptr);
    // AnswerFor, with what the caller said comes next sent ahead first;
    // `overMemoryBeside` tells whether the renderer passed the memory bound
    // while it had another presentation beside this one.
    RendererAnswer AnswerWithCompany(const QString& path, std::chrono::steady_clock::time_point sent,
                                     const QString& absolute, int slideWidth, EventPump& pump, bool* overMemoryBeside);
    // Starts a renderer that may read `linkFolder` where none runs, and
    // waits for it to say it is ready; false when presentations go to the
    // slower renderer instead (it fell back, saying why once).
    bool StartReady(const QString& linkFolder, EventPump& pump);
    // Sends the presentation to the renderer; throws PlatformError, the
    // renderer retired, when it is gone.
    Job SendOrThrow(const QString& absolute, int slideWidth, const QString& path);

    Settings settings_;
    std::unique_ptr<Running> running_;
    std::deque<Hint> hints_;
    SofficeRenderer fallback_;
    bool useFallback_ = false;
    QString fallbackWhy_;
    DrawProgress watcher_;
    QString watchedFolder_;  // empty while no presentation is waited for
    int watchedSlides_ = 0;
    std::chrono::steady_clock::time_point watchedAt_;
};

}  // namespace orvellis
