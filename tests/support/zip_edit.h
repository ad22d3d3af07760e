#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace orvellis::testing {

// Rewrites the entry `name` of the zip package (.pptx, .odp) at `path`
// through `edit`; false when the package or the entry cannot be read or
// written.
bool EditZipEntry(const QString& path, const char* name, const std::function<QByteArray(QByteArray)>& edit);

}  // namespace orvellis::testing
