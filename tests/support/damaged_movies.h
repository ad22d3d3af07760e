#pragma once

// Movies damaged the ways a copy that stopped half way, a disk or a hand
// can damage them, made from one whole movie as the encoder wrote it: what
// --update must never trust.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QtEndian>

namespace orvellis::testing {

struct DamagedMovie {
    const char* what;
    QByteArray movie;
};

// `whole`: an uncompressed movie with a record (the encoder's, checked
// here). Empty, with a test failure, when it is not one.
inline QList<DamagedMovie> DamagedMovies(const QByteArray& whole) {
    const qsizetype record = whole.indexOf("</rdf:RDF>");
    const qsizetype picture = whole.indexOf("\xFF\xD8\xFF", record);
    // The last frame's ShowFrame, then End.
    const bool ours = whole.startsWith("FWS\x08") && record > 0 && picture > record &&
                      whole.endsWith(QByteArray("\x40\x00\x00\x00", 4));
    EXPECT_TRUE(ours) << whole.left(8).toHex().toStdString();
    if (!ours) return {};
    const auto withLength = [&](qsizetype length) {
        QByteArray bytes = whole;
        qToLittleEndian(static_cast<quint32>(length), bytes.data() + 4);
        return bytes;
    };
    const auto withStart = [&](const char* start) { return QByteArray(start, 4) + whole.mid(4); };
    return {
        {"cut inside the header", whole.left(6)},
        {"cut inside the record", whole.left(record)},
        {"cut inside a picture", whole.left(picture + 16)},
        {"cut at the last frame's tag", whole.chopped(4)},
        {"cut at the End tag", whole.chopped(2)},
        {"cut inside the End tag", whole.chopped(1)},
        {"run on past End", whole + "trailing garbage"},
        {"run on by another End", whole + QByteArray(2, '\0')},
        {"a header longer than the file", withLength(whole.size() + 100)},
        {"a header shorter than the file", withLength(whole.size() - 2)},
        {"another version", withStart("FWS\x09")},
        {"another kind of compression", withStart("ZWS\x08")},
    };
}

}  // namespace orvellis::testing
