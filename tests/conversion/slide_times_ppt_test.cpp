// The shown slides' times of binary PowerPoint presentations, read from
// the compound file without LibreOffice: the files here are built byte by
// byte, so that incremental saves, both sector sizes, both kinds of sector
// chain and every way the tables and records can fail to hold together can
// be had.

#include "conversion/compound_file.h"
#include "conversion/slide_times.h"
#include "conversion/slide_transition_printer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace orvellis {
namespace {

using Times = std::optional<std::vector<SlideTime>>;

constexpr SlideTime kClick = std::nullopt;

Times List(std::initializer_list<SlideTime> times) { return std::vector<SlideTime>(times); }

QByteArray U16(uint16_t value) {
    QByteArray bytes(2, '\0');
    qToLittleEndian<quint16>(value, bytes.data());
    return bytes;
}
QByteArray U32(uint32_t value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(value, bytes.data());
    return bytes;
}

// --- The compound file -----------------------------------------------------

constexpr uint32_t kEnd = 0xFFFFFFFE;
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kFatSector = 0xFFFFFFFD;
constexpr uint32_t kDifatSector = 0xFFFFFFFC;

// A compound file of top-level streams, laid out as Office lays it out:
// streams under 4096 bytes in the mini stream, the rest in sectors of
// their own, the allocation table listed in the header and, past 109 of
// its sectors, in a chain of further list sectors. Where each thing went is
// kept, so a test can break it.
struct CompoundImage {
    QByteArray bytes;
    uint32_t sectorSize = 512;
    std::vector<uint32_t> fatSectors;
    std::vector<uint32_t> difatSectors;
    std::map<QString, uint32_t> firstSector;  // regular streams only
    uint32_t directorySector = 0;

    qsizetype Offset(uint32_t sector) const { return static_cast<qsizetype>((sector + 1) * sectorSize); }
    void SetFat(uint32_t sector, uint32_t value) {
        const uint32_t perSector = sectorSize / 4;
        qToLittleEndian<quint32>(value,
                                 bytes.data() + Offset(fatSectors[sector / perSector]) + 4 * (sector % perSector));
    }
};

CompoundImage BuildCompound(const std::vector<std::pair<QString, QByteArray>>& streams, uint16_t shift = 9) {
    CompoundImage image;
    image.sectorSize = 1u << shift;
    const uint32_t size = image.sectorSize;
    const uint32_t perSector = size / 4;
    std::vector<QByteArray> sectors;
    std::vector<uint32_t> fat;
    // Lays `data` into new sectors chained in the table; returns the first.
    const auto place = [&](const QByteArray& data) -> uint32_t {
        if (data.isEmpty()) return kEnd;
        const auto first = static_cast<uint32_t>(sectors.size());
        for (qsizetype at = 0; at < data.size(); at += size) {
            QByteArray sector = data.mid(at, size);
            sector.append(static_cast<qsizetype>(size) - sector.size(), '\0');
            sectors.push_back(sector);
            fat.push_back(static_cast<uint32_t>(sectors.size()));
        }
        fat.back() = kEnd;
        return first;
    };

    QByteArray miniStream;
    QByteArray miniFat;
    QByteArray directory;
    const auto entry = [](const QString& name, uint8_t type, uint32_t right, uint32_t child, uint32_t start,
                          uint32_t length) {
        QByteArray bytes(128, '\0');
        for (int i = 0; i < name.size(); ++i) qToLittleEndian<quint16>(name[i].unicode(), bytes.data() + 2 * i);
        qToLittleEndian<quint16>(static_cast<quint16>(2 * (name.size() + 1)), bytes.data() + 0x40);
        bytes[0x42] = static_cast<char>(type);
        qToLittleEndian<quint32>(kFree, bytes.data() + 0x44);
        qToLittleEndian<quint32>(right, bytes.data() + 0x48);
        qToLittleEndian<quint32>(child, bytes.data() + 0x4C);
        qToLittleEndian<quint32>(start, bytes.data() + 0x74);
        qToLittleEndian<quint32>(length, bytes.data() + 0x78);
        return bytes;
    };
    for (size_t i = 0; i < streams.size(); ++i) {
        const auto& [name, data] = streams[i];
        uint32_t start = kEnd;
        if (data.size() < 4096) {
            start = static_cast<uint32_t>(miniStream.size() / 64);
            for (qsizetype at = 0; at < data.size(); at += 64)
                miniFat += U32(at + 64 < data.size() ? start + static_cast<uint32_t>(at / 64) + 1 : kEnd);
            miniStream += data;
            miniStream.append((64 - miniStream.size() % 64) % 64, '\0');
        } else {
            start = place(data);
            image.firstSector[name] = start;
        }
        // The entries hang off each other's right: a lopsided tree, but a tree.
        directory += entry(name, 2, i + 1 < streams.size() ? static_cast<uint32_t>(i + 2) : kFree, kFree, start,
                           static_cast<uint32_t>(data.size()));
    }
    const uint32_t miniStart = place(miniStream);
    const uint32_t miniFatStart = place(miniFat);
    directory.prepend(entry(QStringLiteral("Root Entry"), 5, kFree, streams.empty() ? kFree : 1, miniStart,
                            static_cast<uint32_t>(miniStream.size())));
    image.directorySector = place(directory);

    // The table covers every sector, its own and its lists' included.
    uint32_t fatCount = 0;
    uint32_t difatCount = 0;
    for (;;) {
        const auto total = static_cast<uint32_t>(sectors.size()) + fatCount + difatCount;
        const uint32_t needFat = (total + perSector - 1) / perSector;
        const uint32_t needDifat = needFat > 109 ? (needFat - 109 + perSector - 2) / (perSector - 1) : 0;
        if (needFat == fatCount && needDifat == difatCount) break;
        fatCount = needFat;
        difatCount = needDifat;
    }
    for (uint32_t i = 0; i < fatCount; ++i) {
        image.fatSectors.push_back(static_cast<uint32_t>(sectors.size()));
        sectors.emplace_back(size, '\xFF');
        fat.push_back(kFatSector);
    }
    for (uint32_t i = 0; i < difatCount; ++i) {
        image.difatSectors.push_back(static_cast<uint32_t>(sectors.size()));
        sectors.emplace_back(size, '\xFF');
        fat.push_back(kDifatSector);
    }
    fat.resize(static_cast<size_t>(fatCount) * perSector, kFree);
    for (uint32_t i = 0; i < fatCount; ++i)
        for (uint32_t j = 0; j < perSector; ++j)
            qToLittleEndian<quint32>(fat[i * perSector + j], sectors[image.fatSectors[i]].data() + 4 * j);
    for (uint32_t i = 0; i < difatCount; ++i) {
        QByteArray& list = sectors[image.difatSectors[i]];
        for (uint32_t j = 0; j + 1 < perSector; ++j) {
            const uint32_t index = 109 + i * (perSector - 1) + j;
            if (index < fatCount) qToLittleEndian<quint32>(image.fatSectors[index], list.data() + 4 * j);
        }
        qToLittleEndian<quint32>(i + 1 < difatCount ? image.difatSectors[i + 1] : kEnd,
                                 list.data() + 4 * (perSector - 1));
    }

    QByteArray header(512, '\0');
    header.replace(0, 8, QByteArray::fromHex("d0cf11e0a1b11ae1"));
    header.replace(0x18, 2, U16(0x3E));
    header.replace(0x1A, 2, U16(shift == 9 ? 3 : 4));
    header.replace(0x1C, 2, U16(0xFFFE));
    header.replace(0x1E, 2, U16(shift));
    header.replace(0x20, 2, U16(6));
    header.replace(0x2C, 4, U32(fatCount));
    header.replace(0x30, 4, U32(image.directorySector));
    header.replace(0x38, 4, U32(4096));
    header.replace(0x3C, 4, U32(miniFatStart));
    header.replace(0x40, 4, U32(static_cast<uint32_t>((miniFat.size() + size - 1) / size)));
    header.replace(0x44, 4, U32(difatCount > 0 ? image.difatSectors[0] : kEnd));
    header.replace(0x48, 4, U32(difatCount));
    for (int i = 0; i < 109; ++i)
        header.replace(0x4C + 4 * i, 4, U32(static_cast<uint32_t>(i) < fatCount ? image.fatSectors[i] : kFree));
    header.append(static_cast<qsizetype>(size) - header.size(), '\0');
    image.bytes = header;
    for (const QByteArray& sector : sectors) image.bytes += sector;
    return image;
}

// --- The presentation's records ---------------------------------------------

QByteArray Record(uint16_t type, const QByteArray& body, uint16_t instance = 0, uint16_t version = 0) {
    return U16(static_cast<uint16_t>(instance << 4 | version)) + U16(type) + U32(static_cast<uint32_t>(body.size())) +
           body;
}
QByteArray Container(uint16_t type, const QByteArray& body, uint16_t instance = 0) {
    return Record(type, body, instance, 0xF);
}

// A slide's slide show information: its time in milliseconds and its
// flags. The flags LibreOffice writes: manual advance and sound (0x0011) on
// every slide, auto advance (0x0400) on those that advance by themselves,
// hidden (0x0004) on those left out.
constexpr uint16_t kManualAdvance = 0x0001;
constexpr uint16_t kHidden = 0x0004;
constexpr uint16_t kSound = 0x0010;
constexpr uint16_t kAutoAdvance = 0x0400;

QByteArray SlideShowInfo(int32_t milliseconds, uint16_t flags) {
    return Record(0x03F9, U32(static_cast<uint32_t>(milliseconds)) + U32(0) + QByteArray(2, '\0') + U16(flags) +
                              QByteArray(4, '\0'));
}
// The same with a transition: its effect, the effect's variant and its
// speed (0 slow, 1 medium, 2 fast).
QByteArray SlideShowInfo(int32_t milliseconds, uint16_t flags, uint8_t effect, uint8_t variant, uint8_t speed) {
    return Record(0x03F9, U32(static_cast<uint32_t>(milliseconds)) + U32(0) +
                              QByteArray(1, static_cast<char>(variant)) + QByteArray(1, static_cast<char>(effect)) +
                              U16(flags) + QByteArray(1, static_cast<char>(speed)) + QByteArray(3, '\0'));
}

// A slide holding these records after its slide atom.
QByteArray SlideWith(const QByteArray& records) {
    return Container(0x03EE, Record(0x03EF, QByteArray(24, '\0'), 0, 2) + records);
}
QByteArray Slide(int32_t milliseconds, uint16_t flags) { return SlideWith(SlideShowInfo(milliseconds, flags)); }
// A slide without slide show information: shown, waiting for a click.
QByteArray PlainSlide() { return SlideWith({}); }

QByteArray SlideList(const std::vector<uint32_t>& persistIds, uint16_t instance) {
    QByteArray body;
    for (const uint32_t id : persistIds) {
        body += Record(0x03F3, U32(id) + U32(0) + U32(0) + U32(256 + id) + U32(0));
        body += Record(0x0F9F, U32(0));  // a text header between, as PowerPoint writes
    }
    return Container(0x0FF0, body, instance);
}

QByteArray Document(const std::vector<uint32_t>& slides, const std::vector<uint32_t>& notes = {}) {
    return Container(0x03E8, Record(0x03E9, QByteArray(40, '\0'), 0, 1) + SlideList({}, 1) + SlideList(slides, 0) +
                                 (notes.empty() ? QByteArray() : SlideList(notes, 2)));
}

// The "PowerPoint Document" stream, written edit by edit as incremental
// saves write it: each edit appends its objects, a directory of where they
// are, and its own record pointing back at the edit before.
class PowerPointStream {
public:
    uint32_t Add(const QByteArray& record) {
        const auto at = static_cast<uint32_t>(data_.size());
        data_ += record;
        return at;
    }
    // Ends an edit in which the objects `saved` (persist id to offset) were
    // written; the document is object `documentId`. Returns where the edit
    // record is.
    uint32_t EndEdit(const std::map<uint32_t, uint32_t>& saved, uint32_t documentId) {
        QByteArray entries;
        for (const auto& [id, offset] : saved) entries += U32(id | 1u << 20) + U32(offset);
        const uint32_t directory = Add(Record(0x1772, entries));
        QByteArray edit = U32(0) + U16(0) + QByteArray(1, '\0') + QByteArray(1, '\3') + U32(lastEdit_) +
                          U32(directory) + U32(documentId) + U32(100) + U16(1) + U16(0);
        lastEdit_ = Add(Record(0x0FF5, edit));
        return lastEdit_;
    }
    QByteArray Bytes() const { return data_; }

private:
    QByteArray data_;
    uint32_t lastEdit_ = 0;
};

QByteArray CurrentUser(uint32_t edit, uint32_t token = 0xE391C05F) {
    return Record(0x0FF6, U32(0x14) + U32(token) + U32(edit) + U16(4) + U16(0x03F4) + QByteArray(1, '\3') +
                              QByteArray(1, '\0') + U16(0) + QByteArray("anna"));
}

// A presentation in one save: these slides, ids 2..n+1, the document id 1;
// a notes page for the first slide.
struct OneSave {
    QByteArray currentUser;
    QByteArray document;
};
OneSave Presentation(const std::vector<QByteArray>& slides, qsizetype padTo = 5000) {
    PowerPointStream stream;
    std::map<uint32_t, uint32_t> saved;
    std::vector<uint32_t> ids;
    // Objects may come in any order; the document is found by its id.
    for (size_t i = 0; i < slides.size(); ++i) {
        ids.push_back(static_cast<uint32_t>(i + 2));
        saved[ids.back()] = stream.Add(slides[i]);
    }
    const uint32_t notesId = static_cast<uint32_t>(slides.size() + 2);
    saved[notesId] = stream.Add(Container(0x03F0, Record(0x03F1, U32(2) + U16(0) + U16(0))));
    saved[1] = stream.Add(Document(ids, {notesId}));
    const uint32_t edit = stream.EndEdit(saved, 1);
    QByteArray document = stream.Bytes();
    if (document.size() < padTo) document += Record(0x0FFF, QByteArray(padTo - document.size(), '\0'));
    return {CurrentUser(edit), document};
}

class SlideTimesPpt : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    SlideTimesReading Read(const QByteArray& bytes, qint64 longestPart = kSlideTimesLongestPart) {
        const QString path = folder_.filePath(QStringLiteral("deck%1.ppt").arg(++count_));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        return ReadSlideTimes(path, longestPart);
    }
    static QByteArray Bytes(const OneSave& deck, uint16_t shift = 9) {
        return BuildCompound({{"Current User", deck.currentUser}, {"PowerPoint Document", deck.document}}, shift).bytes;
    }
    Times TimesOf(const QByteArray& bytes) { return ReadingOf(bytes).shown; }
    SlideTimesReading ReadingOf(const QByteArray& bytes) {
        const SlideTimesReading reading = Read(bytes);
        EXPECT_NE(reading.shown.has_value(), !reading.problem.isEmpty()) << reading.problem.toStdString();
        // A transition for each shown slide.
        EXPECT_EQ(reading.transitions.has_value(), reading.shown.has_value());
        if (reading.shown && reading.transitions) {
            EXPECT_EQ(reading.transitions->size(), reading.shown->size());
        }
        return reading;
    }
    Times TimesOf(const OneSave& deck, uint16_t shift = 9) { return TimesOf(Bytes(deck, shift)); }
    std::string ProblemOf(const QByteArray& bytes) {
        const SlideTimesReading reading = ReadingOf(bytes);
        EXPECT_EQ(reading.shown, std::nullopt);
        return reading.problem.toStdString();
    }
    std::string ProblemOf(const OneSave& deck) { return ProblemOf(Bytes(deck)); }

    QTemporaryDir folder_;
    int count_ = 0;
};

TEST_F(SlideTimesPpt, ASlideHasItsTimeWhereItAdvancesByItself) {
    const std::vector<QByteArray> slides{
        Slide(3000, kManualAdvance | kSound | kAutoAdvance),  // as LibreOffice writes it
        Slide(2500, kAutoAdvance),
        Slide(7000, kManualAdvance | kSound | kAutoAdvance | kHidden),  // left out
        Slide(1024, kManualAdvance | kSound),                           // a time, but a click advances
        PlainSlide(),
        Slide(0, kAutoAdvance),
        Slide(900000, kAutoAdvance),  // far beyond the movie's 600 s
        Slide(-5000, kAutoAdvance),   // no time at all
        Slide(4000, kHidden),         // left out
        Slide(2000, 0),
        // Slide show information too short to hold its flags is not read.
        SlideWith(Record(0x03F9, U32(2000) + U32(0))),
        // Only the slide's first slide show information counts.
        SlideWith(SlideShowInfo(1500, kAutoAdvance) + SlideShowInfo(9000, kAutoAdvance | kHidden)),
    };
    const Times expected = List({3, 2.5, kClick, kClick, 0, 900, kClick, kClick, kClick, 1.5});
    // Both sector sizes; the records in sectors of their own and, when
    // short, in the mini stream.
    EXPECT_EQ(TimesOf(Presentation(slides)), expected);
    EXPECT_EQ(TimesOf(Presentation(slides), 12), expected);
    EXPECT_EQ(TimesOf(Presentation(slides, 0)), expected);
    // Other streams beside them, one so large that the allocation table
    // needs more sectors than the header lists.
    const OneSave deck = Presentation(slides);
    const CompoundImage large = BuildCompound({{"Pictures", QByteArray(8 * 1024 * 1024, 'p')},
                                               {"Current User", deck.currentUser},
                                               {"PowerPoint Document", deck.document}});
    ASSERT_FALSE(large.difatSectors.empty());
    EXPECT_EQ(TimesOf(large.bytes), expected);
    // Names differing in case only are the same names.
    EXPECT_EQ(
        TimesOf(BuildCompound({{"CURRENT USER", deck.currentUser}, {"powerpoint document", deck.document}}).bytes),
        expected);
    // No slide at all: nothing to show.
    EXPECT_EQ(TimesOf(Presentation({})), List({}));
}

TEST_F(SlideTimesPpt, ASlidesTransitionIsItsEffectAtItsSpeed) {
    using K = TransitionKind;
    using D = TransitionDirection;
    const auto t = [](K kind, D direction, double seconds, const char* fileKind) {
        return SlideTransition{kind, direction, seconds, QString::fromLatin1(fileKind)};
    };
    const struct {
        uint8_t effect;
        uint8_t variant;
        uint8_t speed;
        SlideTransition expected;
    } cases[] = {
        // The effects the movie plays, their variants, and PowerPoint's
        // speeds: 1 s, 0.75 s, 0.5 s.
        {0, 0, 0, t(K::Cut, D::None, 0, "ppt effect 0, direction 0")},
        {0, 1, 0, t(K::FadeThroughBlack, D::None, kCutThroughBlackSeconds, "ppt effect 0, direction 1")},
        {23, 0, 0, t(K::Fade, D::None, 1, "ppt effect 23")},
        {6, 0, 1, t(K::FadeThroughBlack, D::None, 0.75, "ppt effect 6")},
        {20, 0, 2, t(K::Push, D::Left, 0.5, "ppt effect 20, direction 0")},
        {20, 1, 2, t(K::Push, D::Up, 0.5, "ppt effect 20, direction 1")},
        {20, 2, 2, t(K::Push, D::Right, 0.5, "ppt effect 20, direction 2")},
        {20, 3, 2, t(K::Push, D::Down, 0.5, "ppt effect 20, direction 3")},
        {10, 1, 1, t(K::Wipe, D::Up, 0.75, "ppt effect 10, direction 1")},
        {4, 3, 0, t(K::Cover, D::Down, 1, "ppt effect 4, direction 3")},
        {4, 4, 0, t(K::Cover, D::Left, 1, "ppt effect 4, direction 4")},   // left and up
        {4, 7, 0, t(K::Cover, D::Right, 1, "ppt effect 4, direction 7")},  // right and down
        {7, 2, 0, t(K::Uncover, D::Right, 1, "ppt effect 7, direction 2")},
        {7, 5, 0, t(K::Uncover, D::Right, 1, "ppt effect 7, direction 5")},  // right and up
        {7, 6, 0, t(K::Uncover, D::Left, 1, "ppt effect 7, direction 6")},   // left and down
        {13, 0, 2, t(K::Split, D::HorizontalOut, 0.5, "ppt effect 13, direction 0")},
        {13, 1, 2, t(K::Split, D::HorizontalIn, 0.5, "ppt effect 13, direction 1")},
        {13, 2, 2, t(K::Split, D::VerticalOut, 0.5, "ppt effect 13, direction 2")},
        {13, 3, 2, t(K::Split, D::VerticalIn, 0.5, "ppt effect 13, direction 3")},
        // Every other effect plays as a cross-fade.
        {5, 0, 1, t(K::CrossFade, D::None, 0.75, "ppt effect 5")},
        {1, 0, 0, t(K::CrossFade, D::None, 1, "ppt effect 1")},
        {2, 1, 0, t(K::CrossFade, D::None, 1, "ppt effect 2, direction 1")},
        {26, 4, 2, t(K::CrossFade, D::None, 0.5, "ppt effect 26, direction 4")},
        {27, 0, 2, t(K::CrossFade, D::None, 0.5, "ppt effect 27")},
        {11, 1, 2, t(K::CrossFade, D::None, 0.5, "ppt effect 11, direction 1")},
        // ... and so do variants and effects of no known meaning, at an
        // unknown speed fast.
        {20, 4, 0, t(K::CrossFade, D::None, 1, "ppt effect 20, direction 4")},
        {10, 9, 0, t(K::CrossFade, D::None, 1, "ppt effect 10, direction 9")},
        {13, 4, 0, t(K::CrossFade, D::None, 1, "ppt effect 13, direction 4")},
        {4, 8, 0, t(K::CrossFade, D::None, 1, "ppt effect 4, direction 8")},
        {14, 0, 0, t(K::CrossFade, D::None, 1, "ppt effect 14")},
        {255, 0, 9, t(K::CrossFade, D::None, 0.5, "ppt effect 255")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.fileKind.toStdString());
        // Between two slides without transitions, one hidden with one, and
        // both ways of advancing.
        const SlideTimesReading reading = ReadingOf(Bytes(Presentation(
            {PlainSlide(), SlideWith(SlideShowInfo(2000, kHidden, 20, 1, 0)),
             SlideWith(SlideShowInfo(4000, kAutoAdvance, c.effect, c.variant, c.speed)),
             SlideWith(SlideShowInfo(0, kManualAdvance, c.effect, c.variant, c.speed)), Slide(1000, kAutoAdvance)})));
        EXPECT_EQ(reading.shown, List({kClick, 4, kClick, 1}));
        EXPECT_EQ(reading.transitions,
                  std::optional(std::vector<SlideTransition>{SlideTransition(), c.expected, c.expected,
                                                             t(K::Cut, D::None, 0, "ppt effect 0, direction 0")}));
    }
    // Slide show information too short to hold its speed (a record of 12
    // bytes, which the format does not allow): its times and effect count,
    // fast.
    const SlideTimesReading shortRecord = ReadingOf(Bytes(Presentation({SlideWith(
        Record(0x03F9, U32(3000) + U32(0) + QByteArray(1, '\1') + QByteArray(1, '\024') + U16(kAutoAdvance)))})));
    EXPECT_EQ(shortRecord.shown, List({3}));
    EXPECT_EQ(shortRecord.transitions,
              std::optional(std::vector<SlideTransition>{t(K::Push, D::Up, 0.5, "ppt effect 20, direction 1")}));
}

// No stream is read past the longest part allowed: a document stream that
// claims more leaves the times unread, and that is the reason given.
TEST_F(SlideTimesPpt, AStreamLongerThanTheLongestAllowedIsNotRead) {
    constexpr qint64 kLongest = 1024 * 1024;
    const std::vector<QByteArray> slides{Slide(3000, kAutoAdvance), Slide(2000, kAutoAdvance)};
    // The document stream exactly `size` bytes long (the padding record's
    // header is 8 bytes).
    const auto deck = [&](qint64 size) {
        const OneSave save = Presentation(slides, static_cast<qsizetype>(size - 8));
        EXPECT_EQ(save.document.size(), size);
        return Bytes(save, 12);
    };
    const SlideTimesReading atTheLongest = Read(deck(kLongest), kLongest);
    EXPECT_EQ(atTheLongest.shown, List({3, 2})) << atTheLongest.problem.toStdString();
    const SlideTimesReading over = Read(deck(kLongest + 1), kLongest);
    EXPECT_EQ(over.shown, std::nullopt);
    EXPECT_EQ(over.problem.toStdString(), "a part of it is larger than 1 MiB");
}

TEST_F(SlideTimesPpt, TheNewestEditDecides) {
    // First save: slides A (3 s), B (a click), C (5 s). Second save
    // (incremental): A takes 9 s, B is hidden now, and the order is C A B.
    PowerPointStream stream;
    const uint32_t a = stream.Add(Slide(3000, kAutoAdvance));
    const uint32_t b = stream.Add(PlainSlide());
    const uint32_t c = stream.Add(Slide(5000, kAutoAdvance));
    const uint32_t document = stream.Add(Document({2, 3, 4}));
    stream.EndEdit({{1, document}, {2, a}, {3, b}, {4, c}}, 1);
    const uint32_t newA = stream.Add(Slide(9000, kAutoAdvance));
    const uint32_t newB = stream.Add(Slide(0, kHidden));
    const uint32_t newDocument = stream.Add(Document({4, 2, 3}));
    const uint32_t edit = stream.EndEdit({{1, newDocument}, {2, newA}, {3, newB}}, 1);
    EXPECT_EQ(TimesOf(OneSave{CurrentUser(edit), stream.Bytes()}), List({5, 9}));
}

TEST_F(SlideTimesPpt, RecordsThatDoNotHoldTogetherGiveNoTimes) {
    const OneSave good = Presentation({Slide(1000, kAutoAdvance), Slide(2000, kAutoAdvance | kHidden)});
    ASSERT_EQ(TimesOf(good), List({1}));
    const auto changed = [&](const std::function<void(QByteArray&, QByteArray&)>& change) {
        OneSave deck = good;
        change(deck.currentUser, deck.document);
        return deck;
    };
    const qsizetype slideAt = 0;  // the first slide is the stream's first record
    const QByteArray documentRecord = Document({2, 3}, {4});
    const qsizetype documentAt = good.document.indexOf(documentRecord);
    ASSERT_GT(documentAt, 0);
    const uint32_t editAt = qFromLittleEndian<quint32>(good.currentUser.constData() + 16);
    const auto withDocument = [&](const QByteArray& other) {
        return changed([&](QByteArray&, QByteArray& doc) { doc.replace(documentAt, documentRecord.size(), other); });
    };
    const struct {
        const char* what;
        OneSave deck;
    } cases[] = {
        {"current user too short", changed([](QByteArray& user, QByteArray&) { user.truncate(16); })},
        {"current user of another kind",
         changed([](QByteArray& user, QByteArray&) { user.replace(2, 2, U16(0x0FF5)); })},
        {"an unknown token", changed([](QByteArray& user, QByteArray&) { user.replace(12, 4, U32(0x12345678)); })},
        {"edit past the end", changed([](QByteArray& user, QByteArray&) { user.replace(16, 4, U32(0x7FFFFFF0)); })},
        {"edit on something else",
         changed([&](QByteArray& user, QByteArray&) { user.replace(16, 4, U32(documentAt)); })},
        {"edits in a circle", changed([&](QByteArray&, QByteArray& doc) { doc.replace(editAt + 16, 4, U32(editAt)); })},
        {"a slide not in the directory", withDocument(Document({2, 9}, {4}))},
        {"a slide that is no slide", withDocument(Document({2, 4}, {4}))},
        {"a record longer than its container",
         changed([&](QByteArray&, QByteArray& doc) { doc.replace(slideAt + 8 + 4, 4, U32(0x1000)); })},
        {"a container longer than the stream",
         changed([&](QByteArray&, QByteArray& doc) { doc.replace(slideAt + 4, 4, U32(0x7FFFFFF0)); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ProblemOf(c.deck), "its slide list cannot be read");
    }
    // Without either stream of a presentation.
    EXPECT_EQ(ProblemOf(BuildCompound({{"PowerPoint Document", good.document}}).bytes),
              "its slide list cannot be read");
    EXPECT_EQ(ProblemOf(BuildCompound({{"Current User", good.currentUser}}).bytes), "this format keeps no slide times");
    // Saved with a password: the current user's token says so.
    EXPECT_EQ(ProblemOf(changed([](QByteArray& user, QByteArray&) { user.replace(12, 4, U32(0xF3D1C4DF)); })),
              "the presentation is encrypted");
}

TEST_F(SlideTimesPpt, OtherCompoundFilesGiveNoTimes) {
    // An Office Open XML presentation saved with a password, and a Word
    // document.
    EXPECT_EQ(
        ProblemOf(BuildCompound({{"EncryptionInfo", QByteArray(200, 'i')}, {"EncryptedPackage", QByteArray(6000, 'e')}})
                      .bytes),
        "the presentation is encrypted");
    EXPECT_EQ(
        ProblemOf(BuildCompound({{"WordDocument", QByteArray(6000, 'w')}, {"1Table", QByteArray(900, 't')}}).bytes),
        "this format keeps no slide times");
}

TEST_F(SlideTimesPpt, ACompoundFileThatDoesNotHoldTogetherIsNotRead) {
    const OneSave deck = Presentation({Slide(1000, kAutoAdvance), PlainSlide(), Slide(3000, kAutoAdvance)}, 20000);
    const Times expected = List({1, kClick, 3});
    const auto build = [&] {
        return BuildCompound({{"Current User", deck.currentUser}, {"PowerPoint Document", deck.document}});
    };
    const CompoundImage good = build();
    ASSERT_EQ(TimesOf(good.bytes), expected);
    const uint32_t first = good.firstSector.at(QStringLiteral("PowerPoint Document"));
    const auto last = static_cast<uint32_t>(first + (deck.document.size() + 511) / 512 - 1);

    const std::string damaged = "the file is damaged";
    const std::string unreadable = "its slide list cannot be read";
    const struct {
        const char* what;
        std::function<void(CompoundImage&)> breakIt;
        std::string problem;
    } cases[] = {
        // The tables hold together, the stream's chain does not.
        {"a chain in a circle", [&](CompoundImage& c) { c.SetFat(first + 3, first + 1); }, unreadable},
        {"a chain past the file's end", [&](CompoundImage& c) { c.SetFat(first + 2, 5000000); }, unreadable},
        {"a chain shorter than its stream", [&](CompoundImage& c) { c.SetFat(first + 2, kEnd); }, unreadable},
        {"a chain longer than its stream", [&](CompoundImage& c) { c.SetFat(last, c.directorySector); }, unreadable},
        // The tables themselves.
        {"a directory past the file's end", [](CompoundImage& c) { c.bytes.replace(0x30, 4, U32(4000000)); }, damaged},
        {"another byte order", [](CompoundImage& c) { c.bytes.replace(0x1C, 2, U16(0xFEFF)); }, damaged},
        {"sectors of 1024 bytes", [](CompoundImage& c) { c.bytes.replace(0x1E, 2, U16(10)); }, damaged},
        {"more table sectors than the file has", [](CompoundImage& c) { c.bytes.replace(0x2C, 4, U32(0x7FFFFFFF)); },
         damaged},
        {"truncated", [](CompoundImage& c) { c.bytes.truncate(c.bytes.size() / 2); }, damaged},
        {"the header alone", [](CompoundImage& c) { c.bytes.truncate(512); }, damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CompoundImage image = build();
        c.breakIt(image);
        EXPECT_EQ(ProblemOf(image.bytes), c.problem);
    }

    // The table's list in a circle, in a file large enough to have one.
    CompoundImage large = BuildCompound({{"Pictures", QByteArray(8 * 1024 * 1024, 'p')},
                                         {"Current User", deck.currentUser},
                                         {"PowerPoint Document", deck.document}});
    ASSERT_GE(large.difatSectors.size(), 1u);
    qToLittleEndian<quint32>(large.difatSectors[0], large.bytes.data() + large.Offset(large.difatSectors.back()) + 508);
    large.bytes.replace(0x2C, 4, U32(static_cast<uint32_t>(large.fatSectors.size()) + 500));
    EXPECT_EQ(ProblemOf(large.bytes), damaged);

    // Directory entries linked in a circle are each looked at once.
    CompoundImage circle = build();
    const qsizetype entries = circle.Offset(circle.directorySector);
    circle.bytes.replace(entries + 128 * 2 + 0x48, 4, U32(1));
    circle.bytes.replace(entries + 128 * 2 + 0x44, 4, U32(2));
    EXPECT_EQ(TimesOf(circle.bytes), expected);
}

}  // namespace
}  // namespace orvellis
