#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace orvellis {

// The messages between the resident renderer and its owner. A message is a
// list of fields, each any bytes (a path may hold any byte but NUL, and no
// byte is special here): a 32-bit little-endian field count, then each
// field as a 32-bit little-endian length and its bytes.
//
// Owner to renderer: {"open", SOURCE, FOLDER, WIDTH}: open the presentation
// SOURCE and write one JPEG per shown slide, Slide1.jpg ..., into FOLDER
// (which exists and is empty), WIDTH pixels wide (decimal; 0 for 96 dots
// per inch of the page).
// Renderer to owner: {"ready"} once after its start; {"ok", N} for N slides
// written; {"fail", KIND, TEXT} with KIND one of "start", "missing",
// "password", "unreadable", "not-presentation", "no-slides", "other".
using RendererMessage = QList<QByteArray>;

// Writes one whole message; false when the other end is gone.
bool WriteRendererMessage(int fd, const RendererMessage& message);

// Takes bytes as they come and hands out whole messages.
class RendererMessageReader {
public:
    void Feed(const char* data, qsizetype size) { pending_.append(data, size); }
    // The next whole message, if one has arrived. A message that breaks the
    // framing makes Broken() true.
    std::optional<RendererMessage> Take();
    bool Broken() const { return broken_; }

private:
    QByteArray pending_;
    bool broken_ = false;
};

// The next whole message from `fd` through `reader` (which keeps what came
// beyond it for the next call), waiting as long as it takes; nothing at the
// end of the stream or on a broken message.
std::optional<RendererMessage> ReadRendererMessage(int fd, RendererMessageReader& reader);

}  // namespace orvellis
