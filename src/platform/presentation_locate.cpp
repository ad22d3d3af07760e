#include "platform/presentation.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace orvellis {

QString FindSofficeProgram() {
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (!onPath.isEmpty()) return onPath;
    const QString usual = QStringLiteral("/usr/lib/libreoffice/program/soffice");
    const QFileInfo info(usual);
    if (info.isFile() && info.isExecutable()) return usual;
    return {};
}

}  // namespace orvellis
