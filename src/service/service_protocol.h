#pragma once

#include "rendering/renderer_protocol.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace orvellis {

// The messages between orvellis-convert and the renderer service that keeps
// LibreOffice warm between calls, written down with how each side handles
// them in service_protocol.md beside this file. They travel on the
// service's socket in the framing of the renderer's messages (a field
// count, then each field's length and bytes: renderer_protocol.h), and are
// built and read only through the types and encode/decode pairs below.
// Paths and texts are carried as their file-system bytes
// (NativeFromPath), so a name that is not UTF-8 comes back as it went.

// Raised with every change to a message, a field or a rule.
inline constexpr int kServiceProtocolVersion = 3;

// Caller to service, first: who is calling and what its renderer must keep
// to. The service's idle time becomes `keepWarmSeconds` from the end of
// this call.
struct ServiceHello {
    int version = kServiceProtocolVersion;
    int keepWarmSeconds = 600;
    int timeLimitSeconds = 600;
    int deckMemoryMiB = 2048;
    bool followLocalLinks = false;
    bool useNetwork = false;
    bool operator==(const ServiceHello&) const = default;
};
// Draw the presentation at `path` (absolute), slides `width` pixels wide
// (0: 96 dots per inch). The service draws into a folder of its own and
// says which; it never writes into, nor removes, a folder the caller names.
struct ServiceOpen {
    QString path;
    int width = 0;
    bool operator==(const ServiceOpen&) const = default;
};
// The presentation that comes next: the service may start on it.
struct ServiceExpect {
    QString path;
    int width = 0;
    bool operator==(const ServiceExpect&) const = default;
};
// End the service once the calls in hand are answered.
struct ServiceStop {
    bool operator==(const ServiceStop&) const = default;
};
using ServiceRequest = std::variant<ServiceHello, ServiceOpen, ServiceExpect, ServiceStop>;

// Service to caller. The answer to the hello: the service is ready.
struct ServiceWelcome {
    int version = kServiceProtocolVersion;
    int pid = 0;
    bool operator==(const ServiceWelcome&) const = default;
};
// The answer to a hello the service will not serve (another user, another
// version); the connection ends after it.
struct ServiceRefused {
    QString text;
    bool operator==(const ServiceRefused&) const = default;
};
// The slides are in `folder` (Slide1.jpg ...), a folder the service made in
// its own private folder and hands over: the caller moves the slides out
// and removes what is left. `sha256` (hexadecimal digits), `size` and
// `modifiedNs`: of the bytes the renderer read (Presentation::DrawnSource);
// `sha256` empty when that is not known.
struct ServiceDrawn {
    QString folder;
    QByteArray sha256;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const ServiceDrawn&) const = default;
};
// The presentation could not be drawn: the error the caller raises, as the
// renderer in the caller's own process would have raised it.
struct ServiceFailed {
    int number = 0;
    QString description;
    bool operator==(const ServiceFailed&) const = default;
};
// The service cannot keep LibreOffice running (`why`): the caller draws
// this presentation, and the rest, itself.
struct ServiceUnavailable {
    QString why;
    bool operator==(const ServiceUnavailable&) const = default;
};
// While an open is drawn, now and then: how many of its slides are drawn
// so far. Not an answer: the answer to the open still comes.
struct ServiceDrawing {
    int slides = 0;
    bool operator==(const ServiceDrawing&) const = default;
};
using ServiceAnswer =
    std::variant<ServiceWelcome, ServiceRefused, ServiceDrawn, ServiceFailed, ServiceUnavailable, ServiceDrawing>;

RendererMessage EncodeServiceRequest(const ServiceRequest& request);
std::optional<ServiceRequest> DecodeServiceRequest(const RendererMessage& message);
RendererMessage EncodeServiceAnswer(const ServiceAnswer& answer);
std::optional<ServiceAnswer> DecodeServiceAnswer(const RendererMessage& message);

}  // namespace orvellis
