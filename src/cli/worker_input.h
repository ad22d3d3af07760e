#pragma once

#include <QByteArray>

namespace orvellis {

class StopRequest;
class StopSignals;

// A worker's standard input, read record by record (each ended by a NUL
// byte). While it waits for the next record it also watches the stop
// signals, so an idle worker ends at once when told to (StopRequested).
class WorkerInput {
public:
    WorkerInput(StopSignals& stopSignals, StopRequest& stop) : signals_(stopSignals), stop_(stop) {}

    // The next record without its end; false at the end of the input.
    bool ReadRecord(QByteArray& record);

private:
    StopSignals& signals_;
    StopRequest& stop_;
    QByteArray pending_;
    bool ended_ = false;
};

}  // namespace orvellis
