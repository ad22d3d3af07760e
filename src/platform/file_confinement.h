#pragma once

#include <QStringList>

namespace orvellis {

// The folders a confined process may still use: everything below each, a
// link within them followed only to where the folders themselves allow.
struct FileConfinement {
    QStringList readable;  // read files and folders, run programs
    QStringList writable;  // all that, and make, write, rename and remove
    // Folders where only a socket may be made and a file removed (nothing
    // read, nothing written): for a program that announces itself by a
    // socket in /tmp and removes it as it ends.
    QStringList socketsOnly;
    // Device nodes that may be read and written (each a file of /dev).
    QStringList devices;
};

// Confines the calling process, its later threads and whatever it starts,
// to the folders of `confinement`: nothing else of the file system can be
// opened, whatever the process is made to try. Where the system offers it,
// the process can also no longer send a signal to a process outside its
// confinement, nor reach a socket of the abstract kind (those with no
// file) outside it. It cannot be undone. Must
// be called while the process has a single thread. Folders that do not
// exist are left out. False when the system does not offer it (Linux
// before 5.13, or the feature switched off); the process is then unchanged.
bool ConfineFiles(const FileConfinement& confinement);

}  // namespace orvellis
