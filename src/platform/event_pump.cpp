/*
 * Runs pending Qt events, then folds any caught stop signals into the stop request and lets it
 * throw.
 */
#include "platform/event_pump.h"

#include "platform/stop_signals.h"

#include <QCoreApplication>

namespace orvellis {

void QtEventPump::Pump() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
    if (stop_ == nullptr) return;
    // Collected before the check, so a signal caught since the last pump stops the work at this
    // one.
    if (signals_ != nullptr) signals_->Collect(*stop_);
    stop_->ThrowIfRequested();
}

}  // namespace orvellis
