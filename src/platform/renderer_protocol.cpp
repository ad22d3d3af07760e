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

bool ReadExactly(int fd, char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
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

std::optional<RendererMessage> ReadRendererMessage(int fd) {
    const auto readNumber = [fd]() -> std::optional<quint32> {
        char bytes[4];
        if (!ReadExactly(fd, bytes, sizeof bytes)) return std::nullopt;
        return NumberAt(QByteArray(bytes, sizeof bytes), 0);
    };
    const auto count = readNumber();
    if (!count || *count > kMaxFields) return std::nullopt;
    RendererMessage message;
    for (quint32 i = 0; i < *count; ++i) {
        const auto length = readNumber();
        if (!length || *length > kMaxFieldBytes) return std::nullopt;
        QByteArray field(static_cast<qsizetype>(*length), '\0');
        if (*length > 0 && !ReadExactly(fd, field.data(), *length)) return std::nullopt;
        message.append(field);
    }
    return message;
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
