// The window's server of movie pages, spoken to as a browser (or a
// stranger on the same machine) would: raw requests on a real socket.

#include "window/page_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace orvellis {
namespace {

struct Response {
    QByteArray status;  // "200 OK"
    QByteArray type;
    QByteArray body;
};

// Sends one request as it is written and reads the whole answer. The
// server answers from this thread's events: they are let run until the
// answer has ended (an event loop would not run at all once another test
// has quit the application).
Response Fetch(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    QByteArray answer;
    bool ended = false;
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { ended = true; });
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    QElapsedTimer waited;
    waited.start();
    while (!ended && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    answer += socket.readAll();
    Response r;
    const qsizetype end = answer.indexOf("\r\n\r\n");
    const QList<QByteArray> head = answer.left(end).split('\n');
    if (head.isEmpty()) return r;
    r.status = head[0].trimmed().mid(9);
    for (const QByteArray& line : head)
        if (line.toLower().startsWith("content-type:")) r.type = line.mid(13).trimmed();
    r.body = end < 0 ? QByteArray() : answer.mid(end + 4);
    return r;
}

QByteArray Get(const QString& path) { return "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(PageServer, ServesThePageFolderAndNothingElse) {
    QTemporaryDir dir;
    const QString movies = dir.path() + "/movies", other = dir.path() + "/other";
    QByteArray movie(3 * 1024 * 1024 + 17, 'M');  // larger than one piece
    for (qsizetype i = 0; i < movie.size(); i += 4096) movie[i] = char(i / 4096);
    Write(movies + "/talk.html", "<html>talk</html>");
    Write(movies + "/talk.swf", movie);
    Write(movies + "/ruffle/core.wasm", QByteArray("\0asm", 4));
    Write(movies + "/ruffle/ruffle.js", "// player");
    Write(other + "/secret.html", "not yours");
    Write(dir.path() + "/beside.txt", "outside");
    ASSERT_TRUE(QFile::link(dir.path() + "/beside.txt", movies + "/planted.html"));
    ASSERT_TRUE(QFile::link(other, movies + "/door"));

    PageServer server;
    const QUrl address = server.AddressOf(movies + "/talk.html");
    ASSERT_FALSE(address.isEmpty());
    EXPECT_EQ(address.scheme(), "http");
    EXPECT_EQ(address.host(), "127.0.0.1");
    const quint16 port = static_cast<quint16>(address.port());
    const QString name = address.path().section('/', 1, 1);
    EXPECT_EQ(name.size(), 32);  // 128 random bits
    EXPECT_EQ(address.path(), "/" + name + "/talk.html");
    // The same folder keeps its name; another folder gets its own.
    EXPECT_EQ(server.AddressOf(movies + "/talk.swf").path(), "/" + name + "/talk.swf");
    const QString otherName = server.AddressOf(other + "/secret.html").path().section('/', 1, 1);
    EXPECT_NE(otherName, name);

    struct Case {
        QByteArray request;
        QByteArray status;
        QByteArray type;
        QByteArray body;
    };
    const QString n = "/" + name;
    const Case cases[] = {
        {Get(n + "/talk.html"), "200 OK", "text/html; charset=utf-8", "<html>talk</html>"},
        {Get(n + "/talk.swf"), "200 OK", "application/x-shockwave-flash", movie},
        {Get(n + "/ruffle/core.wasm"), "200 OK", "application/wasm", QByteArray("\0asm", 4)},
        {Get(n + "/ruffle/ruffle.js?v=2"), "200 OK", "text/javascript", "// player"},
        {"HEAD " + (n + "/talk.html").toUtf8() + " HTTP/1.1\r\n\r\n", "200 OK", "text/html; charset=utf-8", ""},
        // Out of the folder, by any way a stranger might try.
        {Get("/talk.html"), "404 Not Found", "", ""},
        {Get("/0123456789abcdef0123456789abcdef/talk.html"), "404 Not Found", "", ""},
        {Get(n + "/../beside.txt"), "404 Not Found", "", ""},
        {Get(n + "/%2e%2e/beside.txt"), "404 Not Found", "", ""},
        {Get(n + "/ruffle/%2E%2E/%2E%2E/beside.txt"), "404 Not Found", "", ""},
        {Get(n + "/planted.html"), "404 Not Found", "", ""},
        {Get(n + "/door/secret.html"), "404 Not Found", "", ""},
        {Get(n + "/ruffle"), "404 Not Found", "", ""},
        {Get(n + "/"), "404 Not Found", "", ""},
        {Get("/" + otherName + "/../movies/talk.html"), "404 Not Found", "", ""},
        {"POST " + (n + "/talk.html").toUtf8() + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "405 Method Not Allowed", "",
         ""},
        {"nonsense\r\n\r\n", "400 Bad Request", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.left(80).toStdString());
        const Response r = Fetch(port, c.request);
        EXPECT_EQ(r.status, c.status);
        if (!c.type.isEmpty()) {
            EXPECT_EQ(r.type, c.type);
        }
        EXPECT_EQ(r.body.size(), c.body.size());
        EXPECT_TRUE(r.body == c.body);
    }
    // The other folder is served under its own name only.
    EXPECT_EQ(Fetch(port, Get("/" + otherName + "/secret.html")).body, "not yours");
}

TEST(PageServer, AnAddressIsGivenOnlyForAPageThatIsThere) {
    QTemporaryDir dir;
    PageServer server;
    EXPECT_TRUE(server.AddressOf(dir.path() + "/missing.html").isEmpty());
    EXPECT_TRUE(server.AddressOf(dir.path()).isEmpty());
}

}  // namespace
}  // namespace orvellis
