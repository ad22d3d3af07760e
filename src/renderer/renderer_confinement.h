#pragma once

#include "platform/file_confinement.h"

#include <QString>

#include <functional>

namespace orvellis {

// The folders the renderer needs and nothing more: the system's own
// (programs, libraries, settings, fonts), LibreOffice's installation, the
// user's fonts, its LibreOffice profile and its own temporary folder, where
// its owner puts each presentation. `linkFolder`, when not empty, may be
// read as well: the folder whose files the presentations may link to.
FileConfinement RendererConfinement(const QString& libreOfficeProgramFolder, const QString& profileFolder,
                                    const QString& temporaryFolder, const QString& linkFolder);

// Shuts the calling process in to `confinement`, for good: first a view of
// the system of its own (its own /tmp, /dev/shm and process numbers, none
// of the user's sockets, buses or processes in sight; see private_view.h)
// where the system allows it, then the file confinement on top. The
// process forks on the way, and the function returns in the process
// inside. `startsSoffice`: the process becomes soffice, which needs a
// socket in /tmp. `warn` hears what the system did not allow. True when
// both held.
bool ShutIn(FileConfinement confinement, bool startsSoffice, const std::function<void(const QString&)>& warn);

}  // namespace orvellis
