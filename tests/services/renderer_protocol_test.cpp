// The messages between the renderer and its owner, through a real pipe.

#include "rendering/renderer_protocol.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <limits>
#include <ostream>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace orvellis {

// Readable failures: what a message holds, not its bytes in memory.
void PrintTo(const RendererRequest& r, std::ostream* out) {
    *out << "request{" << r.source.toHex().toStdString() << ", " << r.folder.toHex().toStdString() << ", " << r.width
         << ", " << r.name.toHex().toStdString() << "}";
}
void PrintTo(const RendererReady& r, std::ostream* out) { *out << "ready{" << r.version << "}"; }
void PrintTo(const RendererDrawn& r, std::ostream* out) { *out << "drawn{" << r.slides << "}"; }
void PrintTo(const RendererFailure& r, std::ostream* out) {
    *out << "failure{" << static_cast<int>(r.kind) << ", " << r.text.toStdString() << "}";
}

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

// A message sent through a real pipe and read back as the other side reads it.
RendererMessage ThroughPipe(const RendererMessage& message) {
    const QByteArray bytes = Framed(message);
    RendererMessageReader reader;
    reader.Feed(bytes.constData(), bytes.size());
    const auto read = reader.Take();
    EXPECT_TRUE(read.has_value());
    return read.value_or(RendererMessage{});
}

// Every byte from 0 to 255, NUL included: a path's bytes are no business
// of the protocol.
QByteArray EveryByte() {
    QByteArray bytes;
    for (int b = 0; b < 256; ++b) bytes.append(static_cast<char>(b));
    return bytes;
}

// Every message and every failure kind, as the words on the wire that
// renderer_protocol.md describes: encoded to them exactly, decoded from them
// to what was encoded, through a real pipe; and never taken for a message
// of the other direction.
TEST(RendererProtocolTest, EveryMessageAndFailureKindHasItsWireFormAndComesBackEqual) {
    using K = RendererFailureKind;
    const struct {
        RendererRequest request;
        RendererMessage wire;
    } requests[] = {
        {{"/tmp/r/job-1/deck.pptx", "/tmp/r/job-1/drawn", 1920, "Welcome.pptx"},
         {"open", "/tmp/r/job-1/deck.pptx", "/tmp/r/job-1/drawn", "1920", "Welcome.pptx"}},
        {{"/a/caf\xe9.odp", "/tmp/\xff", 0, "caf\xe9.odp"},
         {"open", "/a/caf\xe9.odp", "/tmp/\xff", "0", "caf\xe9.odp"}},
        {{EveryByte(), EveryByte(), std::numeric_limits<int>::max(), EveryByte()},
         {"open", EveryByte(), EveryByte(), "2147483647", EveryByte()}},
        {{"", "", 0, ""}, {"open", "", "", "0", ""}},
    };
    for (const auto& row : requests) {
        SCOPED_TRACE(row.wire.join(' ').toHex().left(80).toStdString());
        EXPECT_EQ(EncodeRendererRequest(row.request), row.wire);
        EXPECT_EQ(DecodeRendererRequest(ThroughPipe(EncodeRendererRequest(row.request))), row.request);
        EXPECT_FALSE(DecodeRendererAnswer(row.wire).has_value());
    }

    // Texts of every character a byte can name, and beyond.
    QString everyLatin1;
    for (int c = 0; c < 256; ++c) everyLatin1.append(QChar(c));
    const QString wide = QString::fromUtf8("漢字 🚀 \"quoted\"");
    const struct {
        RendererAnswer answer;
        RendererMessage wire;
    } answers[] = {
        {RendererReady{kRendererProtocolVersion}, {"ready", QByteArray::number(kRendererProtocolVersion)}},
        {RendererReady{1}, {"ready", "1"}},
        {RendererDrawn{12}, {"ok", "12"}},
        {RendererDrawn{0}, {"ok", "0"}},
        {RendererFailure{K::kStart, "Not installed."}, {"fail", "start", "Not installed."}},
        {RendererFailure{K::kMissing, wide}, {"fail", "missing", wide.toUtf8()}},
        {RendererFailure{K::kPassword, everyLatin1}, {"fail", "password", everyLatin1.toUtf8()}},
        {RendererFailure{K::kUnreadable, "u"}, {"fail", "unreadable", "u"}},
        {RendererFailure{K::kNotPresentation, "n"}, {"fail", "not-presentation", "n"}},
        {RendererFailure{K::kNoSlides, "s"}, {"fail", "no-slides", "s"}},
        {RendererFailure{K::kOther, ""}, {"fail", "other", ""}},
        {RendererFailure{K::kStopped, "t"}, {"fail", "stopped", "t"}},
    };
    for (const auto& row : answers) {
        SCOPED_TRACE(row.wire.join(' ').left(40).toStdString());
        EXPECT_EQ(EncodeRendererAnswer(row.answer), row.wire);
        EXPECT_EQ(DecodeRendererAnswer(ThroughPipe(EncodeRendererAnswer(row.answer))), row.answer);
        EXPECT_FALSE(DecodeRendererRequest(row.wire).has_value());
    }
    // What renderers said before they had a version.
    EXPECT_EQ(DecodeRendererAnswer({"ready"}), RendererAnswer{RendererReady{0}});
}

// A message that is not one of ours is no message of either direction:
// another word, another number of fields, a number that is not plain
// decimal digits (or too large for one), a failure kind nobody knows.
TEST(RendererProtocolTest, ForeignMessagesAreRefused) {
    const struct {
        const char* why;
        RendererMessage message;
    } foreign[] = {
        {"nothing", {}},
        {"an unknown word", {"close", "/a", "/b", "0", "n"}},
        {"a word in another case", {"OPEN", "/a", "/b", "0", "n"}},
        {"a request short of its name", {"open", "/a", "/b", "0"}},
        {"a request with a field more", {"open", "/a", "/b", "0", "n", "x"}},
        {"a width that is a word", {"open", "/a", "/b", "wide", "n"}},
        {"a negative width", {"open", "/a", "/b", "-1", "n"}},
        {"a width with a sign", {"open", "/a", "/b", "+1", "n"}},
        {"a width with a space", {"open", "/a", "/b", " 12", "n"}},
        {"an empty width", {"open", "/a", "/b", "", "n"}},
        {"a width past the largest int", {"open", "/a", "/b", "2147483648", "n"}},
        {"a ready with a field more", {"ready", "1", "2"}},
        {"a version that is a word", {"ready", "v1"}},
        {"a count without its number", {"ok"}},
        {"a count that is a word", {"ok", "five"}},
        {"a count with a field more", {"ok", "5", "6"}},
        {"a failure without its text", {"fail", "other"}},
        {"a failure with a field more", {"fail", "other", "t", "x"}},
        {"an unknown failure kind", {"fail", "crashed", "t"}},
        {"a failure kind in another case", {"fail", "Other", "t"}},
        {"a failure kind with a NUL", {"fail", QByteArray("other\0", 6), "t"}},
    };
    for (const auto& row : foreign) {
        SCOPED_TRACE(row.why);
        EXPECT_FALSE(DecodeRendererRequest(row.message).has_value());
        EXPECT_FALSE(DecodeRendererAnswer(row.message).has_value());
    }
}

}  // namespace
}  // namespace orvellis
