#pragma once

#include <QPoint>
#include <QString>

#include <functional>

namespace orvellis {

class Dialogs;
class EventPump;
class SettingsStore;
class SlideRenderer;
class StopRequest;

// Everything the window works with that is not a widget of its own, built
// and owned by the program's entry point (or by a test, with stand-ins).
struct WindowServices {
    Dialogs& dialogs;
    SettingsStore& settings;
    // Lets events run at the long work's fixed points, and ends that work
    // once `stop` is requested.
    EventPump& pump;
    SlideRenderer& renderer;
    // Closing the window in the middle of long work asks it to stop here.
    StopRequest& stop;
    // Where jpeg2swf, the samples and the pointer pictures are.
    QString programFolder;
    // The desktop folder followed by "/"; throws when there is none.
    std::function<QString()> desktopFolder;
    // The presentation application's program, "" when it is not installed.
    std::function<QString()> presentationProgram;
    // The pointer's position on the screen, y counted from the top.
    std::function<QPoint()> screenPointer;
};

// The real lookups for the three functions above.
WindowServices WithSystemLookups(WindowServices services);

}  // namespace orvellis
