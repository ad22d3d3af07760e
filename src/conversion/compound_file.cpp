#include "conversion/compound_file.h"

#include <algorithm>
#include <set>

namespace orvellis {
namespace {

constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr int kHeaderSize = 512;
constexpr int kHeaderFatEntries = 109;
constexpr int kEntrySize = 128;
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint32_t kLastRegularSector = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint8_t kStreamEntry = 2;
constexpr uint8_t kRootEntry = 5;

// The sectors of one chain through `table`, from `start` to its end. A
// chain with more than `limit` sectors, one that leaves the table, or one
// that does not end is refused.
std::optional<std::vector<uint32_t>> Chain(const std::vector<uint32_t>& table, uint32_t start, uint64_t limit) {
    std::vector<uint32_t> sectors;
    for (uint32_t sector = start; sector != kEndOfChain; sector = table[sector]) {
        if (sector > kLastRegularSector || sector >= table.size() || sectors.size() >= limit) return std::nullopt;
        sectors.push_back(sector);
    }
    return sectors;
}

}  // namespace

bool CompoundFile::HasSignature(const QByteArray& start) { return start.startsWith(QByteArray(kSignature, 8)); }

std::unique_ptr<CompoundFile> CompoundFile::Open(QIODevice& file, uint64_t longestStream) {
    std::unique_ptr<CompoundFile> compound(new CompoundFile(file, longestStream));
    if (!file.seek(0) || !compound->ReadHeaderAndTables()) return nullptr;
    return compound;
}

std::optional<QByteArray> CompoundFile::ReadSector(uint32_t sector) {
    if (sector >= sectorsInFile_) return std::nullopt;
    if (!file_.seek(static_cast<qint64>((static_cast<uint64_t>(sector) + 1) * sectorSize_))) return std::nullopt;
    QByteArray data = file_.read(sectorSize_);
    // Some writers leave the last sector short; what is missing reads as 0.
    if (data.isEmpty()) return std::nullopt;
    if (data.size() < static_cast<qsizetype>(sectorSize_)) data.append(sectorSize_ - data.size(), '\0');
    return data;
}

bool CompoundFile::ReadHeaderAndTables() {
    const QByteArray header = file_.read(kHeaderSize);
    if (header.size() != kHeaderSize || !HasSignature(header)) return false;
    const uint16_t shift = LittleEndian16(header, 0x1E);
    if (LittleEndian16(header, 0x1C) != 0xFFFE || (shift != 9 && shift != 12) || LittleEndian16(header, 0x20) != 6)
        return false;
    sectorSize_ = 1u << shift;
    const uint64_t fileSize = static_cast<uint64_t>(file_.size());
    if (fileSize <= sectorSize_) return false;
    sectorsInFile_ = (fileSize - 1) / sectorSize_;  // the header takes the first
    miniCutoff_ = LittleEndian32(header, 0x38);
    if (miniCutoff_ != 4096) return false;

    // The allocation table's own sectors: 109 in the header, the rest in a
    // chain of sectors that each end with the next one's number.
    const uint32_t fatSectors = LittleEndian32(header, 0x2C);
    if (fatSectors > sectorsInFile_) return false;
    std::vector<uint32_t> fatLocations;
    for (int i = 0; i < kHeaderFatEntries && fatLocations.size() < fatSectors; ++i)
        fatLocations.push_back(LittleEndian32(header, 0x4C + 4 * i));
    const uint32_t perSector = sectorSize_ / 4;
    std::set<uint32_t> seen;
    for (uint32_t next = LittleEndian32(header, 0x44); fatLocations.size() < fatSectors;) {
        if (next > kLastRegularSector || !seen.insert(next).second) return false;
        const auto sector = ReadSector(next);
        if (!sector) return false;
        for (uint32_t i = 0; i + 1 < perSector && fatLocations.size() < fatSectors; ++i)
            fatLocations.push_back(LittleEndian32(*sector, 4 * i));
        next = LittleEndian32(*sector, 4 * (perSector - 1));
    }
    for (const uint32_t location : fatLocations) {
        const auto sector = ReadSector(location);
        if (!sector) return false;
        for (uint32_t i = 0; i < perSector; ++i) fat_.push_back(LittleEndian32(*sector, 4 * i));
    }

    const auto directorySectors = Chain(fat_, LittleEndian32(header, 0x30), sectorsInFile_);
    if (!directorySectors || directorySectors->empty()) return false;
    for (const uint32_t number : *directorySectors) {
        const auto sector = ReadSector(number);
        if (!sector) return false;
        for (qsizetype at = 0; at + kEntrySize <= sector->size(); at += kEntrySize) {
            Entry entry;
            const int nameBytes = std::min<int>(LittleEndian16(*sector, at + 0x40), 64);
            // UTF-16 with its closing nul counted; read unit by unit, as the
            // bytes need not lie where a char16_t may.
            for (int unit = 0; unit + 1 < nameBytes / 2; ++unit)
                entry.name += QChar(LittleEndian16(*sector, at + 2 * unit));
            entry.type = static_cast<uint8_t>(sector->at(at + 0x42));
            entry.left = LittleEndian32(*sector, at + 0x44);
            entry.right = LittleEndian32(*sector, at + 0x48);
            entry.child = LittleEndian32(*sector, at + 0x4C);
            entry.start = LittleEndian32(*sector, at + 0x74);
            entry.size = LittleEndian32(*sector, at + 0x78);
            // Version 3 files may leave garbage in the size's high half.
            if (shift == 12) entry.size |= static_cast<uint64_t>(LittleEndian32(*sector, at + 0x7C)) << 32;
            entries_.push_back(entry);
        }
    }
    if (entries_.front().type != kRootEntry) return false;

    const uint32_t miniFatStart = LittleEndian32(header, 0x3C);
    if (miniFatStart != kEndOfChain && miniFatStart != kNoStream) {
        const auto miniFatSectors = Chain(fat_, miniFatStart, sectorsInFile_);
        if (!miniFatSectors) return false;
        for (const uint32_t number : *miniFatSectors) {
            const auto sector = ReadSector(number);
            if (!sector) return false;
            for (uint32_t i = 0; i < perSector; ++i) miniFat_.push_back(LittleEndian32(*sector, 4 * i));
        }
    }
    return true;
}

std::optional<QByteArray> CompoundFile::ReadChain(uint32_t start, uint64_t size) {
    const uint64_t needed = (size + sectorSize_ - 1) / sectorSize_;
    if (needed > sectorsInFile_) return std::nullopt;
    const auto sectors = Chain(fat_, start, needed);
    if (!sectors || sectors->size() < needed) return std::nullopt;
    QByteArray data;
    data.reserve(static_cast<qsizetype>(needed * sectorSize_));
    for (const uint32_t number : *sectors) {
        const auto sector = ReadSector(number);
        if (!sector) return std::nullopt;
        data += *sector;
    }
    data.truncate(static_cast<qsizetype>(size));
    return data;
}

std::optional<QByteArray> CompoundFile::ReadMiniChain(uint32_t start, uint64_t size) {
    if (!miniStream_) {
        const Entry& root = entries_.front();
        if (root.size > longestStream_) {
            streamTooLong_ = true;
            return std::nullopt;
        }
        miniStream_ = root.size == 0 ? QByteArray() : ReadChain(root.start, root.size);
        if (!miniStream_) return std::nullopt;
    }
    const uint64_t needed = (size + kMiniSectorSize - 1) / kMiniSectorSize;
    const auto sectors = Chain(miniFat_, start, needed);
    if (!sectors || sectors->size() < needed) return std::nullopt;
    QByteArray data;
    for (const uint32_t number : *sectors) {
        const uint64_t at = static_cast<uint64_t>(number) * kMiniSectorSize;
        if (at + kMiniSectorSize > static_cast<uint64_t>(miniStream_->size())) return std::nullopt;
        data += miniStream_->mid(static_cast<qsizetype>(at), kMiniSectorSize);
    }
    data.truncate(static_cast<qsizetype>(size));
    return data;
}

const CompoundFile::Entry* CompoundFile::FindStream(const QString& name) const {
    // The top's entries hang as a tree under the root's child; each is
    // visited once, however its links are drawn.
    std::vector<uint32_t> pending{entries_.front().child};
    std::set<uint32_t> visited;
    while (!pending.empty()) {
        const uint32_t index = pending.back();
        pending.pop_back();
        if (index >= entries_.size() || !visited.insert(index).second) continue;
        const Entry& entry = entries_[index];
        pending.push_back(entry.left);
        pending.push_back(entry.right);
        if (entry.type == kStreamEntry && entry.name.compare(name, Qt::CaseInsensitive) == 0) return &entry;
    }
    return nullptr;
}

bool CompoundFile::HasStream(const QString& name) const { return FindStream(name) != nullptr; }

std::optional<QByteArray> CompoundFile::Stream(const QString& name) {
    const Entry* entry = FindStream(name);
    if (entry == nullptr) return std::nullopt;
    if (entry->size > longestStream_) {
        streamTooLong_ = true;
        return std::nullopt;
    }
    if (entry->size == 0) return QByteArray();
    return entry->size < miniCutoff_ ? ReadMiniChain(entry->start, entry->size) : ReadChain(entry->start, entry->size);
}

}  // namespace orvellis
