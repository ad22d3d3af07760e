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
// Owner to renderer: {"open", SOURCE, FOLDER, WIDTH, NAME}: open the
// presentation SOURCE and write one JPEG per shown slide, Slide1.jpg ...,
// into FOLDER (which exists and is empty), WIDTH pixels wide (decimal; 0 for
// 96 dots per inch of the page). NAME is how the user knows the
// presentation, for the texts of a failure (SOURCE is usually the owner's
// copy of it in the renderer's own folder).
// Renderer to owner: {"ready"} once after its start; {"ok", N} for N slides
// written; {"fail", KIND, TEXT} with KIND one of "start", "missing",
// "password", "unreadable", "not-presentation", "no-slides", "other".
using RendererMessage = QList<QByteArray>;

// The most a message may hold, its framing included. A request names two
// paths and a number, an answer one line of text: far less. A message that
// says it is larger is refused as soon as its size is known, and its bytes
// are passed over as they come, so the stream goes on with the next one.
inline constexpr qsizetype kMaxRendererMessageBytes = 1024 * 1024;

// Writes one whole message; false when the other end is gone.
bool WriteRendererMessage(int fd, const RendererMessage& message);

// Takes bytes as they come and hands out whole messages. Each byte is
// looked at once and each field copied once, however the bytes are cut.
class RendererMessageReader {
public:
    void Feed(const char* data, qsizetype size);
    // The next whole message, if one has arrived. A count of fields
    // beyond any message of ours breaks the stream: Broken() is then true.
    std::optional<RendererMessage> Take();
    bool Broken() const { return broken_; }
    // True once for each message refused for its size (see above).
    bool TakeRefusal();

private:
    // Drops what has been read, now and then, so the buffer stays small
    // without moving bytes on every message.
    void Compact();

    QByteArray pending_;
    qsizetype at_ = 0;  // the first byte of pending_ not yet read
    // The message being read: its field count once known, the fields read
    // so far, the bytes it has announced.
    std::optional<quint32> fieldCount_;
    RendererMessage fields_;
    qsizetype announced_ = 0;
    // A message refused for its size: the bytes of the field in hand still
    // to pass over, and whether the refusal is still to be taken.
    bool skipping_ = false;
    qsizetype skipBytes_ = 0;
    quint32 skipFieldsLeft_ = 0;
    bool refusalPending_ = false;
    bool broken_ = false;
};

// The next whole message from `fd` through `reader` (which keeps what came
// beyond it for the next call), waiting as long as it takes; nothing at the
// end of the stream or on a broken one. A message refused for its size
// comes back as an empty message with `*refused` set (when given).
std::optional<RendererMessage> ReadRendererMessage(int fd, RendererMessageReader& reader, bool* refused = nullptr);

}  // namespace orvellis
