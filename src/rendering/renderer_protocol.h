#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace orvellis {

// The messages between the resident renderer and its owner, written down
// with the owner's handling of each in renderer_protocol.md beside this
// file. A message is a list of fields, each any bytes (a path may hold any
// byte but NUL, and no byte is special here): a 32-bit little-endian field
// count, then each field as a 32-bit little-endian length and its bytes.
// Both sides build and read messages only through the types and the
// encode/decode pairs below, so the words on the wire live in one place.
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

// Reads what has come on `fd` into `reader`, waiting up to `waitMs` for the
// first bytes and taking whatever else is there already: 1 when something
// came, 0 when nothing did, -1 at the end of the stream (the other side is
// gone) or on an error. For a side that does other things between messages.
int ReadAvailable(int fd, RendererMessageReader& reader, int waitMs);

// The descriptors the renderer finds its two pipes on, beside the standard
// streams (which are LibreOffice's to chatter on).
inline constexpr int kRendererRequestFd = 3;  // owner to renderer
inline constexpr int kRendererAnswerFd = 4;   // renderer to owner

// The version of the messages below. The renderer says it in its first
// message, and the owner uses a renderer only of its own version: one of
// another build (an older one left in the program folder) could read a
// request differently and draw the wrong thing without failing. Raised with
// every change to a message, a field or a failure kind.
inline constexpr int kRendererProtocolVersion = 1;

// Owner to renderer, the only request there is: open the presentation at
// `source` and write one JPEG per shown slide, Slide1.jpg ..., into
// `folder` (which exists and is empty), `width` pixels wide (0 for 96 dots
// per inch of the page). `name` is how the user knows the presentation, as
// UTF-8, for the texts of a failure (`source` is usually the owner's copy
// of it in the renderer's own folder). The paths are the file system's own
// bytes.
struct RendererRequest {
    QByteArray source;
    QByteArray folder;
    int width = 0;
    QByteArray name;
    bool operator==(const RendererRequest&) const = default;
};

// Renderer to owner. Once after its start, LibreOffice running:
struct RendererReady {
    int version = kRendererProtocolVersion;
    bool operator==(const RendererReady&) const = default;
};
// The slides of the presentation asked for are written:
struct RendererDrawn {
    int slides = 0;
    bool operator==(const RendererDrawn&) const = default;
};
// Why it could not be done. The owner tells the user `text` as it is and
// acts on `kind` (renderer_protocol.md says how).
enum class RendererFailureKind {
    kStart,            // LibreOffice could not start; in place of ready
    kMissing,          // the presentation is not there
    kPassword,         // it is protected by a password
    kUnreadable,       // it may not be read
    kNotPresentation,  // it is not a file, or LibreOffice cannot open it
    kNoSlides,         // it has nothing to show
    kOther,            // anything else, a request not understood included
    // Never sent by the renderer: the owner's word for a renderer it found
    // gone, past the time limit or the memory bound, or answering out of
    // turn, and stopped.
    kStopped,
};
struct RendererFailure {
    RendererFailureKind kind = RendererFailureKind::kOther;
    QString text;
    bool operator==(const RendererFailure&) const = default;
};
using RendererAnswer = std::variant<RendererReady, RendererDrawn, RendererFailure>;

// One pair per direction, used by both sides. A decode gives nothing for a
// message that is not one of ours: another first word, another number of
// fields, a number that is not plain decimal digits or passes the largest
// int, a failure kind not listed above. A bare {"ready"}, which renderers said before they had a
// version, reads as ready with version 0.
RendererMessage EncodeRendererRequest(const RendererRequest& request);
std::optional<RendererRequest> DecodeRendererRequest(const RendererMessage& message);
RendererMessage EncodeRendererAnswer(const RendererAnswer& answer);
std::optional<RendererAnswer> DecodeRendererAnswer(const RendererMessage& message);

}  // namespace orvellis
