#pragma once

#include "platform/file_confinement.h"

#include <QString>

namespace orvellis {

// Moves the calling process into a world of its own, for running code that
// may be turned against the user (a document crafted to make the program
// reading it do something else):
//  - a file system in which only the folders of `confinement` exist (the
//    readable ones read-only), a /dev of the few devices programs need, and
//    /tmp and /dev/shm of its own: no socket, bus or display of the user's
//    can be named, so none can be reached, and nothing kept in the system's
//    shared memory or temporary folder can be seen;
//  - process numbers of its own: no process outside can be seen, traced or
//    sent a signal, and /proc shows only the processes inside.
// Device nodes of `confinement.devices` are the only ones in its /dev.
//
// The process forks to get there. The original process stays outside, as
// the one its parent knows: it waits for the one inside and ends as that
// one ends (the same exit status, or the same signal); when it is killed,
// the one inside and all it started are killed with it. The function
// returns only in the process inside, which keeps every descriptor; the one
// outside keeps only the standard streams.
//
// Must be called while the process has a single thread. False, with the
// process unchanged and `why` saying what the system refused, where the
// system does not offer it (user namespaces switched off, Linux before 3.8).
// False with `why` set and the process inside a view that is only partly
// private never happens: the view is made whole before it is entered.
bool EnterPrivateView(const FileConfinement& confinement, QString* why);

// The device nodes of /dev a program as large as LibreOffice needs: the
// null and zero devices and the random number sources.
QStringList CommonDeviceNodes();

}  // namespace orvellis
