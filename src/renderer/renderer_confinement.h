#pragma once

#include "platform/file_confinement.h"

#include <QString>

namespace orvellis {

// The folders the renderer needs and nothing more: the system's own
// (programs, libraries, settings, fonts), LibreOffice's installation, the
// user's fonts, its LibreOffice profile and its own temporary folder, where
// its owner puts each presentation. `linkFolder`, when not empty, may be
// read as well: the folder whose files the presentations may link to.
FileConfinement RendererConfinement(const QString& libreOfficeProgramFolder, const QString& profileFolder,
                                    const QString& temporaryFolder, const QString& linkFolder);

}  // namespace orvellis
