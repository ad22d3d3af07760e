// Feeds arbitrary bytes to the JPEG reader: the marker walk, and for what it
// accepts, the decode-shrink-encode path. Neither may crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <span>

#include "jpeg_inspect.h"
#include "jpeg_transcode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    swfenc::InspectJpeg(bytes, true);
    const swfenc::JpegInspection inspection = swfenc::InspectJpeg(bytes);
    if (!inspection.ok) return 0;
    const swfenc::JpegInfo& info = inspection.info;
    if (info.streamEnd > size || info.streamBegin >= info.streamEnd)
        __builtin_trap();  // the reader promised a stream inside the data
    // Keep decoding cheap: a tiny header can claim a huge picture.
    if (static_cast<long>(info.width) * info.height > 4096L * 4096L) return 0;
    const int width = info.width > 64 ? 64 : info.width;
    const int height = info.height > 64 ? 64 : info.height;
    swfenc::TranscodeToBaseline(bytes.subspan(info.streamBegin, info.streamEnd - info.streamBegin), info, width, height,
                                75);
    return 0;
}
