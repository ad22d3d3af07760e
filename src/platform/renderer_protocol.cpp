#include "platform/renderer_protocol.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include <unistd.h>

namespace orvellis {
namespace {

// More fields than any message of ours has: the stream is not ours.
constexpr quint32 kMaxFields = 64;

void AppendNumber(QByteArray& out, quint32 value) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

quint32 NumberAt(const QByteArray& bytes, qsizetype at) {
    quint32 value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<quint32>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

}  // namespace

bool WriteRendererMessage(int fd, const RendererMessage& message) {
    QByteArray out;
    AppendNumber(out, static_cast<quint32>(message.size()));
    for (const QByteArray& field : message) {
        AppendNumber(out, static_cast<quint32>(field.size()));
        out.append(field);
    }
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(fd, out.constData() + done, static_cast<std::size_t>(out.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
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
