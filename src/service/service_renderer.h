#pragma once

#include "rendering/resident_renderer.h"
#include "service/service_address.h"
#include "service/service_protocol.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace orvellis {

// A renderer that draws through the user's renderer service, which keeps
// LibreOffice warm between calls (renderer_service.h); it starts the service
// when none is running. When no service can be had (no private folder,
// refused, it could not start or cannot keep LibreOffice running, it
// ended), it draws in this process instead, with a resident renderer of its
// own, exactly as without a service; the user hears why only where that is
// worth saying (the service was refused, or its folder is not private).
class ServiceRenderer : public SlideRenderer {
public:
    // The service program, beside the program that uses it.
    static constexpr const char* kProgramName = "orvellis-service";

    struct Settings {
        // The renderer of this process's own, used when there is no
        // service; its limits and reach are also the service's for our
        // presentations.
        ResidentRenderer::Settings renderer;
        QString serviceProgram;  // full path of orvellis-service
        // How long the service stays after this call.
        std::chrono::seconds keepWarm = std::chrono::minutes(10);
        // Without, no service is started or used: everything is drawn here.
        bool useService = true;
        // Told when this call starts the service, once it listens; not when
        // one was running already (or another call's started first).
        std::function<void()> started;
    };

    explicit ServiceRenderer(Settings settings);
    ~ServiceRenderer() override;
    ServiceRenderer(const ServiceRenderer&) = delete;
    ServiceRenderer& operator=(const ServiceRenderer&) = delete;

    // Connects to the service, starting it when none runs, and returns once
    // it is there: its renderer starts meanwhile, if it is not warm already.
    // Its waits let `pump` run (which may stop them: StopRequested).
    void Start(EventPump* pump = nullptr);

    std::unique_ptr<PresentationApplication> Open(const QString& path, const QString& scratchFolder, int slideWidth,
                                                  EventPump& pump) override;
    bool Expect(const QString& path, int slideWidth) override;
    void WatchDrawing(DrawProgress watcher) override;

    // The service's process number, 0 when drawing in this process.
    int ServicePid() const { return servicePid_; }

private:
    // Connects and says hello; false (with nothing open) when that fails.
    bool Connect(EventPump* pump);
    // Starts the service at `address` and waits until it listens (or
    // another does).
    bool StartService(const ServiceAddress& address, EventPump* pump);
    // Moves the slides the service drew into `folder` (which must be one it
    // made in its own folder) to `target`; false when they are not there.
    bool TakeDrawn(const QString& folder, const QString& target);
    // From now on draws in this process.
    void DrawHere();
    void Tell(const QString& text) const;
    std::optional<ServiceAnswer> Answer(EventPump* pump, std::chrono::steady_clock::time_point deadline);

    Settings settings_;
    bool tried_ = false;
    int fd_ = -1;
    int servicePid_ = 0;
    QString address_;  // the service's private folder
    RendererMessageReader reader_;
    std::unique_ptr<ResidentRenderer> here_;
    DrawProgress watcher_;
};

// Asks the renderer service of this user and environment to end, and waits
// until it has (a few seconds at most). False when none was running.
bool StopRendererService(const QString& serviceProgram, const QString& rendererProgram);

}  // namespace orvellis
