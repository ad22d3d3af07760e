#pragma once

namespace orvellis {

// Thrown from the points where long work lets events run, once a stop has
// been asked for. It is no std::exception on purpose: the handlers that go
// on after a failed step must not swallow it, so it unwinds all the way to
// the front end, and every scratch folder and child process on the way is
// cleaned up by its owner.
struct StopRequested {
    int signal = 0;  // 0: the window was closed, or the user stopped the run
    // The user stopped the run in hand; the program goes on. Everything on
    // the way cleans up as for a stop of the program.
    bool runOnly = false;
    int ExitStatus() const { return signal > 0 ? 128 + signal : 0; }
};

// A stop asked for by a signal or by the user closing the window. The first
// request wins.
class StopRequest {
public:
    void Request(int signal) {
        if (requested_) return;
        requested_ = true;
        signal_ = signal;
    }
    bool Requested() const { return requested_; }
    int Signal() const { return signal_; }
    int ExitStatus() const { return StopRequested{signal_}.ExitStatus(); }
    void ThrowIfRequested() const {
        if (requested_) throw StopRequested{signal_};
    }

private:
    bool requested_ = false;
    int signal_ = 0;
};

// SIGINT, SIGTERM and SIGHUP, caught for the life of the object. The
// handler only writes the signal's number into a pipe (all that is safe
// there); the program reads it at its next pump or from its event loop and
// stops through its normal path. One object at a time per process.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable when a signal has arrived (for an event loop's notifier).
    int ReadFd() const { return readFd_; }
    // The number of a signal that arrived since the last call, 0 for none.
    int Take();
    // Takes an arrived signal into the stop request; true when a stop is
    // requested.
    bool Collect(StopRequest& stop);

private:
    int readFd_ = -1;
    int writeFd_ = -1;
};

// Makes the calling process receive `signal` (SIGTERM unless told) when its
// parent dies, and returns false when the parent `expectedParent` is
// already gone (the caller should then stop at once). For helper processes
// that must never outlive the program that started them.
bool DieWithParent(int expectedParent, int signal = 15);

}  // namespace orvellis
