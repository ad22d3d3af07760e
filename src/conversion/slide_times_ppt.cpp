#include "conversion/slide_times_ppt.h"

#include <QHash>
#include <QSet>

namespace orvellis {
namespace {

// Record types of the binary format.
constexpr uint16_t kDocument = 0x03E8;
constexpr uint16_t kSlide = 0x03EE;
constexpr uint16_t kSlidePersist = 0x03F3;
constexpr uint16_t kSlideShowSlideInfo = 0x03F9;
constexpr uint16_t kSlideList = 0x0FF0;
constexpr uint16_t kUserEdit = 0x0FF5;
constexpr uint16_t kCurrentUser = 0x0FF6;
constexpr uint16_t kPersistDirectory = 0x1772;
// The current user's token for a presentation that is not encrypted, and
// for one that is.
constexpr uint32_t kPlainToken = 0xE391C05F;
constexpr uint32_t kEncryptedToken = 0xF3D1C4DF;
// The slide show information of a slide: its time on screen in
// milliseconds, then after four bytes of sound the transition into it (the
// effect's variant, then the effect) and a word of flags, then the effect's
// speed. Of the flags, bit 2 leaves the slide out of the show and bit 10
// advances it when its time is up (without it the time is kept but not
// used: LibreOffice writes one for slides that wait for a click, too).
constexpr qsizetype kSlideTimeAt = 0;
constexpr qsizetype kEffectVariantAt = 8;
constexpr qsizetype kEffectAt = 9;
constexpr qsizetype kSlideFlagsAt = 10;
constexpr qsizetype kEffectSpeedAt = 12;
// The speed a record too short to hold one has: fast, PowerPoint's first.
constexpr uint8_t kFastSpeed = 2;
constexpr uint16_t kHiddenFlag = 1u << 2;
constexpr uint16_t kAutoAdvanceFlag = 1u << 10;

struct Record {
    uint16_t instance = 0;
    uint16_t type = 0;
    qsizetype body = 0;  // where its contents start in the stream
    qsizetype length = 0;
};

// The record whose header starts at `at`, when it lies wholly inside
// [at, end).
std::optional<Record> RecordAt(const QByteArray& stream, qint64 at, qint64 end) {
    if (at < 0 || end > stream.size() || at + 8 > end) return std::nullopt;
    Record record;
    record.instance = LittleEndian16(stream, at) >> 4;
    record.type = LittleEndian16(stream, at + 2);
    record.body = static_cast<qsizetype>(at + 8);
    record.length = static_cast<qsizetype>(LittleEndian32(stream, at + 4));
    if (record.length > end - record.body) return std::nullopt;
    return record;
}

// The records directly inside a container; nothing when one runs past it.
std::optional<std::vector<Record>> Children(const QByteArray& stream, const Record& container) {
    std::vector<Record> children;
    const qint64 end = static_cast<qint64>(container.body) + container.length;
    for (qint64 at = container.body; at < end;) {
        const auto child = RecordAt(stream, at, end);
        if (!child) return std::nullopt;
        children.push_back(*child);
        at = static_cast<qint64>(child->body) + child->length;
    }
    return children;
}

// Where each persistent object (the document, every slide) is in the
// stream, and the document's own id, after every edit saved so far.
struct PersistDirectory {
    QHash<uint32_t, uint32_t> offsets;
    uint32_t documentId = 0;
};

std::optional<PersistDirectory> ReadPersistDirectory(const QByteArray& stream, uint32_t currentEdit) {
    PersistDirectory directory;
    QSet<uint32_t> editsSeen;
    // From the newest edit back to the first: an object saved again by a
    // later edit is found where that edit put it.
    for (uint32_t edit = currentEdit;;) {
        if (editsSeen.contains(edit)) return std::nullopt;
        editsSeen.insert(edit);
        const auto userEdit = RecordAt(stream, edit, stream.size());
        if (!userEdit || userEdit->type != kUserEdit || userEdit->length < 28) return std::nullopt;
        const uint32_t previousEdit = LittleEndian32(stream, userEdit->body + 8);
        const uint32_t directoryAt = LittleEndian32(stream, userEdit->body + 12);
        if (edit == currentEdit) directory.documentId = LittleEndian32(stream, userEdit->body + 16);
        const auto atom = RecordAt(stream, directoryAt, stream.size());
        if (!atom || atom->type != kPersistDirectory) return std::nullopt;
        const qsizetype end = atom->body + atom->length;
        for (qsizetype at = atom->body; at < end;) {
            if (at + 4 > end) return std::nullopt;
            const uint32_t entry = LittleEndian32(stream, at);
            const uint32_t firstId = entry & 0xFFFFF;
            const uint32_t count = entry >> 20;
            at += 4;
            if (static_cast<qint64>(count) * 4 > end - at) return std::nullopt;
            for (uint32_t i = 0; i < count; ++i, at += 4) {
                if (!directory.offsets.contains(firstId + i))
                    directory.offsets.insert(firstId + i, LittleEndian32(stream, at));
            }
        }
        if (previousEdit == 0) break;
        edit = previousEdit;
    }
    return directory;
}

// The persistent object `id` when it is a record of `type`.
std::optional<Record> PersistentRecord(const QByteArray& stream, const PersistDirectory& directory, uint32_t id,
                                       uint16_t type) {
    const auto offset = directory.offsets.constFind(id);
    if (offset == directory.offsets.cend()) return std::nullopt;
    const auto record = RecordAt(stream, *offset, stream.size());
    if (!record || record->type != type) return std::nullopt;
    return record;
}

// What the show does with one slide.
struct ShownSlideRecord {
    bool hidden = false;
    SlideTime time;
    SlideTransition transition;
};

// From a slide's own slide show information; a slide without it is shown,
// waits for a click and comes without a transition.
ShownSlideRecord ReadShownSlideRecord(const QByteArray& stream, const std::vector<Record>& contents) {
    for (const Record& atom : contents) {
        if (atom.type != kSlideShowSlideInfo || atom.length < kSlideFlagsAt + 2) continue;
        const auto time = static_cast<int32_t>(LittleEndian32(stream, atom.body + kSlideTimeAt));
        const uint16_t flags = LittleEndian16(stream, atom.body + kSlideFlagsAt);
        ShownSlideRecord slide;
        slide.hidden = (flags & kHiddenFlag) != 0;
        // A time below zero is no time at all.
        if ((flags & kAutoAdvanceFlag) != 0 && time >= 0) slide.time = time / 1000.0;
        const auto byte = [&](qsizetype at) { return static_cast<uint8_t>(stream[atom.body + at]); };
        slide.transition = PptTransition(byte(kEffectAt), byte(kEffectVariantAt),
                                         atom.length > kEffectSpeedAt ? byte(kEffectSpeedAt) : kFastSpeed);
        return slide;
    }
    return {};
}

}  // namespace

SlideTimesReading ReadBinarySlideTimes(CompoundFile& file) {
    const auto Unreadable = [&file]() -> SlideTimesReading {
        if (file.StreamTooLong())
            return {std::nullopt, SlideTimesPartTooLong(static_cast<qint64>(file.LongestStream())), std::nullopt};
        return {std::nullopt, QString::fromLatin1(kSlideTimesUnreadable), std::nullopt};
    };
    const auto currentUser = file.Stream(QStringLiteral("Current User"));
    if (!currentUser) return Unreadable();
    const auto stream = file.Stream(QStringLiteral("PowerPoint Document"));
    if (!stream || currentUser->size() < 20 || LittleEndian16(*currentUser, 2) != kCurrentUser) return Unreadable();
    const uint32_t token = LittleEndian32(*currentUser, 12);
    if (token == kEncryptedToken) return {std::nullopt, QString::fromLatin1(kSlideTimesEncrypted), std::nullopt};
    if (token != kPlainToken) return Unreadable();
    const auto directory = ReadPersistDirectory(*stream, LittleEndian32(*currentUser, 16));
    if (!directory) return Unreadable();
    const auto document = PersistentRecord(*stream, *directory, directory->documentId, kDocument);
    if (!document) return Unreadable();
    const auto parts = Children(*stream, *document);
    if (!parts) return Unreadable();

    std::vector<SlideTime> shown;
    std::vector<SlideTransition> transitions;
    // A slide listed twice is read once.
    QHash<uint32_t, ShownSlideRecord> slides;
    for (const Record& part : *parts) {
        // The list of slides (instance 0; the masters' and the notes' lists
        // are instances 1 and 2).
        if (part.type != kSlideList || part.instance != 0) continue;
        const auto entries = Children(*stream, part);
        if (!entries) return Unreadable();
        for (const Record& entry : *entries) {
            if (entry.type != kSlidePersist) continue;
            if (entry.length < 4) return Unreadable();
            const uint32_t id = LittleEndian32(*stream, entry.body);
            auto slide = slides.constFind(id);
            if (slide == slides.cend()) {
                const auto container = PersistentRecord(*stream, *directory, id, kSlide);
                if (!container) return Unreadable();
                const auto contents = Children(*stream, *container);
                if (!contents) return Unreadable();
                slide = slides.insert(id, ReadShownSlideRecord(*stream, *contents));
            }
            if (!slide->hidden) {
                shown.push_back(slide->time);
                transitions.push_back(slide->transition);
            }
        }
    }
    return {std::move(shown), QString(), std::move(transitions)};
}

}  // namespace orvellis
