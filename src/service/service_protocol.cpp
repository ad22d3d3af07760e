#include "service/service_protocol.h"

#include "platform/filesystem.h"
#include "platform/process.h"

#include <limits>

namespace orvellis {
namespace {

// Error numbers may be negative; the rest are checked where they are read.
std::optional<int> NumberIn(const QByteArray& field) {
    const auto value = DecimalIn(field, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

std::optional<bool> FlagIn(const QByteArray& field) {
    if (field == "0") return false;
    if (field == "1") return true;
    return std::nullopt;
}

QByteArray Bytes(const QString& text) { return NativeFromPath(text); }
QString Text(const QByteArray& bytes) { return PathFromNative(bytes); }
QByteArray Number(int value) { return QByteArray::number(value); }
QByteArray Flag(bool value) { return value ? "1" : "0"; }

template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};

}  // namespace

RendererMessage EncodeServiceRequest(const ServiceRequest& request) {
    return std::visit(Overloaded{
                          [](const ServiceHello& m) -> RendererMessage {
                              return {"hello",
                                      Number(m.version),
                                      Number(m.keepWarmSeconds),
                                      Number(m.timeLimitSeconds),
                                      Number(m.deckMemoryMiB),
                                      Flag(m.followLocalLinks),
                                      Flag(m.useNetwork)};
                          },
                          [](const ServiceOpen& m) -> RendererMessage {
                              return {"open", Bytes(m.path), Number(m.width)};
                          },
                          [](const ServiceExpect& m) -> RendererMessage {
                              return {"expect", Bytes(m.path), Number(m.width)};
                          },
                          [](const ServiceStop&) -> RendererMessage { return {"stop"}; },
                      },
                      request);
}

std::optional<ServiceRequest> DecodeServiceRequest(const RendererMessage& m) {
    if (m.isEmpty()) return std::nullopt;
    const QByteArray& word = m[0];
    if (word == "hello" && m.size() == 7) {
        const auto version = NumberIn(m[1]), keepWarm = NumberIn(m[2]), limit = NumberIn(m[3]), memory = NumberIn(m[4]);
        const auto links = FlagIn(m[5]), network = FlagIn(m[6]);
        if (!version || !keepWarm || !limit || !memory || !links || !network) return std::nullopt;
        if (*keepWarm < 0 || *limit < 1 || *memory < 0) return std::nullopt;
        return ServiceHello{*version, *keepWarm, *limit, *memory, *links, *network};
    }
    if (word == "open" && m.size() == 3) {
        const auto width = NumberIn(m[2]);
        if (!width || *width < 0 || m[1].isEmpty()) return std::nullopt;
        return ServiceOpen{Text(m[1]), *width};
    }
    if (word == "expect" && m.size() == 3) {
        const auto width = NumberIn(m[2]);
        if (!width || *width < 0 || m[1].isEmpty()) return std::nullopt;
        return ServiceExpect{Text(m[1]), *width};
    }
    if (word == "stop" && m.size() == 1) return ServiceStop{};
    return std::nullopt;
}

RendererMessage EncodeServiceAnswer(const ServiceAnswer& answer) {
    return std::visit(Overloaded{
                          [](const ServiceWelcome& m) -> RendererMessage {
                              return {"welcome", Number(m.version), Number(m.pid)};
                          },
                          [](const ServiceRefused& m) -> RendererMessage {
                              return {"refused", Bytes(m.text)};
                          },
                          [](const ServiceDrawn& m) -> RendererMessage {
                              return {"drawn", Bytes(m.folder), m.sha256, QByteArray::number(m.size),
                                      QByteArray::number(m.modifiedNs)};
                          },
                          [](const ServiceFailed& m) -> RendererMessage {
                              return {"failed", Number(m.number), Bytes(m.description)};
                          },
                          [](const ServiceUnavailable& m) -> RendererMessage {
                              return {"unavailable", Bytes(m.why)};
                          },
                          [](const ServiceDrawing& m) -> RendererMessage {
                              return {"drawing", Number(m.slides)};
                          },
                      },
                      answer);
}

std::optional<ServiceAnswer> DecodeServiceAnswer(const RendererMessage& m) {
    if (m.isEmpty()) return std::nullopt;
    const QByteArray& word = m[0];
    if (word == "welcome" && m.size() == 3) {
        const auto version = NumberIn(m[1]), pid = NumberIn(m[2]);
        if (!version || !pid || *pid < 1) return std::nullopt;
        return ServiceWelcome{*version, *pid};
    }
    if (word == "refused" && m.size() == 2) return ServiceRefused{Text(m[1])};
    if (word == "drawn" && m.size() == 5) {
        // Hexadecimal digits of a SHA-256, or nothing.
        const bool hash = m[2].isEmpty() || (m[2].size() == 64 && QByteArray::fromHex(m[2]).toHex() == m[2]);
        const auto size = DecimalIn(m[3], 0, std::numeric_limits<qint64>::max());
        const auto modified = DecimalIn(m[4], std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        if (m[1].isEmpty() || !hash || !size || !modified) return std::nullopt;
        return ServiceDrawn{Text(m[1]), m[2], *size, *modified};
    }
    if (word == "failed" && m.size() == 3) {
        const auto number = NumberIn(m[1]);
        if (!number) return std::nullopt;
        return ServiceFailed{*number, Text(m[2])};
    }
    if (word == "unavailable" && m.size() == 2) return ServiceUnavailable{Text(m[1])};
    if (word == "drawing" && m.size() == 2) {
        const auto slides = NumberIn(m[1]);
        if (!slides || *slides < 0) return std::nullopt;
        return ServiceDrawing{*slides};
    }
    return std::nullopt;
}

}  // namespace orvellis
