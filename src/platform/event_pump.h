#pragma once

namespace orvellis {

class StopRequest;
class StopSignals;

// Lets pending window events run. Long work calls it at fixed points so the
// window stays alive without threads; those points are also where a stop
// asked for meanwhile (a signal, the window closing) ends the work, by
// throwing StopRequested.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void Pump() = 0;
};

// Qt's event loop. With a stop request (and the signal pipe feeding it), a
// pump after the stop was asked for throws StopRequested.
class QtEventPump : public EventPump {
public:
    explicit QtEventPump(StopRequest* stop = nullptr, StopSignals* stopSignals = nullptr)
        : stop_(stop), signals_(stopSignals) {}
    void Pump() override;

private:
    StopRequest* stop_;
    StopSignals* signals_;
};

}  // namespace orvellis
