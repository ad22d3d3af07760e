#include "window/window_services.h"

#include "common/environment.h"
#include "rendering/presentation.h"

#include <QCursor>

namespace orvellis {

WindowServices WithSystemLookups(WindowServices services) {
    services.desktopFolder = [] { return GetDesktopFolder(); };
    services.presentationProgram = [] { return FindSofficeProgram(); };
    services.screenPointer = [] { return QCursor::pos(); };
    return services;
}

}  // namespace orvellis
