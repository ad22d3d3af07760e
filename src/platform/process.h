#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <sys/types.h>
#include <optional>
#include <utility>
#include <vector>

namespace orvellis {

// A program started by us, from a program path and an argument vector (no
// shell ever sees the arguments). The child gets /dev/null as input, no
// other descriptor of ours, and a process group of its own, so that
// stopping it also stops whatever it started itself. What it writes to
// standard output and standard error is kept in a private in-memory file,
// so its own message can be shown when it fails.
//
// A child that is still running when its object goes away is stopped
// (SIGTERM to its group, a short grace, then SIGKILL) and reaped: none
// outlives the work it was started for, also when that work is abandoned
// because the program is being stopped, and none is left a zombie.
class ChildProcess {
public:
    // How long a child may take to end after SIGTERM before it is killed.
    static constexpr int kStopGraceMs = 500;

    // Starts the program; a name without "/" is looked up on PATH.
    // `environment` holds NAME=value entries added to (or replacing those
    // of) our own environment. Throws PlatformError when it cannot be
    // started: 53 when the program file does not exist, 70 when it may not
    // be run, 5 otherwise.
    ChildProcess(const QString& program, const QStringList& arguments, const QStringList& environment = {});
    // The same, and the child also gets each (our descriptor, its number)
    // of `descriptors`: pipes of its own beside the standard streams, or in
    // place of one of them (our own descriptor 2 as its 2, for a child
    // whose messages are meant for the user as they come).
    ChildProcess(const QString& program, const QStringList& arguments, const QStringList& environment,
                 const std::vector<std::pair<int, int>>& descriptors);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Looks without waiting whether the child has ended; reaps it when it has.
    // True while it is still running.
    bool Poll();
    // The exit code once the child has ended: its own code, or 128 plus the
    // signal that ended it. Empty while it runs or when it could not be read.
    std::optional<int> ExitCode() const { return exitCode_; }
    bool Ended() const { return ended_; }
    // Waits up to `milliseconds` for the child to end, waking as soon as it
    // does; reaps it then. True when it has ended.
    bool WaitForEnd(int milliseconds);

    // Kills the child and everything in its process group at once, and
    // reaps it.
    void Kill();
    // Asks the child's group to end (SIGTERM) and returns at once: for
    // asking several children before waiting for any (Stop then waits).
    void Terminate();
    // Asks the child's group to end (SIGTERM), waits up to `graceMs` for
    // the child, then kills what is left of the group; reaps the child.
    void Stop(int graceMs = kStopGraceMs);

    // What the child has written to its output and error streams so far
    // (the last 64 KiB), as text.
    QString Output() const;

private:
    pid_t pid_ = -1;
    int outputFd_ = -1;
    int pidFd_ = -1;  // readable once the child has ended
    bool ended_ = false;
    std::optional<int> exitCode_;
};

// The numbers of the messages on the pipes between our processes (lengths
// and counts): four bytes, least significant first. NumberAt reads the four
// bytes at `at`, which the caller has checked are there.
inline void AppendNumber(QByteArray& out, quint32 value) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}
inline quint32 NumberAt(const QByteArray& bytes, qsizetype at) {
    quint32 value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<quint32>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// A number written in a message as QByteArray::number writes it: decimal
// digits, a minus sign before them at most, nothing around them
// (QByteArray::toLongLong would also take spaces and a plus). Nothing when
// the field is not such a number or lies outside `smallest`..`largest`.
std::optional<qint64> DecimalIn(const QByteArray& field, qint64 smallest, qint64 largest);

// Writes all of `data` to the pipe or file `fd`, going on after signals.
// False when it could not; a reader that has gone (a child that died) is
// such a failure, never a SIGPIPE that ends the program: the signal is held
// back for this thread while it writes, and one the write raised is taken
// back, whatever the rest of the program does with SIGPIPE.
bool WriteAll(int fd, const QByteArray& data);

// Starts `program` with `arguments` as a process of its own, in a session
// of its own, not our child (nobody waits for it, it outlives us), with
// /dev/null as its standard streams and no descriptor of ours but
// `passedFd`, which it gets as descriptor 3 (-1: none). False when it could
// not be started.
bool StartDetached(const QString& program, const QStringList& arguments, int passedFd);

// How many files this process may have open at once (the soft limit that
// `ulimit -n` sets); what it starts inherits the limit.
int OpenFileLimit();
// Raises that to as many as the system lets this process have (the hard
// limit): LibreOffice, started by the programs that convert, opens many
// files at once, and a soft limit set low elsewhere need not stop it.
void RaiseOpenFileLimit();

// The resident memory of a process in KiB, 0 when it cannot be read.
qint64 ProcessResidentKiB(pid_t pid);
// That of a process and every process it started (and they started) that
// still runs: a program that does its work in a process of its own.
qint64 ProcessTreeResidentKiB(pid_t pid);
// That of every process in the process group `group` together (a child of
// ours leads a group of its own, and what it starts stays in it).
qint64 ProcessGroupResidentKiB(pid_t group);

}  // namespace orvellis
