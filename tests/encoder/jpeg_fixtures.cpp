#include "jpeg_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>

namespace enctest {

const char* KindName(JpegKind kind) {
    switch (kind) {
        case JpegKind::Baseline420:
            return "Baseline420";
        case JpegKind::Baseline444:
            return "Baseline444";
        case JpegKind::Progressive:
            return "Progressive";
        case JpegKind::Gray:
            return "Gray";
        case JpegKind::Cmyk:
            return "Cmyk";
        case JpegKind::Arithmetic:
            return "Arithmetic";
        case JpegKind::Rgb:
            return "Rgb";
    }
    return "?";
}

std::vector<uint8_t> MakeJpeg(JpegKind kind, int width, int height, Colour colour, int quality) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);

    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    std::vector<uint8_t> pixel;
    if (kind == JpegKind::Gray) {
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
        pixel = {static_cast<uint8_t>((299 * colour.red + 587 * colour.green + 114 * colour.blue) / 1000)};
    } else if (kind == JpegKind::Cmyk) {
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_CMYK;
        // Inks from RGB, stored inverted (255 = no ink).
        const int black = 255 - std::max({colour.red, colour.green, colour.blue});
        auto ink = [&](int value) { return black == 255 ? 0 : (255 - value - black) * 255 / (255 - black); };
        pixel = {static_cast<uint8_t>(255 - ink(colour.red)), static_cast<uint8_t>(255 - ink(colour.green)),
                 static_cast<uint8_t>(255 - ink(colour.blue)), static_cast<uint8_t>(255 - black)};
    } else {
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        pixel = {colour.red, colour.green, colour.blue};
    }
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (kind == JpegKind::Baseline444 || kind == JpegKind::Rgb || kind == JpegKind::Cmyk)
        for (int c = 0; c < cinfo.num_components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    if (kind == JpegKind::Progressive) jpeg_simple_progression(&cinfo);
    if (kind == JpegKind::Arithmetic) cinfo.arith_code = TRUE;
    if (kind == JpegKind::Rgb) jpeg_set_colorspace(&cinfo, JCS_RGB);

    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * pixel.size());
    for (size_t i = 0; i < row.size(); ++i) row[i] = pixel[i % pixel.size()];
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.next_scanline < cinfo.image_height) jpeg_write_scanlines(&cinfo, rows, 1);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> jpeg(buffer, buffer + size);
    std::free(buffer);
    return jpeg;
}

FrameHeader ReadFrameHeader(const std::vector<uint8_t>& jpeg) {
    FrameHeader header;
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
        const uint8_t marker = jpeg[pos + 1];
        const size_t length = static_cast<size_t>(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && pos + 10 <= jpeg.size()) {
            header.found = true;
            header.marker = marker;
            header.precision = jpeg[pos + 4];
            header.height = jpeg[pos + 5] << 8 | jpeg[pos + 6];
            header.width = jpeg[pos + 7] << 8 | jpeg[pos + 8];
            header.components = jpeg[pos + 9];
            return header;
        }
        if (marker == 0xDA) break;
        pos += 2 + length;
    }
    return header;
}

}  // namespace enctest
