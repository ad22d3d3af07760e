#pragma once

#include "renderer/lok_session.h"
#include "rendering/renderer_protocol.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

namespace orvellis {

// Draws the slides of exported presentations on a thread of its own and
// writes each request's answer to the owner, in the order the requests
// came. LibreOffice exports one presentation at a time on the main thread;
// with the drawing here it starts on the next presentation while the slides
// of the one before are drawn and made into JPEGs, instead of waiting for
// them.
class SlideDrawer {
public:
    // Answers go to the descriptor `answers`.
    explicit SlideDrawer(int answers);
    // Draws what is queued and writes its answers, then ends.
    ~SlideDrawer();
    SlideDrawer(const SlideDrawer&) = delete;
    SlideDrawer& operator=(const SlideDrawer&) = delete;

    // Queues an answer that needs no drawing, or an export to draw. At most
    // one waits while another is drawn: a third waits here for its turn, so
    // the exports never run far ahead of the drawing.
    void Add(std::variant<RendererAnswer, LokSession::Exported> step);
    // False once an answer could not be written: the owner is gone.
    bool OwnerListening();

private:
    void Work();

    const int answers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::variant<RendererAnswer, LokSession::Exported>> queue_;
    bool finishing_ = false;
    bool ownerGone_ = false;
    std::thread worker_;
};

}  // namespace orvellis
