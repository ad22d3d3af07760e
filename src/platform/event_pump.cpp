#include "platform/controls.h"

#include <QCoreApplication>

namespace orvellis {
namespace {

std::function<void()>& Pump() {
    static std::function<void()> pump;
    return pump;
}

}  // namespace

void DoEvents() {
    if (Pump()) {
        Pump()();
        return;
    }
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

void SetEventPump(std::function<void()> pump) { Pump() = std::move(pump); }

}  // namespace orvellis
