// The messages between orvellis-convert and the renderer service.

#include "service/service_protocol.h"

#include "platform/filesystem.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvellis {
namespace {

TEST(ServiceProtocol, EveryMessageComesBackAsItWent) {
    // A name holding every byte but NUL and "/", most of them not UTF-8.
    QByteArray everyByte;
    for (int b = 1; b < 256; ++b)
        if (b != '/') everyByte.append(static_cast<char>(b));
    const QString strange = PathFromNative("/tmp/" + everyByte);
    const ServiceRequest requests[] = {
        ServiceHello{},
        ServiceHello{kServiceProtocolVersion, 0, 1, 0, true, true},
        ServiceHello{7, 604800, 86400, 1048576, false, true},
        ServiceOpen{strange, 0},
        ServiceOpen{"/a b/c.pptx", 4096},
        ServiceExpect{strange, 1920},
        ServiceStop{},
    };
    for (const ServiceRequest& request : requests) {
        const auto back = DecodeServiceRequest(EncodeServiceRequest(request));
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == request) << request.index();
    }
    const ServiceAnswer answers[] = {
        ServiceWelcome{kServiceProtocolVersion, 4242},
        ServiceRefused{"the renderer service of user 0 serves no other user (you are user 65534)"},
        ServiceDrawn{PathFromNative("/run/user/1/orvellis/drawn-\xff/drawn"), QByteArray(64, 'a'), qint64{5} << 30,
                     -1700000000123456789},
        ServiceDrawn{"/run/user/1/orvellis/drawn-x/drawn", QByteArray(), 0, 0},
        ServiceFailed{-2147467259, "LibreOffice stopped while opening \"" + strange + "\"."},
        ServiceFailed{std::numeric_limits<int>::max(), ""},
        ServiceFailed{53, "caf\u00e9"},
        ServiceUnavailable{"it ended as it started"},
        ServiceDrawing{0},
        ServiceDrawing{120},
    };
    for (const ServiceAnswer& answer : answers) {
        const auto back = DecodeServiceAnswer(EncodeServiceAnswer(answer));
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == answer) << answer.index();
    }
}

TEST(ServiceProtocol, WhatIsNotOneOfOursIsRefused) {
    const RendererMessage requests[] = {
        {},
        {"hello"},
        {"hello", "1", "600", "600", "2048", "0"},         // a field short
        {"hello", "1", "-1", "600", "2048", "0", "0"},     // no negative idle time
        {"hello", "1", "600", "0", "2048", "0", "0"},      // no time limit of nothing
        {"hello", "1", "600", "600", "2048", "yes", "0"},  // flags are 0 or 1
        {"hello", "1", " 600", "600", "2048", "0", "0"},   // nothing around a number
        {"hello", "1", "99999999999", "600", "2048", "0", "0"},
        {"open", "", "0"},
        {"open", "/a.pptx", "-5"},
        {"open", "/a.pptx", "/tmp/x", "0"},  // the caller names no folder
        {"open", "/a.pptx", "0", "extra"},
        {"expect", "/a.pptx"},
        {"stop", "now"},
        {"welcome", "1", "2"},  // an answer is no request
    };
    for (const RendererMessage& message : requests)
        EXPECT_FALSE(DecodeServiceRequest(message)) << message.join(' ').toStdString();
    const RendererMessage answers[] = {
        {},
        {"welcome", "1", "0"},
        {"welcome", "1"},
        {"failed", "x", "text"},
        {"drawn", "3"},
        {"hello"},
        {"drawn", "", ""},                         // no folder
        {"drawn", "/run/x/drawn-a/drawn", "abc"},  // not a SHA-256
        {"drawn", "/run/x/drawn-a/drawn", QByteArray(64, 'g')},
    };
    for (const RendererMessage& message : answers)
        EXPECT_FALSE(DecodeServiceAnswer(message)) << message.join(' ').toStdString();
}

}  // namespace
}  // namespace orvellis
