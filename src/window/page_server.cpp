#include "window/page_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

namespace orvellis {
namespace {

// A request line and its headers are short; anything longer is no request
// of a browser for our files.
constexpr qsizetype kLongestRequest = 16 * 1024;
// Sent in pieces, so a large movie never sits whole in memory.
constexpr qint64 kPiece = 256 * 1024;

QByteArray TypeOf(const QString& file) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) return "text/html; charset=utf-8";
    if (suffix == QLatin1String("js")) return "text/javascript";
    // Browsers compile the player's code while it arrives only with this type.
    if (suffix == QLatin1String("wasm")) return "application/wasm";
    if (suffix == QLatin1String("swf")) return "application/x-shockwave-flash";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) return "image/jpeg";
    if (suffix == QLatin1String("png")) return "image/png";
    if (suffix == QLatin1String("css")) return "text/css";
    if (suffix == QLatin1String("json")) return "application/json";
    return "application/octet-stream";
}

void Refuse(QTcpSocket* socket, const QByteArray& status) {
    socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}

// Sends the rest of `file` piece by piece as the socket takes it.
void SendFile(QTcpSocket* socket, QFile* file) {
    const auto more = [socket, file] {
        if (socket->bytesToWrite() > kPiece) return;
        const QByteArray piece = file->read(kPiece);
        if (piece.isEmpty()) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(piece);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, file, more);
    more();
}

}  // namespace

PageServer::PageServer(QObject* parent) : QObject(parent) {}
PageServer::~PageServer() = default;

QUrl PageServer::AddressOf(const QString& page) {
    const QFileInfo info(page);
    const QString folder = info.absoluteDir().canonicalPath();
    if (folder.isEmpty() || !info.isFile()) return {};
    if (server_ == nullptr) {
        server_ = new QTcpServer(this);
        if (!server_->listen(QHostAddress::LocalHost, 0)) {
            delete server_;
            server_ = nullptr;
            return {};
        }
        connect(server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Answer(socket); });
            }
        });
    }
    QString name = folders_.key(folder);
    if (name.isEmpty()) {
        quint64 random[2];
        QRandomGenerator::system()->fillRange(random);
        name = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());
        folders_.insert(name, folder);
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(server_->serverPort());
    url.setPath(QLatin1Char('/') + name + QLatin1Char('/') + info.fileName());
    return url;
}

QString PageServer::FileFor(const QString& requestPath) const {
    // "/NAME/PATH": the folder's random name, then a path inside it.
    const QString path = QUrl::fromPercentEncoding(requestPath.section(u'?', 0, 0).toUtf8());
    if (!path.startsWith(u'/')) return {};
    const QString name = path.section(u'/', 1, 1);
    const QString inside = path.section(u'/', 2);
    const auto folder = folders_.constFind(name);
    if (folder == folders_.cend() || inside.isEmpty()) return {};
    for (const QString& part : inside.split(u'/'))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return {};
    // Where the file really is, links resolved: it must still be inside.
    const QFileInfo file(*folder + QLatin1Char('/') + inside);
    const QString real = file.canonicalFilePath();
    if (real.isEmpty() || !real.startsWith(*folder + QLatin1Char('/')) || !QFileInfo(real).isFile()) return {};
    return real;
}

void PageServer::Answer(QTcpSocket* socket) {
    if (socket->property("answered").toBool()) return;
    if (!socket->canReadLine() || !socket->peek(kLongestRequest).contains("\r\n\r\n")) {
        if (socket->bytesAvailable() > kLongestRequest) Refuse(socket, "431 Request Header Fields Too Large");
        return;
    }
    socket->setProperty("answered", true);
    const QList<QByteArray> request = socket->readLine(kLongestRequest).trimmed().split(' ');
    if (request.size() != 3 || !request[2].startsWith("HTTP/1.")) return Refuse(socket, "400 Bad Request");
    const bool head = request[0] == "HEAD";
    if (request[0] != "GET" && !head) return Refuse(socket, "405 Method Not Allowed");
    const QString path = FileFor(QString::fromLatin1(request[1]));
    auto* file = new QFile(path, socket);
    if (path.isEmpty() || !file->open(QIODevice::ReadOnly)) return Refuse(socket, "404 Not Found");
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + TypeOf(path) +
                  "\r\nContent-Length: " + QByteArray::number(file->size()) +
                  "\r\nCache-Control: no-cache\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n");
    if (head) {
        socket->disconnectFromHost();
        return;
    }
    SendFile(socket, file);
}

}  // namespace orvellis
