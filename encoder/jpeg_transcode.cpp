#include "jpeg_transcode.h"

#include <turbojpeg.h>

#include <memory>

#include "resample.h"

namespace swfenc {

namespace {

struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct JpegBufferFree {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

// The largest decoder scale-down that still leaves at least the target size,
// so a huge image never has to be decoded at full size just to shrink it.
tjscalingfactor DecodeScale(int width, int height, int targetWidth, int targetHeight) {
    tjscalingfactor best{1, 1};
    int count = 0;
    tjscalingfactor* factors = tjGetScalingFactors(&count);
    long bestArea = static_cast<long>(width) * height;
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num > f.denom) continue;
        int w = TJSCALED(width, f), h = TJSCALED(height, f);
        if (w >= targetWidth && h >= targetHeight && static_cast<long>(w) * h < bestArea) {
            best = f;
            bestArea = static_cast<long>(w) * h;
        }
    }
    return best;
}

// Adobe's CMYK files store inverted inks (255 = no ink); plain CMYK files do not.
void CmykToRgb(Pixels& pixels, bool inverted) {
    const size_t count = static_cast<size_t>(pixels.width) * pixels.height;
    std::vector<uint8_t> rgb(count * 3);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* cmyk = pixels.data.data() + i * 4;
        int k = inverted ? cmyk[3] : 255 - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            int ink = inverted ? cmyk[c] : 255 - cmyk[c];
            rgb[i * 3 + c] = static_cast<uint8_t>((ink * k + 127) / 255);
        }
    }
    pixels.channels = 3;
    pixels.data = std::move(rgb);
}

}  // namespace

TranscodeResult TranscodeToBaseline(std::span<const uint8_t> jpeg, const JpegInfo& info, int targetWidth,
                                    int targetHeight, int quality) {
    TranscodeResult result;
    Handle decoder(tjInitDecompress());
    if (!decoder) {
        result.error = "cannot start the JPEG decoder";
        return result;
    }
    int width = 0, height = 0, subsampling = -1, colourspace = -1;
    if (tjDecompressHeader3(decoder.get(), jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colourspace) !=
        0) {
        result.error = std::string("cannot decode JPEG: ") + tjGetErrorStr2(decoder.get());
        return result;
    }
    if (width != info.width || height != info.height) {
        result.error = "corrupt JPEG (frame header disagrees with the decoder)";
        return result;
    }

    const bool cmyk = colourspace == TJCS_CMYK || colourspace == TJCS_YCCK;
    const bool gray = colourspace == TJCS_GRAY;
    const int pixelFormat = cmyk ? TJPF_CMYK : gray ? TJPF_GRAY : TJPF_RGB;
    const tjscalingfactor scale = DecodeScale(width, height, targetWidth, targetHeight);

    Pixels pixels;
    pixels.width = TJSCALED(width, scale);
    pixels.height = TJSCALED(height, scale);
    pixels.channels = tjPixelSize[pixelFormat];
    pixels.data.resize(static_cast<size_t>(pixels.width) * pixels.height * pixels.channels);
    // Stop on warnings too: a damaged image should be reported, not shown half grey.
    const int flags = TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    if (tjDecompress2(decoder.get(), jpeg.data(), jpeg.size(), pixels.data.data(), pixels.width, 0, pixels.height,
                      pixelFormat, flags) != 0) {
        result.error = std::string("cannot decode JPEG: ") + tjGetErrorStr2(decoder.get());
        return result;
    }
    decoder.reset();

    if (cmyk) CmykToRgb(pixels, info.adobeMarker);
    if (pixels.width != targetWidth || pixels.height != targetHeight)
        pixels = ShrinkByAreaAverage(pixels, targetWidth, targetHeight);

    int outputSubsampling = TJSAMP_420;
    if (gray)
        outputSubsampling = TJSAMP_GRAY;
    else if (!cmyk && (subsampling == TJSAMP_444 || subsampling == TJSAMP_422 || subsampling == TJSAMP_440))
        outputSubsampling = subsampling;

    Handle encoder(tjInitCompress());
    if (!encoder) {
        result.error = "cannot start the JPEG encoder";
        return result;
    }
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int status =
        tjCompress2(encoder.get(), pixels.data.data(), pixels.width, 0, pixels.height, gray ? TJPF_GRAY : TJPF_RGB,
                    &buffer, &size, outputSubsampling, quality, TJFLAG_ACCURATEDCT);
    std::unique_ptr<unsigned char, JpegBufferFree> owned(buffer);
    if (status != 0) {
        result.error = std::string("cannot encode JPEG: ") + tjGetErrorStr2(encoder.get());
        return result;
    }
    result.jpeg.assign(buffer, buffer + size);
    result.ok = true;
    return result;
}

}  // namespace swfenc
