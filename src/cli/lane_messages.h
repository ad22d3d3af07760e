#pragma once

#include "cli/batch_host.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace orvellis {

// The messages between orvellis-convert and its lanes (copies of itself
// started with --worker for -j N), written down in lane_messages.md beside
// this file. Both sides build and read them only through the encode/decode
// pairs below. A message is a list of fields, each any bytes: every text
// travels as the file system's own bytes of it (NativeFromPath), so a name
// that is not UTF-8 arrives as it was, and in the texts of a failure too.
using LaneMessage = QList<QByteArray>;

// The descriptors a lane finds its two pipes on. Its standard error is the
// user's, its standard output nobody's.
inline constexpr int kLaneRequestFd = 3;  // parent to lane
inline constexpr int kLaneAnswerFd = 4;   // lane to parent

// The most a message may hold, its framing included: far more than a
// result with every cause and notice of a presentation. A stream that
// announces a larger one is not ours.
inline constexpr qsizetype kMaxLaneMessageBytes = 16 * 1024 * 1024;

// The bytes of one whole message on the wire.
QByteArray FrameLaneMessage(const LaneMessage& message);
// Writes one whole message; false when the other end is gone.
bool WriteLaneMessage(int fd, const LaneMessage& message);

// Takes bytes as they come and hands out whole messages.
class LaneMessageReader {
public:
    void Feed(const char* data, qsizetype size);
    // The next whole message, if one has arrived. A message too large or
    // whose fields do not fill it exactly breaks the stream: Broken() is
    // then true and nothing more comes out.
    std::optional<LaneMessage> Take();
    bool Broken() const { return broken_; }

private:
    QByteArray pending_;
    bool broken_ = false;
};

// Parent to lane: convert `source` into the movie `movie`.
struct LaneRequest {
    QString source;
    QString movie;
    // The file the lane gets after this one, "" when none: its LibreOffice
    // may start on it while this one's movie is made.
    QString next;
    bool operator==(const LaneRequest&) const = default;
};

// One pair per direction, used by both sides. A lane answers each request
// with the file's result. A decode gives nothing for a message that is not
// one of ours: another first word, another number of fields, a number that
// is not one.
LaneMessage EncodeLaneRequest(const LaneRequest& request);
std::optional<LaneRequest> DecodeLaneRequest(const LaneMessage& message);
LaneMessage EncodeLaneAnswer(const FileResult& result);
std::optional<FileResult> DecodeLaneAnswer(const LaneMessage& message);

}  // namespace orvellis
