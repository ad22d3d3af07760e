#include "platform/renderer_protocol.h"

#include <cerrno>
#include <cstdint>

#include <unistd.h>

namespace orvellis {
namespace {

// Far more than any path or message needs; a length beyond it means the
// stream is not ours.
constexpr quint32 kMaxFieldBytes = 16 * 1024 * 1024;
constexpr quint32 kMaxFields = 64;

void AppendNumber(QByteArray& out, quint32 value) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::optional<quint32> NumberAt(const QByteArray& bytes, qsizetype at) {
    if (at + 4 > bytes.size()) return std::nullopt;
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

std::optional<RendererMessage> ReadRendererMessage(int fd, RendererMessageReader& reader) {
    for (;;) {
        if (auto message = reader.Take()) return message;
        if (reader.Broken()) return std::nullopt;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        reader.Feed(buffer, n);
    }
}

std::optional<RendererMessage> RendererMessageReader::Take() {
    if (broken_) return std::nullopt;
    const auto count = NumberAt(pending_, 0);
    if (!count) return std::nullopt;
    if (*count > kMaxFields) {
        broken_ = true;
        return std::nullopt;
    }
    RendererMessage message;
    qsizetype at = 4;
    for (quint32 i = 0; i < *count; ++i) {
        const auto length = NumberAt(pending_, at);
        if (!length) return std::nullopt;
        if (*length > kMaxFieldBytes) {
            broken_ = true;
            return std::nullopt;
        }
        if (at + 4 + static_cast<qsizetype>(*length) > pending_.size()) return std::nullopt;
        message.append(pending_.mid(at + 4, *length));
        at += 4 + static_cast<qsizetype>(*length);
    }
    pending_.remove(0, at);
    return message;
}

}  // namespace orvellis
