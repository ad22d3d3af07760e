// The messages between the renderer and its owner, through a real pipe.

#include "platform/renderer_protocol.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace orvellis {
namespace {

QByteArray Framed(const RendererMessage& message) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::thread writer([&] {
        EXPECT_TRUE(WriteRendererMessage(fds[1], message));
        ::close(fds[1]);
    });
    QByteArray bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    writer.join();
    ::close(fds[0]);
    return bytes;
}

// However the bytes are cut, the same messages come out, whole and in order.
TEST(RendererProtocolTest, MessagesComeOutWholeHoweverTheBytesAreCut) {
    const RendererMessage open{"open", QByteArray("/a/caf\xe9 \0x.pptx", 16), "/tmp/job-1/drawn", "0", "name"};
    const RendererMessage empty{};
    const RendererMessage ok{"ok", "12"};
    const QByteArray stream = Framed(open) + Framed(empty) + Framed(ok);
    for (const qsizetype cut : {qsizetype{1}, qsizetype{3}, qsizetype{7}, stream.size()}) {
        SCOPED_TRACE(cut);
        RendererMessageReader reader;
        QList<RendererMessage> out;
        for (qsizetype at = 0; at < stream.size(); at += cut) {
            reader.Feed(stream.constData() + at, std::min(cut, stream.size() - at));
            while (auto message = reader.Take()) out << *message;
        }
        EXPECT_EQ(out, (QList<RendererMessage>{open, empty, ok}));
        EXPECT_FALSE(reader.Broken());
    }
}

// A message larger than any of ours is refused as soon as its size is
// known, its bytes are passed over as they come, and the next message is
// read as usual; a count of fields no message has breaks the stream.
TEST(RendererProtocolTest, AnOversizedRequestIsRefusedAtOnceAndTheStreamGoesOn) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const QByteArray huge(48 * 1024 * 1024, 'x');
    std::thread writer([&] {
        WriteRendererMessage(fds[1], {"open", huge, "/tmp/f", "0", "n"});
        WriteRendererMessage(fds[1], {"open", "/a.pptx", "/tmp/g", "0", "a.pptx"});
        ::close(fds[1]);
    });
    RendererMessageReader reader;
    bool refused = false;
    const auto first = ReadRendererMessage(fds[0], reader, &refused);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(refused);
    EXPECT_TRUE(first->isEmpty());
    refused = false;
    const auto second = ReadRendererMessage(fds[0], reader, &refused);
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(refused);
    EXPECT_EQ(*second, (RendererMessage{"open", "/a.pptx", "/tmp/g", "0", "a.pptx"}));
    EXPECT_FALSE(ReadRendererMessage(fds[0], reader, &refused).has_value());  // the end
    writer.join();
    ::close(fds[0]);

    RendererMessageReader broken;
    const QByteArray manyFields("\xff\xff\xff\x7f", 4);
    broken.Feed(manyFields.constData(), manyFields.size());
    EXPECT_FALSE(broken.Take().has_value());
    EXPECT_TRUE(broken.Broken());
}

}  // namespace
}  // namespace orvellis
