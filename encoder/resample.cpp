#include "resample.h"

#include <algorithm>
#include <cmath>

namespace swfenc {

namespace {

struct Tap {
    int source;
    float weight;
};

// For each output index, the source indexes it covers and their share.
std::vector<std::vector<Tap>> AreaTaps(int sourceSize, int targetSize) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(targetSize));
    const double scale = static_cast<double>(sourceSize) / targetSize;
    for (int out = 0; out < targetSize; ++out) {
        double begin = out * scale, end = std::min<double>(sourceSize, (out + 1) * scale);
        for (int in = static_cast<int>(begin); in < sourceSize && in < end; ++in) {
            double overlap = std::min<double>(in + 1, end) - std::max<double>(in, begin);
            if (overlap > 0) taps[static_cast<size_t>(out)].push_back({in, static_cast<float>(overlap / scale)});
        }
    }
    return taps;
}

}  // namespace

Pixels ShrinkByAreaAverage(const Pixels& source, int targetWidth, int targetHeight) {
    Pixels target;
    target.width = targetWidth;
    target.height = targetHeight;
    target.channels = source.channels;
    const int channels = source.channels;
    target.data.resize(static_cast<size_t>(targetWidth) * targetHeight * channels);

    const auto columns = AreaTaps(source.width, targetWidth);
    const auto rows = AreaTaps(source.height, targetHeight);
    const size_t targetRowSize = static_cast<size_t>(targetWidth) * channels;
    const size_t sourceRowSize = static_cast<size_t>(source.width) * channels;
    std::vector<float> narrowed(targetRowSize), sum(targetRowSize);

    for (int y = 0; y < targetHeight; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (const Tap& row : rows[static_cast<size_t>(y)]) {
            const uint8_t* in = source.data.data() + static_cast<size_t>(row.source) * sourceRowSize;
            std::fill(narrowed.begin(), narrowed.end(), 0.0f);
            for (int x = 0; x < targetWidth; ++x)
                for (const Tap& column : columns[static_cast<size_t>(x)])
                    for (int c = 0; c < channels; ++c)
                        narrowed[static_cast<size_t>(x) * channels + c] +=
                            column.weight * in[static_cast<size_t>(column.source) * channels + c];
            for (size_t i = 0; i < targetRowSize; ++i) sum[i] += row.weight * narrowed[i];
        }
        uint8_t* out = target.data.data() + static_cast<size_t>(y) * targetRowSize;
        for (size_t i = 0; i < targetRowSize; ++i)
            out[i] = static_cast<uint8_t>(std::clamp(std::lround(sum[i]), 0l, 255l));
    }
    return target;
}

}  // namespace swfenc
