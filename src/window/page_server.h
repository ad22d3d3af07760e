#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace orvellis {

// Serves the folders of the movie pages the user opens, so the browser
// plays them: the player will not run from a page opened as a file. It
// listens on the loopback address only, at a port of the system's choice,
// and each folder is reached under a random name of its own, so another
// user of the machine can neither guess a folder nor walk out of one. Only
// GET and HEAD of regular files inside a served folder are answered; a
// link that leads out of the folder is not followed. It lives as long as
// its owner (the window) and answers from the owner's event loop.
class PageServer : public QObject {
public:
    explicit PageServer(QObject* parent = nullptr);
    ~PageServer() override;

    // The address at which the browser opens `page` (a file); empty when
    // the server could not listen.
    QUrl AddressOf(const QString& page);

private:
    void Answer(QTcpSocket* socket);
    // The served file a request's path names; empty when it names none.
    QString FileFor(const QString& requestPath) const;

    QTcpServer* server_ = nullptr;
    // The random name of each served folder, and the folder (canonical).
    QHash<QString, QString> folders_;
};

}  // namespace orvellis
