#pragma once

#include <QString>

namespace orvellis {

// What every LibreOffice of ours runs with, whatever the presentation asks
// for. A presentation may come from anyone, so LibreOffice opening it must
// not fetch what it links to (a picture linked to a local file or a web
// address would show that file in the movie, or tell a server the file was
// opened), must not run its macros, and must not leave a lock file beside
// it.
//
// The settings go into the profile's own settings file, merged with what
// LibreOffice keeps there; written before each start, so a profile changed
// by anything else is set right again. Throws PlatformError when the file
// cannot be written: LibreOffice is then not to be started on it.
// With `followLinks`, linked pictures and objects are fetched (where the
// process may reach them).
//
// `setupVersion` (InstalledSetupVersion), when known, is recorded as the
// version the profile was last used with. LibreOffice records it only when
// it shuts down cleanly, and until it has, every start of LibreOffice on
// the profile does the work of a first start after an upgrade again (four
// seconds instead of one here): a renderer that is stopped, or whose work
// ends before LibreOffice would shut down, never records it.
void WriteProfileSettings(const QString& profileFolder, bool followLinks = false, const QByteArray& setupVersion = {});

// The settings file's text: `existing` (the file as it was, may be empty)
// with every one of our settings in it at our value and nothing else of it
// changed.
QByteArray MergedProfileSettings(const QByteArray& existing, bool followLinks = false,
                                 const QByteArray& setupVersion = {});

// The version ("7.4") of the LibreOffice whose programs are in
// `programFolder`, as its own configuration states it; empty when it
// cannot be read.
QByteArray InstalledSetupVersion(const QString& programFolder);

}  // namespace orvellis
