#pragma once

#include <QHash>
#include <QString>

namespace orvellis {

// What an earlier run of this program left in a folder: its movies (they
// carry the record of what they were made from), the pages beside them, and
// the copy of the web player those pages load. A folder converted with
// every extension and the movies beside the presentations holds them among
// the presentations; taken as input again they would only fail, and a
// second run would name its movies "(2)".
class OwnOutput {
public:
    // `programFolder` holds the player's own copy the pages use.
    explicit OwnOutput(QString programFolder);

    // Whether the file at `path` is one of those: a movie with our record,
    // a page of ours, or a file of a player folder beside them that holds
    // the program's player files and nothing else (however it is named: the
    // usual "ruffle" or a copy of the user's own). Anything else, a movie
    // or page someone else made included, is not.
    bool Contains(const QString& path);

private:
    bool IsPlayerCopy(const QString& folder);

    QString player_;
    QHash<QString, bool> playerCopies_;
};

}  // namespace orvellis
