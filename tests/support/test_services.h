#pragma once

#include "common/settings_store.h"
#include "platform/event_pump.h"
#include "platform/stop_signals.h"
#include "rendering/presentation.h"
#include "rendering/soffice_renderer.h"
#include "support/memory_settings.h"
#include "support/scripted_dialogs.h"
#include "window/window_services.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

namespace orvellis::testing {

// The event pump of a test: Qt's event loop, or `hook` instead when one is
// set (to see the state at each pump point, or to act there). Like the
// real one, it ends the work once `stop` is requested.
class TestPump : public EventPump {
public:
    explicit TestPump(StopRequest& stop) : stop_(stop) {}
    void Pump() override;

    std::function<void()> hook;

private:
    StopRequest& stop_;
};

// Opens presentations with `opener` when a test gives one (a stand-in that
// writes chosen images, or fails), else with the real LibreOffice.
class ScriptedRenderer : public SlideRenderer {
public:
    using Opener =
        std::function<std::unique_ptr<PresentationApplication>(const QString& path, const QString& scratchFolder)>;
    std::unique_ptr<PresentationApplication> Open(const QString& path, const QString& scratchFolder, int slideWidth,
                                                  EventPump& pump) override;

    void WatchDrawing(DrawProgress watcher) override { drawing = std::move(watcher); }

    Opener opener;
    SofficeRenderer real;
    // What the conversion watches the drawing with; an opener may call it.
    DrawProgress drawing;
};

// A presentation that writes `slides` JPEG images of 64 x 48 pixels when
// saved (Slide1.jpg ...), as LibreOffice would.
std::unique_ptr<PresentationApplication> ImagesPresentation(int slides);

// Everything the window works with, as stand-ins a test can reach: dialogs
// that answer from a script, the settings store (in memory unless a test
// hands in a store of its own), the pump, the renderer, and the lookups.
struct TestServices {
    TestServices() : TestServices(storedSettings) {}
    // The settings in `settingsFile` (a real file, or a memory store that
    // outlives this), for tests that share them with another window or
    // with orvellis-convert; `storedSettings` is then left unused.
    explicit TestServices(SettingsFile& settingsFile);

    // What the window has stored, and what a test plants for it to find.
    MemorySettingsFile storedSettings;
    ScriptedDialogs dialogs;
    SettingsStore settings;
    StopRequest stop;
    TestPump pump{stop};
    ScriptedRenderer renderer;
    QString programFolder;
    std::function<QString()> desktopFolder;
    std::function<QString()> presentationProgram;
    std::function<QPoint()> screenPointer;

    // The window's view of these; the lookups are read through, so a test
    // may change them after the window is made.
    WindowServices Window();
};

}  // namespace orvellis::testing
