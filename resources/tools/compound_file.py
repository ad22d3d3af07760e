"""Just enough of the compound-file (OLE2) container to read every stream of
a binary .ppt and write the file again with some streams changed.

LibreOffice stores an uncompressed 512x288 picture of the first slide in the
summary information of every .ppt it saves, which alone is over 400 KB; the
sample decks are meant to be small, so make-samples takes that picture out
again. The directory tree is kept exactly as it was (same names, same
order), only where each stream starts and how long it is are rewritten."""

import struct

MAGIC = bytes.fromhex("d0cf11e0a1b11ae1")
FREE, END, FATSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
SECTOR, MINI, CUTOFF = 512, 64, 4096


class CompoundFile:
    def __init__(self, data):
        if data[:8] != MAGIC:
            raise ValueError("not a compound file")
        if struct.unpack_from("<H", data, 0x1E)[0] != 9:
            raise ValueError("only 512-byte sectors are handled")
        self.header = data[:512]
        n_fat, first_dir, _, _, first_minifat, _, first_difat, n_difat = \
            struct.unpack_from("<IIIIIIII", data, 0x2C)
        difat = list(struct.unpack_from("<109I", data, 0x4C))
        sector = lambda n: data[(n + 1) * SECTOR:(n + 2) * SECTOR]
        while first_difat not in (END, FREE) and n_difat:
            words = struct.unpack("<128I", sector(first_difat))
            difat += words[:127]
            first_difat, n_difat = words[127], n_difat - 1
        fat = []
        for n in difat[:n_fat]:
            fat += struct.unpack("<128I", sector(n))

        def chain(start):
            out = []
            while start not in (END, FREE) and len(out) <= len(fat):
                out.append(start)
                start = fat[start]
            return out

        directory = b"".join(sector(n) for n in chain(first_dir))
        self.entries = [bytearray(directory[i:i + 128]) for i in range(0, len(directory), 128)]
        root = self.entries[0]
        ministream = b"".join(sector(n) for n in chain(struct.unpack_from("<I", root, 116)[0]))
        minifat_bytes = b"".join(sector(n) for n in chain(first_minifat))
        minifat = list(struct.unpack("<%dI" % (len(minifat_bytes) // 4), minifat_bytes))

        def minichain(start):
            out = []
            while start not in (END, FREE) and len(out) <= len(minifat):
                out.append(start)
                start = minifat[start]
            return out

        self.streams = {}
        for index, entry in enumerate(self.entries):
            if entry[66] != 2:
                continue
            start, size = struct.unpack_from("<II", entry, 116)
            if size < CUTOFF:
                raw = b"".join(ministream[n * MINI:(n + 1) * MINI] for n in minichain(start))
            else:
                raw = b"".join(sector(n) for n in chain(start))
            self.streams[index] = raw[:size]

    def name(self, index):
        entry = self.entries[index]
        length = struct.unpack_from("<H", entry, 64)[0]
        return bytes(entry[:max(0, length - 2)]).decode("utf-16-le")

    def find(self, name):
        for index in self.streams:
            if self.name(index) == name:
                return index
        return None

    def to_bytes(self):
        sectors = []  # payload sectors, FAT and directory added below
        fat = []

        def add_chain(blob, pad=SECTOR):
            if not blob:
                return END
            first = len(sectors)
            count = (len(blob) + pad - 1) // pad
            for i in range(count):
                sectors.append(blob[i * pad:(i + 1) * pad].ljust(pad, b"\0"))
                fat.append(first + i + 1 if i + 1 < count else END)
            return first

        entries = [bytearray(e) for e in self.entries]
        ministream, minifat = bytearray(), []
        for index, data in sorted(self.streams.items()):
            if len(data) >= CUTOFF:
                start = add_chain(data)
            elif data:
                start = len(ministream) // MINI
                count = (len(data) + MINI - 1) // MINI
                ministream += data.ljust(count * MINI, b"\0")
                minifat += [start + i + 1 if i + 1 < count else END for i in range(count)]
            else:
                start = END
            struct.pack_into("<III", entries[index], 116, start, len(data), 0)
        root_start = add_chain(bytes(ministream))
        struct.pack_into("<III", entries[0], 116, root_start, len(ministream), 0)
        minifat_bytes = struct.pack("<%dI" % len(minifat), *minifat)
        minifat_bytes = minifat_bytes.ljust(-(-len(minifat_bytes) // SECTOR) * SECTOR, b"\xff")
        first_minifat = add_chain(minifat_bytes) if minifat else END
        n_minifat = len(minifat_bytes) // SECTOR if minifat else 0
        directory = b"".join(bytes(e) for e in entries)
        first_dir = add_chain(directory)
        # the FAT also has to describe the sectors it occupies itself
        n_fat = 1
        while (len(sectors) + n_fat) > n_fat * 128:
            n_fat += 1
        if n_fat > 109:
            raise ValueError("file too large for a header-only sector table")
        fat_first = len(sectors)
        fat += [FATSECT] * n_fat
        fat += [FREE] * (n_fat * 128 - len(fat))
        fat_bytes = struct.pack("<%dI" % len(fat), *fat)
        for i in range(n_fat):
            sectors.append(fat_bytes[i * SECTOR:(i + 1) * SECTOR])
        header = bytearray(self.header)
        struct.pack_into("<IIIIIIIII", header, 0x28, 0, n_fat, first_dir, 0, CUTOFF,
                         first_minifat, n_minifat, END, 0)
        difat = [fat_first + i for i in range(n_fat)] + [FREE] * (109 - n_fat)
        struct.pack_into("<109I", header, 0x4C, *difat)
        return bytes(header) + b"".join(sectors)


def drop_property(stream, property_id):
    """Removes one property from every section of a property-set stream
    (such as the summary information), keeping all others byte for byte."""
    byte_order, version, system, clsid, n_sections = struct.unpack_from("<HHI16sI", stream, 0)
    table = [struct.unpack_from("<16sI", stream, 28 + 20 * i) for i in range(n_sections)]
    head_len = 28 + 20 * n_sections
    sections = []
    for fmtid, offset in table:
        size, count = struct.unpack_from("<II", stream, offset)
        pairs = [struct.unpack_from("<II", stream, offset + 8 + 8 * i) for i in range(count)]
        ends = sorted(o for _, o in pairs) + [size]
        values = []
        for pid, o in pairs:
            end = min(e for e in ends if e > o)
            if pid != property_id:
                values.append((pid, stream[offset + o:offset + end]))
        body, index = bytearray(), []
        base = 8 + 8 * len(values)
        for pid, value in values:
            index.append((pid, base + len(body)))
            body += value
        section = struct.pack("<II", base + len(body), len(values))
        section += b"".join(struct.pack("<II", pid, o) for pid, o in index) + bytes(body)
        sections.append((fmtid, section))
    out = bytearray(struct.pack("<HHI16sI", byte_order, version, system, clsid, n_sections))
    offset = head_len
    for fmtid, section in sections:
        out += struct.pack("<16sI", fmtid, offset)
        offset += len(section)
    for _, section in sections:
        out += section
    return bytes(out)
