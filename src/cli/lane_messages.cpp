#include "cli/lane_messages.h"

#include "platform/filesystem.h"
#include "platform/process.h"

#include <cerrno>
#include <cmath>
#include <limits>

#include <unistd.h>

namespace orvellis {
namespace {

constexpr char kConvertWord[] = "convert";
constexpr char kResultWord[] = "result";
// The fields of a result before its causes and notices.
constexpr qsizetype kResultFields = 8;

// A text as the file system's bytes of it, and back: the one pair that
// keeps every byte of a name (see PathFromNative).
QByteArray BytesOf(const QString& text) { return NativeFromPath(text); }
QString TextOf(const QByteArray& bytes) { return PathFromNative(bytes); }

}  // namespace

QByteArray FrameLaneMessage(const LaneMessage& message) {
    QByteArray body;
    for (const QByteArray& field : message) {
        AppendNumber(body, static_cast<quint32>(field.size()));
        body.append(field);
    }
    QByteArray out;
    out.reserve(body.size() + 4);
    AppendNumber(out, static_cast<quint32>(body.size()));
    return out + body;
}

bool WriteLaneMessage(int fd, const LaneMessage& message) {
    // A lane or a parent that has gone is a failed write, not a signal that
    // would end this side before it has put its own work away.
    return WriteAll(fd, FrameLaneMessage(message));
}

void LaneMessageReader::Feed(const char* data, qsizetype size) {
    if (!broken_) pending_.append(data, size);
}

std::optional<LaneMessage> LaneMessageReader::Take() {
    if (broken_ || pending_.size() < 4) return std::nullopt;
    const qsizetype body = NumberAt(pending_, 0);
    if (body > kMaxLaneMessageBytes - 4) {
        broken_ = true;
        return std::nullopt;
    }
    const qsizetype end = 4 + body;
    if (pending_.size() < end) return std::nullopt;
    LaneMessage message;
    for (qsizetype at = 4; at < end;) {
        const qsizetype length = end - at >= 4 ? NumberAt(pending_, at) : -1;
        if (length < 0 || length > end - at - 4) {
            broken_ = true;
            return std::nullopt;
        }
        message.append(pending_.mid(at + 4, length));
        at += 4 + length;
    }
    pending_.remove(0, end);
    return message;
}

LaneMessage EncodeLaneRequest(const LaneRequest& request) {
    return {kConvertWord, BytesOf(request.source), BytesOf(request.movie), BytesOf(request.next)};
}

std::optional<LaneRequest> DecodeLaneRequest(const LaneMessage& message) {
    if (message.size() != 4 || message[0] != kConvertWord) return std::nullopt;
    return LaneRequest{TextOf(message[1]), TextOf(message[2]), TextOf(message[3])};
}

LaneMessage EncodeLaneAnswer(const FileResult& result) {
    LaneMessage message{kResultWord, BytesOf(result.source), BytesOf(result.moviePath), result.ok ? "1" : "0",
                        QByteArray::number(result.slideCount),
                        // As many digits as it takes to read back the same number.
                        QByteArray::number(result.seconds, 'g', std::numeric_limits<double>::max_digits10),
                        QByteArray::number(result.movieBytes), QByteArray::number(result.errors.size())};
    for (const QString& error : result.errors) message.append(BytesOf(error));
    for (const QString& notice : result.notices) message.append(BytesOf(notice));
    return message;
}

std::optional<FileResult> DecodeLaneAnswer(const LaneMessage& message) {
    if (message.size() < kResultFields || message[0] != kResultWord) return std::nullopt;
    if (message[3] != "1" && message[3] != "0") return std::nullopt;
    const auto slides = DecimalIn(message[4], 0, std::numeric_limits<int>::max());
    bool isNumber = false;
    const double seconds = message[5].toDouble(&isNumber);
    const auto bytes = DecimalIn(message[6], -1,  // -1: the size could not be read
                                 std::numeric_limits<qint64>::max());
    const auto errors = DecimalIn(message[7], 0, message.size() - kResultFields);
    if (!slides || !isNumber || !std::isfinite(seconds) || !bytes || !errors) return std::nullopt;
    FileResult result;
    result.source = TextOf(message[1]);
    result.moviePath = TextOf(message[2]);
    result.ok = message[3] == "1";
    result.slideCount = static_cast<int>(*slides);
    result.seconds = seconds;
    result.movieBytes = *bytes;
    for (qsizetype i = kResultFields; i < message.size(); ++i)
        (i < kResultFields + *errors ? result.errors : result.notices) << TextOf(message[i]);
    return result;
}

}  // namespace orvellis
