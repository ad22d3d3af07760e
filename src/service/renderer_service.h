#pragma once

#include "service/service_address.h"

#include <QString>

#include <chrono>

namespace orvellis {

class StopSignals;

// The renderer service: resident renderers (one LibreOfficeKit each, see
// ResidentRenderer) kept warm between calls of orvellis-convert, shared by
// the calls of one user. Each call that connects gets a renderer of its own
// for as long as it is connected, up to `maxRenderers` at once; further
// calls wait for one to come free. What a resident renderer guarantees
// holds per call (time limit, memory bound, a crash failing one
// presentation only); a call that goes away, however it ends, has its
// request dropped (its renderer is stopped when it was busy) and what is
// left of its scratch folder removed.
struct RendererServiceSettings {
    ServiceAddress address;
    QString rendererProgram;
    int maxRenderers = 1;
    // Ends this long after the last call ended (each call may say anew).
    std::chrono::seconds keepWarm = std::chrono::minutes(10);
    // What the first renderer, started at once, may reach.
    bool followLocalLinks = false;
    bool useNetwork = false;
    // Told "ready" once the socket listens, or "running" when another
    // service already holds the address; -1 for none.
    int readyFd = -1;
};

// Runs the service until it has been idle for its keep-warm time, a caller
// asks it to stop, its socket is taken from it, or SIGINT, SIGTERM or
// SIGHUP arrives (through `stopSignals`); then stops every renderer and
// returns the exit status.
int RunRendererService(const RendererServiceSettings& settings, StopSignals& stopSignals);

}  // namespace orvellis
