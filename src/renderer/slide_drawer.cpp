#include "renderer/slide_drawer.h"

#include <utility>

#include <unistd.h>

namespace orvellis {

namespace {
// Queued steps, the one being drawn not counted.
constexpr std::size_t kMostWaiting = 1;
}  // namespace

SlideDrawer::SlideDrawer(int answers) : answers_(answers), worker_([this] { Work(); }) {}

SlideDrawer::~SlideDrawer() {
    {
        const std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void SlideDrawer::Add(std::variant<RendererAnswer, LokSession::Exported> step) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kMostWaiting || ownerGone_; });
    queue_.push_back(std::move(step));
    lock.unlock();
    changed_.notify_all();
}

bool SlideDrawer::OwnerListening() {
    const std::lock_guard lock(mutex_);
    return !ownerGone_;
}

void SlideDrawer::Work() {
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !queue_.empty() || finishing_; });
        if (queue_.empty()) return;
        auto step = std::move(queue_.front());
        queue_.pop_front();
        const bool ownerGone = ownerGone_;
        lock.unlock();
        changed_.notify_all();
        if (ownerGone) {
            // Nobody reads the answer: the export is only removed.
            if (const auto* exported = std::get_if<LokSession::Exported>(&step)) ::unlink(exported->pdf.constData());
            continue;
        }
        const RendererAnswer answer = std::holds_alternative<RendererAnswer>(step)
                                          ? std::get<RendererAnswer>(step)
                                          : LokSession::Draw(std::get<LokSession::Exported>(step));
        if (!WriteRendererMessage(answers_, EncodeRendererAnswer(answer))) {
            lock.lock();
            ownerGone_ = true;
            lock.unlock();
            changed_.notify_all();
        }
    }
}

}  // namespace orvellis
