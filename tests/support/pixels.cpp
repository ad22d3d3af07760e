#include "support/pixels.h"

#include <QColor>
#include <QImage>

#include <cstdlib>

namespace orvellis::testing {

int DifferentPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 96)
                ++count;
        }
    return count;
}

}  // namespace orvellis::testing
