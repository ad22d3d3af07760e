#include "rendering/resident_renderer.h"

#include "platform/error.h"
#include "platform/event_pump.h"
#include "platform/filesystem.h"
#include "platform/process.h"
#include "platform/stop_signals.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvellis {
namespace {

// LibreOffice's first start on a new profile takes several seconds.
constexpr auto kStartLimit = std::chrono::minutes(2);
// Requests in the renderer at once: one whose slides it draws, one exported
// and waiting for the drawing, and one it exports meanwhile. With fewer,
// LibreOffice would wait whenever the drawing and the movie of one
// presentation take longer than exporting the next.
constexpr std::size_t kRequestsInFlight = 3;

// The presentation the renderer has already drawn: its slide images wait
// in the scratch folder until SaveAs puts them where they are asked for.
class DrawnPresentation : public Presentation {
public:
    DrawnPresentation(QString source, QString drawnFolder, std::optional<FileFingerprint> drawnSource)
        : source_(std::move(source)), drawn_(std::move(drawnFolder)), drawnSource_(std::move(drawnSource)) {}

    void SaveAs(const QString& fileName, int fileFormat, int) override {
        if (closed_)
            throw PlatformError(kErrPresentationFailed, QStringLiteral("\"%1\" is no longer open.").arg(source_));
        if (fileFormat != kSaveAsJpegImages) {
            throw PlatformError(kErrInvalidArgument,
                                QStringLiteral("Saving in file format %1 is not supported.").arg(fileFormat));
        }
        const QString folder = ImageFolderOfTarget(fileName);
        if (::rename(NativeFromPath(drawn_).constData(), NativeFromPath(folder).constData()) != 0) {
            throw PlatformError(
                kErrPresentationFailed,
                QStringLiteral("The slides of \"%1\" could not be saved into \"%2\".").arg(source_, folder));
        }
        drawn_ = folder;
    }
    void Close() override { closed_ = true; }
    std::optional<FileFingerprint> DrawnSource() const override { return drawnSource_; }
    bool closed() const { return closed_; }

private:
    QString source_;
    QString drawn_;
    std::optional<FileFingerprint> drawnSource_;
    bool closed_ = false;
};

class DrawnApplication : public PresentationApplication {
public:
    explicit DrawnApplication(std::shared_ptr<DrawnPresentation> presentation)
        : presentation_(std::move(presentation)) {}
    std::shared_ptr<Presentation> ActivePresentation() override {
        if (!presentation_ || presentation_->closed())
            throw PlatformError(kErrPresentationFailed, QStringLiteral("No presentation is open."));
        return presentation_;
    }
    void Quit() override {
        if (presentation_) presentation_->Close();
        presentation_.reset();
    }

private:
    std::shared_ptr<DrawnPresentation> presentation_;
};

// Why the renderer `program`, whose first message is `first`, cannot be
// used; nothing when it is ready and speaks this program's version.
// `timedOut`: no first message came in time.
std::optional<QString> WhyNotReady(const std::optional<RendererMessage>& first, bool timedOut, const QString& program) {
    if (!first) return QString::fromLatin1(timedOut ? "it took too long to start" : "it ended as it started");
    const auto answer = DecodeRendererAnswer(*first);
    if (!answer) return QStringLiteral("the renderer \"%1\" answers in words this program does not know").arg(program);
    if (const auto* failure = std::get_if<RendererFailure>(&*answer)) return failure->text;
    const auto* ready = std::get_if<RendererReady>(&*answer);
    if (!ready) return QStringLiteral("the renderer \"%1\" answered before it was asked").arg(program);
    if (ready->version != kRendererProtocolVersion) {
        return QStringLiteral("the renderer \"%1\" speaks version %2, this program version %3")
            .arg(program)
            .arg(ready->version)
            .arg(kRendererProtocolVersion);
    }
    return std::nullopt;
}

// Whether the renderer was stopped on `answer`, and is gone.
bool Stopped(const RendererAnswer& answer) {
    const auto* failure = std::get_if<RendererFailure>(&answer);
    return failure != nullptr && failure->kind == RendererFailureKind::kStopped;
}

}  // namespace

// One renderer process and the two pipes to it.
struct ResidentRenderer::Running {
    // The renderer's own folder, the only one it may write in: each
    // presentation it is handed is copied into a job folder there, and its
    // images are drawn there; LibreOffice's own temporary files (lu*.tmp)
    // go there too. Gone with the renderer however it ends. Declared first,
    // so it is removed last.
    std::optional<ScratchFolder> temp;
    // The folder it may read besides (following links), "" for none.
    QString linkFolder;
    std::unique_ptr<ChildProcess> child;
    int requests = -1;  // ours to write
    int answers = -1;   // ours to read
    RendererMessageReader reader;
    bool ready = false;
    int documents = 0;
    // Requests sent ahead of their turn (Expect) whose answers are still to
    // be read, in the order sent.
    std::deque<Ahead> ahead;
    int jobCount = 0;
    // The renderer's first word, read early (Expect) and not yet acted on.
    std::optional<RendererMessage> startAnswer;

    ~Running() {
        // The end of the request pipe tells the renderer to end; it is
        // stopped outright if it does not.
        if (requests >= 0) ::close(requests);
        if (child && !child->WaitForEnd(1000)) child->Stop();
        if (answers >= 0) ::close(answers);
    }
};

ResidentRenderer::ResidentRenderer(Settings settings)
    : settings_(std::move(settings)),
      // The slower way is shut in by the same program, where it is there.
      fallback_(
          SofficeRenderer::Settings{settings_.timeLimit, settings_.rendererProgram, settings_.deckMemoryLimitKiB}) {}

ResidentRenderer::~ResidentRenderer() = default;

std::unique_ptr<PresentationApplication> ResidentRenderer::DrawnSlides(const QString& source, const QString& folder,
                                                                       const std::optional<FileFingerprint>& drawn) {
    return std::make_unique<DrawnApplication>(std::make_shared<DrawnPresentation>(source, folder, drawn));
}

void ResidentRenderer::SetLimits(std::chrono::milliseconds timeLimit, qint64 deckMemoryLimitKiB) {
    settings_.timeLimit = timeLimit;
    settings_.deckMemoryLimitKiB = deckMemoryLimitKiB;
}

std::unique_ptr<PresentationApplication> ResidentRenderer::OpenWithFallback(const QString& path,
                                                                            const QString& scratchFolder,
                                                                            int slideWidth, EventPump& pump) {
    if (!settings_.fallBack) throw Unavailable{fallbackWhy_};
    return fallback_.Open(path, scratchFolder, slideWidth, pump);
}

pid_t ResidentRenderer::RendererPid() const { return running_ && running_->child ? running_->child->pid() : 0; }

QString ResidentRenderer::LinkFolderFor(const QString& absolute) const {
    return settings_.followLocalLinks ? QFileInfo(absolute).absolutePath() : QString();
}

void ResidentRenderer::Start(const QString& linkFolder) {
    // Neither way can start LibreOffice then: Open says why, for each
    // presentation.
    if (useFallback_ || running_ || OpenFileShortage()) return;
    int toRenderer[2];
    int fromRenderer[2];
    if (::pipe2(toRenderer, O_CLOEXEC) != 0) return FallBack(QString::fromLocal8Bit(std::strerror(errno)));
    if (::pipe2(fromRenderer, O_CLOEXEC) != 0) {
        ::close(toRenderer[0]);
        ::close(toRenderer[1]);
        return FallBack(QString::fromLocal8Bit(std::strerror(errno)));
    }
    auto running = std::make_unique<Running>();
    running->requests = toRenderer[1];
    running->answers = fromRenderer[0];
    running->linkFolder = linkFolder;
    QStringList arguments{QString::number(::getpid())};
    if (settings_.warmUp) arguments << QStringLiteral("--warm-up");
    if (!linkFolder.isEmpty()) arguments << QStringLiteral("--links") << linkFolder;
    if (settings_.useNetwork) arguments << QStringLiteral("--network");
    try {
        // LibreOffice opens and saves files only by names that are UTF-8:
        // with a temporary folder of another name, the renderer's own
        // folder (private, and gone with it) goes to the system's.
        if (NativeFromPath(TempFolder()).isValidUtf8())
            running->temp.emplace(QStringLiteral("orvellis-renderer-"));
        else
            running->temp.emplace(QStringLiteral("/tmp"), QStringLiteral("orvellis-renderer-"));
        const QString temp = running->temp->path();
        running->child =
            std::make_unique<ChildProcess>(settings_.rendererProgram, arguments, TemporaryFolderEnvironment(temp),
                                           std::vector<std::pair<int, int>>{{toRenderer[0], kRendererRequestFd},
                                                                            {fromRenderer[1], kRendererAnswerFd}});
    } catch (const PlatformError& error) {
        ::close(toRenderer[0]);
        ::close(fromRenderer[1]);
        running.reset();
        return FallBack(error.description());
    }
    ::close(toRenderer[0]);
    ::close(fromRenderer[1]);
    running_ = std::move(running);
}

int ResidentRenderer::ReadAnswers(int waitMs) { return ReadAvailable(running_->answers, running_->reader, waitMs); }

std::optional<RendererMessage> ResidentRenderer::Answer(EventPump& pump, std::chrono::steady_clock::time_point deadline,
                                                        bool memoryBound, Silence* silence) {
    *silence = Silence::kGone;
    for (;;) {
        if (auto message = running_->reader.Take()) return message;
        if (running_->reader.Broken()) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) {
            *silence = Silence::kTimedOut;
            return std::nullopt;
        }
        // Looked at on every wait: a file that makes LibreOffice grow does
        // so by hundreds of megabytes a second.
        if (memoryBound && settings_.deckMemoryLimitKiB > 0 && running_->child &&
            ProcessTreeResidentKiB(running_->child->pid()) > settings_.deckMemoryLimitKiB) {
            *silence = Silence::kOverMemory;
            return std::nullopt;
        }
        const int got = ReadAnswers(50);
        if (got < 0) return std::nullopt;
        if (got == 0) {
            TellDrawing();
            pump.Pump();
        }
    }
}

void ResidentRenderer::WatchFolder(const QString& jobFolder) {
    watchedFolder_ = jobFolder + QStringLiteral("/drawn");
    watchedSlides_ = 0;
    watchedAt_ = {};
}

void ResidentRenderer::TellDrawing() {
    // A look into the folder four times a second is plenty for a bar.
    constexpr auto kEvery = std::chrono::milliseconds(250);
    if (!watcher_ || watchedFolder_.isEmpty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - watchedAt_ < kEvery) return;
    watchedAt_ = now;
    const int drawn = static_cast<int>(
        QDir(watchedFolder_).entryList({QStringLiteral("Slide*.jpg")}, QDir::Files | QDir::Hidden).size());
    if (drawn <= watchedSlides_) return;
    watchedSlides_ = drawn;
    watcher_(drawn);
}

void ResidentRenderer::Retire() { running_.reset(); }

void ResidentRenderer::Discard() {
    if (running_ && running_->child) running_->child->Kill();
    Retire();
}

void ResidentRenderer::FallBack(const QString& why) {
    Retire();
    if (useFallback_) return;
    useFallback_ = true;
    fallbackWhy_ = why;
    if (settings_.notice && settings_.fallBack) {
        settings_.notice(QStringLiteral("LibreOffice could not be kept running in the background (%1). Each "
                                        "presentation now starts LibreOffice of its own, which takes a few seconds "
                                        "longer.")
                             .arg(why));
    }
}

bool ResidentRenderer::Worn() const {
    return running_->documents >= settings_.documentsPerRenderer ||
           ProcessTreeResidentKiB(running_->child->pid()) > settings_.memoryLimitKiB;
}

void ResidentRenderer::RetireWhenWorn() {
    if (!running_ || !running_->child) return;
    ++running_->documents;
    // One worn out takes no more requests ahead (Expect), and is replaced
    // once the last of those is answered.
    if (running_->ahead.empty() && Worn()) {
        const QString linkFolder = running_->linkFolder;
        Retire();
        // The fresh one starts while this presentation's movie is made.
        Start(linkFolder);
    }
}

bool ResidentRenderer::ReadyNow() {
    if (running_->ready) return true;
    if (!running_->startAnswer) {
        ReadAnswers(0);
        running_->startAnswer = running_->reader.Take();
    }
    // Any other first word stays for Open, which falls back and says why.
    if (running_->startAnswer && !WhyNotReady(running_->startAnswer, false, settings_.rendererProgram)) {
        running_->startAnswer.reset();
        running_->ready = true;
    }
    return running_->ready;
}

std::optional<ResidentRenderer::Job> ResidentRenderer::SendJob(const QString& absolute, int slideWidth,
                                                               const QString& shownName) {
    const QString job = running_->temp->path() + QStringLiteral("/job-%1").arg(++running_->jobCount);
    if (::mkdir(NativeFromPath(job).constData(), 0700) != 0 ||
        ::mkdir(NativeFromPath(job + QStringLiteral("/drawn")).constData(), 0700) != 0) {
        throw PlatformError(kErrPresentationFailed,
                            QStringLiteral("\"%1\" could not be opened: the working folder \"%2\" could not be made.")
                                .arg(shownName, job));
    }
    // The renderer reads a copy of its own: it may read nothing of the
    // user's files. One that cannot be copied (missing, unreadable, not a
    // file) goes as it is, and the renderer finds out why. The copy's bytes
    // are hashed as they are copied: they, not the file as it is once
    // drawn, are what the movie shows.
    Job sent{job, std::nullopt, true};
    QString source = absolute;
    if (running_->linkFolder.isEmpty()) {
        const QString copy = job + QStringLiteral("/deck") + ShortExtension(absolute);
        if (auto copied = CopyRegularFileFingerprinted(absolute, copy)) {
            source = copy;
            sent = Job{job, std::move(copied), false};
        }
    }
    // Read where it is: what the renderer reads is known only if the file
    // is the same now and once it has answered.
    if (sent.itself) sent.source = FingerprintOf(absolute);
    const RendererRequest request{NativeFromPath(source), NativeFromPath(job + QStringLiteral("/drawn")), slideWidth,
                                  shownName.toUtf8()};
    if (!WriteRendererMessage(running_->requests, EncodeRendererRequest(request))) {
        RemoveScratchFolder(job);
        return std::nullopt;
    }
    return sent;
}

std::optional<FileFingerprint> ResidentRenderer::DrawnFrom(const Job& job, const QString& absolute) {
    if (!job.itself || !job.source) return job.source;
    const std::optional<FileFingerprint> after = FingerprintOf(absolute);
    if (!after || after->size != job.source->size || after->sha256 != job.source->sha256) return std::nullopt;
    return job.source;
}

bool ResidentRenderer::Expect(const QString& path, int slideWidth) {
    if (useFallback_) return true;
    if (!running_ || !running_->temp || !ReadyNow()) {
        // Sent by the next Open, after its own presentation.
        Remember(Hint{path, slideWidth});
        // Still starting: the caller may say it again later.
        return !running_ || running_->startAnswer.has_value();
    }
    SendAhead(Hint{path, slideWidth});
    return true;
}

void ResidentRenderer::Remember(Hint hint) {
    const QString absolute = QDir(hint.path).absolutePath();
    for (const Hint& held : hints_) {
        if (QDir(held.path).absolutePath() == absolute && held.slideWidth == hint.slideWidth) return;
    }
    hints_.push_back(std::move(hint));
    while (hints_.size() > kRequestsInFlight) hints_.pop_front();
}

void ResidentRenderer::SendAhead(const Hint& hint) {
    const QString absolute = QDir(hint.path).absolutePath();
    for (const Ahead& sent : running_->ahead) {
        if (sent.path == absolute && sent.slideWidth == hint.slideWidth) return;
    }
    // Room for one whose slides are drawn, one waiting for the drawing and
    // one being exported; a renderer to be replaced finishes what it has
    // first.
    if (running_->ahead.size() >= kRequestsInFlight || Worn()) return;
    const QFileInfo file(absolute);
    if (!file.isFile()) return;
    // One for another folder's links waits for its turn and a renderer of
    // its own.
    if (LinkFolderFor(absolute) != running_->linkFolder) return;
    try {
        const auto sent = std::chrono::steady_clock::now();
        // A renderer that is gone is found out by the next Open.
        if (const auto job = SendJob(absolute, hint.slideWidth, hint.path))
            running_->ahead.push_back(Ahead{absolute, hint.slideWidth, *job, sent, file.size(), file.lastModified()});
    } catch (const PlatformError&) {
    }
}

void ResidentRenderer::SendRemembered(const QString& absolute, int slideWidth) {
    std::deque<Hint> hints = std::exchange(hints_, {});
    if (!running_ || !running_->ready) return;
    // Those said before this presentation have had their turn.
    for (auto it = hints.begin(); it != hints.end(); ++it) {
        if (QDir(it->path).absolutePath() == absolute && it->slideWidth == slideWidth) {
            hints.erase(hints.begin(), it + 1);
            break;
        }
    }
    for (const Hint& hint : hints) SendAhead(hint);
}

RendererAnswer ResidentRenderer::AnswerFor(const QString& path, std::chrono::steady_clock::time_point sent,
                                           EventPump& pump, Silence* why) {
    Silence silence = Silence::kGone;
    const auto message = Answer(pump, sent + settings_.timeLimit, true, &silence);
    if (why != nullptr) *why = silence;
    const auto answer = message ? DecodeRendererAnswer(*message) : std::nullopt;
    if (answer && !std::holds_alternative<RendererReady>(*answer)) return *answer;
    // Hung, too big, gone or talking nonsense: either way it takes nothing
    // more.
    Discard();
    constexpr auto kStopped = RendererFailureKind::kStopped;
    if (message) {
        return RendererFailure{
            kStopped, QStringLiteral("The renderer answered something this program does not know while opening "
                                     "\"%1\", and was stopped.")
                          .arg(path)};
    }
    switch (silence) {
        case Silence::kTimedOut:
            return RendererFailure{kStopped,
                                   QStringLiteral("LibreOffice took longer than %1 to open \"%2\" and was stopped.")
                                       .arg(TimeLimitText(settings_.timeLimit), path)};
        case Silence::kOverMemory:
            return RendererFailure{kStopped, QStringLiteral("%1 needs more memory than allowed (%2 MB).")
                                                 .arg(path)
                                                 .arg(settings_.deckMemoryLimitKiB / 1024)};
        case Silence::kGone:
            break;
    }
    return RendererFailure{kStopped, QStringLiteral("LibreOffice stopped while opening \"%1\".").arg(path)};
}

bool ResidentRenderer::StartReady(const QString& linkFolder, EventPump& pump) {
    Start(linkFolder);
    if (useFallback_) return false;
    if (running_->ready) return true;
    Silence silence = Silence::kGone;
    const auto answer = running_->startAnswer
                            ? std::exchange(running_->startAnswer, std::nullopt)
                            : Answer(pump, std::chrono::steady_clock::now() + kStartLimit, false, &silence);
    if (const auto why = WhyNotReady(answer, silence == Silence::kTimedOut, settings_.rendererProgram)) {
        FallBack(*why);
        return false;
    }
    running_->ready = true;
    return true;
}

ResidentRenderer::Job ResidentRenderer::SendOrThrow(const QString& absolute, int slideWidth, const QString& path) {
    if (auto job = SendJob(absolute, slideWidth, path)) return *job;
    Retire();
    throw PlatformError(kErrPresentationFailed, QStringLiteral("LibreOffice stopped while opening \"%1\".").arg(path));
}

RendererAnswer ResidentRenderer::AnswerWithCompany(const QString& path, std::chrono::steady_clock::time_point sent,
                                                   const QString& absolute, int slideWidth, EventPump& pump,
                                                   bool* overMemoryBeside) {
    // What the caller said comes next goes in now, so LibreOffice exports
    // it while this presentation's slides are drawn.
    SendRemembered(absolute, slideWidth);
    const bool company = running_ && !running_->ahead.empty();
    Silence silence = Silence::kGone;
    RendererAnswer answer = AnswerFor(path, sent, pump, &silence);
    *overMemoryBeside = company && silence == Silence::kOverMemory;
    return answer;
}

void ResidentRenderer::StartsNext() {
    if (running_ && !running_->ahead.empty()) running_->ahead.front().sent = std::chrono::steady_clock::now();
}

std::optional<ResidentRenderer::Ahead> ResidentRenderer::TakeAhead(const QString& path, int slideWidth,
                                                                   EventPump& pump) {
    const QString absolute = QDir(path).absolutePath();
    while (running_ && !running_->ahead.empty()) {
        Ahead ahead = std::move(running_->ahead.front());
        running_->ahead.pop_front();
        const QFileInfo file(absolute);
        if (ahead.path == absolute && ahead.slideWidth == slideWidth && file.size() == ahead.size &&
            file.lastModified() == ahead.modified)
            return ahead;
        // Something else came next: its answer is read and set aside; a
        // renderer that failed on it is replaced without blaming this one.
        const RendererAnswer answer = AnswerFor(ahead.path, ahead.sent, pump);
        RemoveScratchFolder(ahead.job.folder);
        if (!Stopped(answer)) {
            StartsNext();
            RetireWhenWorn();
        }
    }
    return std::nullopt;
}

std::unique_ptr<PresentationApplication> ResidentRenderer::Open(const QString& path, const QString& scratchFolder,
                                                                int slideWidth, EventPump& pump) {
    if (const auto shortage = OpenFileShortage()) throw PlatformError(kErrAutomation, *shortage);
    try {
        auto ahead = TakeAhead(path, slideWidth, pump);
        const QString absolute = QDir(path).absolutePath();
        // Links followed within the presentation's folder: a renderer that
        // may read another folder is not the one for it.
        const QString linkFolder = LinkFolderFor(absolute);
        if (!ahead && running_ && running_->linkFolder != linkFolder) Retire();
        if (!StartReady(linkFolder, pump)) return OpenWithFallback(path, scratchFolder, slideWidth, pump);

        const auto sent = ahead ? ahead->sent : std::chrono::steady_clock::now();
        Job job = ahead ? ahead->job : SendOrThrow(absolute, slideWidth, path);
        // The slides appear in the job's folder one by one as they are drawn.
        struct Watched {
            QString& folder;
            ~Watched() { folder.clear(); }
        } watched{watchedFolder_};
        WatchFolder(job.folder);
        bool overMemoryBeside = false;
        RendererAnswer answer = AnswerWithCompany(path, sent, absolute, slideWidth, pump, &overMemoryBeside);
        if (overMemoryBeside) {
            // The memory bound was passed while LibreOffice had the next
            // presentation too: which of them took the memory is not known.
            // This one goes again, alone, on a fresh renderer.
            RemoveScratchFolder(job.folder);
            if (!StartReady(linkFolder, pump)) return OpenWithFallback(path, scratchFolder, slideWidth, pump);
            job = SendOrThrow(absolute, slideWidth, path);
            WatchFolder(job.folder);
            answer = AnswerFor(path, std::chrono::steady_clock::now(), pump);
        }
        if (!Stopped(answer)) StartsNext();
        // The images move into this presentation's own folder, and the
        // job's copy goes.
        const QString drawn = scratchFolder + QStringLiteral("/drawn");
        const auto* failure = std::get_if<RendererFailure>(&answer);
        const bool moved = failure != nullptr || MoveFileFolder(job.folder + QStringLiteral("/drawn"), drawn);
        RemoveScratchFolder(job.folder);
        if (!moved) {
            throw PlatformError(kErrPresentationFailed,
                                QStringLiteral("\"%1\" could not be opened: its slides could not be moved to \"%2\".")
                                    .arg(path, drawn));
        }
        if (!Stopped(answer)) RetireWhenWorn();
        if (failure == nullptr) {
            return DrawnSlides(path, drawn, DrawnFrom(job, absolute));
        }
        const int number = failure->kind == RendererFailureKind::kMissing      ? kErrFileNotFound
                           : failure->kind == RendererFailureKind::kUnreadable ? kErrPermissionDenied
                                                                               : kErrPresentationFailed;
        throw PlatformError(number, failure->text);
    } catch (const StopRequested&) {
        // The answer to a request in flight would come to nobody.
        Discard();
        throw;
    }
}

}  // namespace orvellis
