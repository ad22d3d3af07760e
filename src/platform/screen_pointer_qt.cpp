#include "platform/controls.h"

#include <QCursor>

namespace orvellis {
namespace {

std::function<QPoint()>& Source() {
    static std::function<QPoint()> source;
    return source;
}

}  // namespace

QPoint ScreenPointerPosition() { return Source() ? Source()() : QCursor::pos(); }

void SetScreenPointerSource(std::function<QPoint()> source) { Source() = std::move(source); }

}  // namespace orvellis
