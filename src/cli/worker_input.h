#pragma once

#include "cli/lane_messages.h"

#include <optional>

namespace orvellis {

class StopRequest;
class StopSignals;

// A lane's requests, read from the pipe its parent writes them to. While it
// waits for the next one it also watches the stop signals, so an idle lane
// ends at once when told to (StopRequested).
class WorkerInput {
public:
    WorkerInput(int fd, StopSignals& stopSignals, StopRequest& stop) : fd_(fd), signals_(stopSignals), stop_(stop) {}

    // The next request; nothing once the pipe is closed, or at a message
    // that is not a request (the parent is then not one of ours to serve).
    std::optional<LaneRequest> Next();

private:
    int fd_;
    StopSignals& signals_;
    StopRequest& stop_;
    LaneMessageReader reader_;
    bool ended_ = false;
};

}  // namespace orvellis
