// The messages between orvellis-convert and its lanes, through a real pipe.

#include "cli/lane_messages.h"
#include "platform/filesystem.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <ostream>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace orvellis {

// Readable failures: the bytes of every text, which is what is checked.
void PrintTo(const LaneRequest& r, std::ostream* out) {
    *out << "request{" << NativeFromPath(r.source).toHex().toStdString() << ", "
         << NativeFromPath(r.movie).toHex().toStdString() << ", " << NativeFromPath(r.next).toHex().toStdString()
         << "}";
}
void PrintTo(const FileResult& r, std::ostream* out) {
    *out << "result{" << NativeFromPath(r.source).toHex().toStdString() << ", "
         << NativeFromPath(r.moviePath).toHex().toStdString() << ", ok " << r.ok << ", " << r.slideCount << " slides, "
         << r.seconds << " s, " << r.movieBytes << " bytes, errors";
    for (const QString& e : r.errors) *out << " " << NativeFromPath(e).toHex().toStdString();
    *out << ", notices";
    for (const QString& n : r.notices) *out << " " << NativeFromPath(n).toHex().toStdString();
    *out << "}";
}

namespace {

// What the other side reads of `message` written into a real pipe.
LaneMessage ThroughPipe(const LaneMessage& message) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::thread writer([&] {
        EXPECT_TRUE(WriteLaneMessage(fds[1], message));
        ::close(fds[1]);
    });
    LaneMessageReader reader;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) reader.Feed(buffer, n);
    writer.join();
    ::close(fds[0]);
    const auto read = reader.Take();
    EXPECT_TRUE(read.has_value());
    EXPECT_FALSE(reader.Take().has_value());
    EXPECT_FALSE(reader.Broken());
    return read.value_or(LaneMessage{});
}

QByteArray Bytes(int first, int last) {
    QByteArray bytes;
    for (int b = first; b <= last; ++b) bytes.append(static_cast<char>(b));
    return bytes;
}

// Names as the file system holds them: bytes, UTF-8 or not. The encoding
// itself takes any byte, NUL and '/' in a name included.
const struct {
    const char* what;
    QByteArray name;
} kNames[] = {
    {"plain", "/home/ann/talk.pptx"},
    {"UTF-8", "/home/ann/caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\x89.odp"},
    {"Latin-1", "/home/ann/\xe9t\xe9/caf\xe9.ppt"},
    {"lone bytes", "/tmp/\xff \x80 \xfe.pptx"},
    {"overlong and surrogate forms", "/tmp/\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80.ppt"},
    {"a cut sequence at the end", "/tmp/deck \xe6\x97"},
    {"quotes, newlines, spaces", "/tmp/it's a \"deck\"\n\t  .ppt"},
    {"every byte from 1 to 255", Bytes(1, 255)},
    {"every byte", Bytes(0, 255)},
    {"empty", ""},
};

// Every name reaches the other side byte for byte, in every field that can
// hold it: the request's paths, the result's paths, its causes and notices.
TEST(LaneMessagesTest, NamesArriveByteForByte) {
    for (const auto& c : kNames) {
        SCOPED_TRACE(c.what);
        const QString name = PathFromNative(c.name);
        const QString movie = PathFromNative(c.name + ".swf");

        const LaneRequest request{name, movie, name + ".next"};
        const LaneMessage requestMessage = EncodeLaneRequest(request);
        // On the wire, the file system's own bytes.
        EXPECT_EQ(requestMessage, (LaneMessage{"convert", c.name, c.name + ".swf", c.name + ".next"}));
        const auto requestRead = DecodeLaneRequest(ThroughPipe(requestMessage));
        ASSERT_TRUE(requestRead.has_value());
        EXPECT_EQ(*requestRead, request);
        EXPECT_EQ(NativeFromPath(requestRead->source), c.name);
        EXPECT_EQ(NativeFromPath(requestRead->movie), c.name + ".swf");
        EXPECT_EQ(NativeFromPath(requestRead->next), c.name + ".next");

        FileResult result;
        result.source = name;
        result.moviePath = movie;
        result.errors << QStringLiteral("\"%1\" could not be opened as a presentation.").arg(name)
                      << QStringLiteral("no movie was written");
        result.notices << QStringLiteral("%1: a font was replaced").arg(name);
        const LaneMessage answerMessage = EncodeLaneAnswer(result);
        ASSERT_GE(answerMessage.size(), 11);
        EXPECT_EQ(answerMessage[1], c.name);
        EXPECT_EQ(answerMessage[2], c.name + ".swf");
        EXPECT_EQ(answerMessage[8], "\"" + c.name + "\" could not be opened as a presentation.");
        const auto answerRead = DecodeLaneAnswer(ThroughPipe(answerMessage));
        ASSERT_TRUE(answerRead.has_value());
        EXPECT_EQ(*answerRead, result);
        EXPECT_EQ(NativeFromPath(answerRead->source), c.name);
        EXPECT_EQ(NativeFromPath(answerRead->moviePath), c.name + ".swf");
        EXPECT_EQ(NativeFromPath(answerRead->errors.value(0)),
                  "\"" + c.name + "\" could not be opened as a presentation.");
        EXPECT_EQ(NativeFromPath(answerRead->notices.value(0)), c.name + ": a font was replaced");
    }
}

// Every kind of result comes back as it was: numbers, the split between
// causes and notices, none of either.
TEST(LaneMessagesTest, ResultsComeBackAsTheyWere) {
    const auto Result = [](bool ok, int slides, double seconds, qint64 bytes, QStringList errors, QStringList notices) {
        FileResult r;
        r.source = QStringLiteral("/in/a.ppt");
        r.moviePath = ok ? QStringLiteral("/out/a.swf") : QString();
        r.ok = ok;
        r.slideCount = slides;
        r.seconds = seconds;
        r.movieBytes = bytes;
        r.errors = errors;
        r.notices = notices;
        return r;
    };
    const struct {
        const char* what;
        FileResult result;
        LaneMessage wire;
    } cases[] = {
        {"converted",
         Result(true, 12, 1.5, 734003, {}, {}),
         {"result", "/in/a.ppt", "/out/a.swf", "1", "12", "1.5", "734003", "0"}},
        {"converted with notices",
         Result(true, 1, 0.1, 2048, {}, {"n1", "n2"}),
         {"result", "/in/a.ppt", "/out/a.swf", "1", "1", "0.10000000000000001", "2048", "0", "n1", "n2"}},
        {"failed",
         Result(false, 0, 0, 0, {"e1", "e2"}, {}),
         {"result", "/in/a.ppt", "", "0", "0", "0", "0", "2", "e1", "e2"}},
        {"failed with notices",
         Result(false, 0, 12.345, 0, {"e1"}, {"n1"}),
         {"result", "/in/a.ppt", "", "0", "0", "12.345000000000001", "0", "1", "e1", "n1"}},
        {"a movie whose size could not be read",
         Result(true, 3, 2, -1, {}, {}),
         {"result", "/in/a.ppt", "/out/a.swf", "1", "3", "2", "-1", "0"}},
        {"empty texts",
         Result(false, 0, 0, 0, {""}, {""}),
         {"result", "/in/a.ppt", "", "0", "0", "0", "0", "1", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EncodeLaneAnswer(c.result), c.wire);
        const auto read = DecodeLaneAnswer(ThroughPipe(c.wire));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, c.result);
    }
}

// A message with another word, another number of fields or a number that
// is not one is not taken for one of ours.
TEST(LaneMessagesTest, MessagesNotOursAreNotTaken) {
    const LaneMessage requests[] = {
        {},
        {"convert"},
        {"convert", "/a.ppt"},
        {"convert", "/a.ppt", "/a.swf"},
        {"convert", "/a.ppt", "/a.swf", "/b.ppt", "extra"},
        {"Convert", "/a.ppt", "/a.swf"},
        {"result", "/a.ppt", "/a.swf"},
    };
    for (const LaneMessage& m : requests) EXPECT_FALSE(DecodeLaneRequest(m).has_value()) << m.join('|').toStdString();
    const LaneMessage answers[] = {
        {},
        {"convert", "/a.ppt", "/a.swf"},
        {"result", "/a.ppt", "/a.swf", "1", "2", "1.0", "10"},         // a field short
        {"Result", "/a.ppt", "/a.swf", "1", "2", "1.0", "10", "0"},    // another word
        {"result", "/a.ppt", "/a.swf", "yes", "2", "1.0", "10", "0"},  // ok is 1 or 0
        {"result", "/a.ppt", "/a.swf", "1", "-2", "1.0", "10", "0"},   // no slides below none
        {"result", "/a.ppt", "/a.swf", "1", "+2", "1.0", "10", "0"},   // digits only
        {"result", "/a.ppt", "/a.swf", "1", " 2", "1.0", "10", "0"},
        {"result", "/a.ppt", "/a.swf", "1", "", "1.0", "10", "0"},
        {"result", "/a.ppt", "/a.swf", "1", "99999999999", "1.0", "10", "0"},  // past the largest int
        {"result", "/a.ppt", "/a.swf", "1", "2", "soon", "10", "0"},           // seconds a number
        {"result", "/a.ppt", "/a.swf", "1", "2", "inf", "10", "0"},
        {"result", "/a.ppt", "/a.swf", "1", "2", "nan", "10", "0"},
        {"result", "/a.ppt", "/a.swf", "1", "2", "1.0", "-2", "0"},  // -1 at the least
        {"result", "/a.ppt", "/a.swf", "1", "2", "1.0", "1e3", "0"},
        {"result", "/a.ppt", "/a.swf", "0", "0", "1.0", "0", "1"},  // a cause announced, none there
        {"result", "/a.ppt", "/a.swf", "0", "0", "1.0", "0", "3", "e1", "e2"},
        {"result", "/a.ppt", "/a.swf", "0", "0", "1.0", "0", "-1", "e1"},
    };
    for (const LaneMessage& m : answers) EXPECT_FALSE(DecodeLaneAnswer(m).has_value()) << m.join('|').toStdString();
}

// However the bytes are cut, the same messages come out, whole and in order.
TEST(LaneMessagesTest, MessagesComeOutWholeHoweverTheBytesAreCut) {
    const LaneMessage first{"convert", Bytes(0, 255), "/out/a.swf"};
    const LaneMessage empty{};
    const LaneMessage emptyFields{"", "", ""};
    const QByteArray stream = FrameLaneMessage(first) + FrameLaneMessage(empty) + FrameLaneMessage(emptyFields);
    for (const qsizetype cut : {qsizetype{1}, qsizetype{3}, qsizetype{7}, stream.size()}) {
        SCOPED_TRACE(cut);
        LaneMessageReader reader;
        QList<LaneMessage> out;
        for (qsizetype at = 0; at < stream.size(); at += cut) {
            reader.Feed(stream.constData() + at, std::min(cut, stream.size() - at));
            while (auto message = reader.Take()) out << *message;
        }
        EXPECT_EQ(out, (QList<LaneMessage>{first, empty, emptyFields}));
        EXPECT_FALSE(reader.Broken());
    }
}

// A stream that is not ours stops the reader where it goes wrong: a length
// past the most a message may hold, or fields that do not fill their
// message exactly.
TEST(LaneMessagesTest, AStreamNotOursBreaksTheReader) {
    const auto Number = [](quint32 value) {
        QByteArray out;
        for (int i = 0; i < 4; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
        return out;
    };
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"too large", Number(quint32{kMaxLaneMessageBytes})},
        {"as large as can be said", Number(0xFFFFFFFFu)},
        {"a field past its message", Number(6) + Number(3) + "ab" + Number(0)},
        {"a field's length cut by its message's end", Number(2) + "ab"},
        {"a field's length past everything", Number(8) + Number(0xFFFFFFFFu) + "abcd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LaneMessageReader reader;
        const QByteArray stream = c.bytes + FrameLaneMessage({"convert", "/a.ppt", "/a.swf"});
        reader.Feed(stream.constData(), stream.size());
        EXPECT_FALSE(reader.Take().has_value());
        EXPECT_TRUE(reader.Broken());
        // Nothing more comes out of a broken stream.
        EXPECT_FALSE(reader.Take().has_value());
    }
    // The largest message there may be is read.
    LaneMessageReader reader;
    const QByteArray largest = FrameLaneMessage({QByteArray(kMaxLaneMessageBytes - 8, 'x')});
    ASSERT_EQ(largest.size(), kMaxLaneMessageBytes);
    reader.Feed(largest.constData(), largest.size());
    const auto read = reader.Take();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->value(0).size(), kMaxLaneMessageBytes - 8);
}

}  // namespace
}  // namespace orvellis
