#include "rendering/renderer_protocol.h"

#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>

#include <poll.h>
#include <unistd.h>

namespace orvellis {
namespace {

// More fields than any message of ours has: the stream is not ours.
constexpr quint32 kMaxFields = 64;

// The words of the messages and of the failure kinds on the wire.
constexpr char kOpenWord[] = "open";
constexpr char kReadyWord[] = "ready";
constexpr char kDrawnWord[] = "ok";
constexpr char kFailWord[] = "fail";

struct KindWord {
    RendererFailureKind kind;
    const char* word;
};
constexpr KindWord kKindWords[] = {
    {RendererFailureKind::kStart, "start"},
    {RendererFailureKind::kMissing, "missing"},
    {RendererFailureKind::kPassword, "password"},
    {RendererFailureKind::kUnreadable, "unreadable"},
    {RendererFailureKind::kNotPresentation, "not-presentation"},
    {RendererFailureKind::kNoSlides, "no-slides"},
    {RendererFailureKind::kOther, "other"},
    {RendererFailureKind::kStopped, "stopped"},
};

QByteArray WordOf(RendererFailureKind kind) {
    for (const KindWord& entry : kKindWords)
        if (entry.kind == kind) return entry.word;
    return "other";
}

std::optional<RendererFailureKind> KindOf(const QByteArray& word) {
    for (const KindWord& entry : kKindWords)
        if (word == entry.word) return entry.kind;
    return std::nullopt;
}

// A count, width or version: decimal digits only, as QByteArray::number
// writes them for a number of 0 or more. QByteArray::toInt would also take
// a sign and spaces around it, and a message with those is not ours.
std::optional<int> NumberIn(const QByteArray& field) {
    if (field.isEmpty()) return std::nullopt;
    qint64 value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int>::max()) return std::nullopt;
    }
    return static_cast<int>(value);
}

}  // namespace

RendererMessage EncodeRendererRequest(const RendererRequest& request) {
    return {kOpenWord, request.source, request.folder, QByteArray::number(request.width), request.name};
}

std::optional<RendererRequest> DecodeRendererRequest(const RendererMessage& message) {
    if (message.size() != 5 || message[0] != kOpenWord) return std::nullopt;
    const auto width = NumberIn(message[3]);
    if (!width) return std::nullopt;
    return RendererRequest{message[1], message[2], *width, message[4]};
}

RendererMessage EncodeRendererAnswer(const RendererAnswer& answer) {
    if (const auto* ready = std::get_if<RendererReady>(&answer))
        return {kReadyWord, QByteArray::number(ready->version)};
    if (const auto* drawn = std::get_if<RendererDrawn>(&answer)) return {kDrawnWord, QByteArray::number(drawn->slides)};
    const auto& failure = std::get<RendererFailure>(answer);
    return {kFailWord, WordOf(failure.kind), failure.text.toUtf8()};
}

std::optional<RendererAnswer> DecodeRendererAnswer(const RendererMessage& message) {
    if (message.isEmpty()) return std::nullopt;
    const QByteArray& word = message[0];
    if (word == kReadyWord && message.size() == 1) return RendererReady{0};
    if (word == kReadyWord && message.size() == 2) {
        if (const auto version = NumberIn(message[1])) return RendererReady{*version};
    } else if (word == kDrawnWord && message.size() == 2) {
        if (const auto slides = NumberIn(message[1])) return RendererDrawn{*slides};
    } else if (word == kFailWord && message.size() == 3) {
        if (const auto kind = KindOf(message[1])) return RendererFailure{*kind, QString::fromUtf8(message[2])};
    }
    return std::nullopt;
}

bool WriteRendererMessage(int fd, const RendererMessage& message) {
    QByteArray out;
    AppendNumber(out, static_cast<quint32>(message.size()));
    for (const QByteArray& field : message) {
        AppendNumber(out, static_cast<quint32>(field.size()));
        out.append(field);
    }
    // A renderer that has gone is a failed write, not the end of its owner.
    return WriteAll(fd, out);
}

std::optional<RendererMessage> ReadRendererMessage(int fd, RendererMessageReader& reader, bool* refused) {
    for (;;) {
        if (auto message = reader.Take()) return message;
        if (reader.Broken()) return std::nullopt;
        if (reader.TakeRefusal()) {
            if (refused != nullptr) *refused = true;
            return RendererMessage{};
        }
        char buffer[64 * 1024];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        reader.Feed(buffer, n);
    }
}

int ReadAvailable(int fd, RendererMessageReader& reader, int waitMs) {
    pollfd item{fd, POLLIN, 0};
    int got = 0;
    while (::poll(&item, 1, got > 0 ? 0 : waitMs) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            reader.Feed(buffer, n);
            got = 1;
        } else if (n == 0 || errno != EINTR) {
            return -1;
        }
    }
    return got;
}

void RendererMessageReader::Feed(const char* data, qsizetype size) {
    // Bytes of a refused message are passed over without being kept.
    if (skipping_ && skipBytes_ > 0 && at_ == pending_.size()) {
        const qsizetype passed = std::min(size, skipBytes_);
        skipBytes_ -= passed;
        data += passed;
        size -= passed;
    }
    pending_.append(data, size);
}

bool RendererMessageReader::TakeRefusal() { return std::exchange(refusalPending_, false); }

void RendererMessageReader::Compact() {
    if (at_ == pending_.size()) {
        pending_.clear();
        at_ = 0;
    } else if (at_ > 64 * 1024 && at_ * 2 > pending_.size()) {
        pending_.remove(0, at_);
        at_ = 0;
    }
}

std::optional<RendererMessage> RendererMessageReader::Take() {
    for (;;) {
        // A refusal is answered before anything that came after it.
        if (broken_ || refusalPending_) return std::nullopt;
        const qsizetype available = pending_.size() - at_;
        if (skipping_) {
            const qsizetype passed = std::min(available, skipBytes_);
            at_ += passed;
            skipBytes_ -= passed;
            if (skipBytes_ > 0) {
                Compact();
                return std::nullopt;
            }
            if (skipFieldsLeft_ == 0) {
                skipping_ = false;
                continue;
            }
            if (pending_.size() - at_ < 4) {
                Compact();
                return std::nullopt;
            }
            skipBytes_ = NumberAt(pending_, at_);
            at_ += 4;
            --skipFieldsLeft_;
            continue;
        }
        if (!fieldCount_) {
            if (available < 4) {
                Compact();
                return std::nullopt;
            }
            const quint32 count = NumberAt(pending_, at_);
            if (count > kMaxFields) {
                broken_ = true;
                return std::nullopt;
            }
            at_ += 4;
            fieldCount_ = count;
            announced_ = 4 + 4 * static_cast<qsizetype>(count);
            fields_.clear();
            continue;
        }
        if (fields_.size() == static_cast<qsizetype>(*fieldCount_)) {
            fieldCount_.reset();
            Compact();
            return std::exchange(fields_, {});
        }
        if (available < 4) {
            Compact();
            return std::nullopt;
        }
        const qsizetype length = NumberAt(pending_, at_);
        if (announced_ + length > kMaxRendererMessageBytes) {
            // Refused now, passed over as it comes.
            at_ += 4;
            skipping_ = true;
            skipBytes_ = length;
            skipFieldsLeft_ = *fieldCount_ - static_cast<quint32>(fields_.size()) - 1;
            refusalPending_ = true;
            fieldCount_.reset();
            fields_.clear();
            continue;
        }
        if (available < 4 + length) {
            Compact();
            return std::nullopt;
        }
        announced_ += length;
        fields_.append(pending_.mid(at_ + 4, length));
        at_ += 4 + length;
    }
}

}  // namespace orvellis
