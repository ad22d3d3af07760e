// orvellis-service: keeps LibreOffice warm between calls of
// orvellis-convert (see renderer_service.h). Started by orvellis-convert
// when it finds none running, never by hand; it ends by itself when idle.

#include "platform/filesystem.h"
#include "platform/stop_signals.h"
#include "service/renderer_service.h"

#include <QStringList>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

using namespace orvellis;

int main(int argc, char** argv) {
    RendererServiceSettings settings;
    // Descriptor 3, when open, is where the starting call waits to hear
    // that the service listens.
    settings.readyFd = ::fcntl(3, F_GETFD) >= 0 ? 3 : -1;
    if (settings.readyFd >= 0) ::fcntl(3, F_SETFD, FD_CLOEXEC);
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    settings.maxRenderers = cores > 0 ? static_cast<int>(cores) : 1;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--socket" && hasValue) {
            settings.address.socket = PathFromNative(QByteArray(argv[++i]));
        } else if (a == "--lock" && hasValue) {
            settings.address.lock = PathFromNative(QByteArray(argv[++i]));
        } else if (a == "--renderer" && hasValue) {
            settings.rendererProgram = PathFromNative(QByteArray(argv[++i]));
        } else if (a == "--keep-warm" && hasValue) {
            bool ok = false;
            const int seconds = QByteArray(argv[++i]).toInt(&ok);
            if (!ok || seconds < 0) return 2;
            settings.keepWarm = std::chrono::seconds(seconds);
        } else if (a == "--links") {
            settings.followLocalLinks = true;
        } else if (a == "--network") {
            settings.useNetwork = true;
        } else {
            std::fprintf(stderr, "orvellis-service: unknown argument %s (it is started by orvellis-convert)\n",
                         argv[i]);
            return 2;
        }
    }
    if (settings.address.socket.isEmpty() || settings.address.lock.isEmpty() || settings.rendererProgram.isEmpty()) {
        std::fprintf(stderr, "orvellis-service: --socket, --lock and --renderer are needed\n");
        return 2;
    }
    // Every path it is handed is absolute; it holds no folder of the caller's
    // busy (one on a drive to be unmounted).
    if (::chdir("/") != 0) return 1;
    StopSignals stopSignals;
    return RunRendererService(settings, stopSignals);
}
