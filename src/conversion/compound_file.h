#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orvellis {

// The integers of the binary Office formats, little-endian, read byte by
// byte; the caller has checked that the bytes are there.
inline uint16_t LittleEndian16(const QByteArray& data, qsizetype at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(data[at]) | static_cast<uint8_t>(data[at + 1]) << 8);
}
inline uint32_t LittleEndian32(const QByteArray& data, qsizetype at) {
    return LittleEndian16(data, at) | static_cast<uint32_t>(LittleEndian16(data, at + 2)) << 16;
}

// The streams of a compound file, the container of the binary Office
// formats (.ppt, .pps, .doc, ...) and of password-protected Office Open XML
// files: a small file system of sectors, chained by an allocation table,
// with a directory of named streams. Only what reading a presentation's own
// records takes: streams at the top of the directory, read whole.
//
// Everything in the file is checked before it is used: a chain that loops,
// runs past the file's end or is longer than its stream, a directory that
// points nowhere, sizes beyond reason. Such a file is treated as unreadable
// rather than read in part.
class CompoundFile {
public:
    // Whether `start` (the first bytes of a file) is a compound file's
    // signature.
    static bool HasSignature(const QByteArray& start);

    // Reads `file` (open for reading, and kept open by the caller while
    // this is in use) from its start. Nothing when it is not a compound
    // file or its header, allocation tables or directory do not hold
    // together. No stream longer than `longestStream` bytes is read.
    static std::unique_ptr<CompoundFile> Open(QIODevice& file, uint64_t longestStream);

    // Whether the directory's top holds a stream of that name (names
    // compare without regard to case, as the format has it).
    bool HasStream(const QString& name) const;

    // The whole of the stream `name` at the top of the directory; nothing
    // when there is no such stream or it cannot be read whole.
    std::optional<QByteArray> Stream(const QString& name);

    // Whether a stream was left unread for being longer than the longest
    // this reads (rather than for not holding together), and that length.
    bool StreamTooLong() const { return streamTooLong_; }
    uint64_t LongestStream() const { return longestStream_; }

private:
    struct Entry {
        QString name;
        uint8_t type = 0;
        uint32_t left = 0;
        uint32_t right = 0;
        uint32_t child = 0;
        uint32_t start = 0;
        uint64_t size = 0;
    };

    CompoundFile(QIODevice& file, uint64_t longestStream) : file_(file), longestStream_(longestStream) {}
    bool ReadHeaderAndTables();
    const Entry* FindStream(const QString& name) const;
    std::optional<QByteArray> ReadSector(uint32_t sector);
    std::optional<QByteArray> ReadChain(uint32_t start, uint64_t size);
    std::optional<QByteArray> ReadMiniChain(uint32_t start, uint64_t size);

    QIODevice& file_;
    uint64_t longestStream_;
    bool streamTooLong_ = false;
    uint32_t sectorSize_ = 0;
    uint64_t sectorsInFile_ = 0;
    uint32_t miniCutoff_ = 0;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    std::vector<Entry> entries_;
    std::optional<QByteArray> miniStream_;
};

}  // namespace orvellis
