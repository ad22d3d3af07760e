#pragma once

// A one-node Slurm cluster of a test's own, all in one folder: munged with a
// key of its own, slurmctld and slurmd with a slurm.conf that names every
// path they use inside that folder and ports found free. Nothing of the
// machine's own Slurm or MUNGE (/etc/slurm, /etc/munge, /var/spool, /run, a
// munged the system runs) is read or written. Each daemon runs in a process
// group of its own, and when the object goes, failed test or not, every job
// is cancelled and every daemon stopped with whatever it started.

#include "support/environment.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <memory>
#include <vector>

namespace {

struct SlurmRun {
    int status = -1;
    QString out;
    QString err;
};

class SlurmCluster {
public:
    // The node's name, given to slurmd, so that the machine's host name
    // plays no part.
    static constexpr const char* kNode = "orvellis1";

    // The programs a cluster needs that this machine lacks (Debian: munge,
    // slurm-wlm), empty when it has them all.
    static QStringList MissingPrograms() {
        QStringList missing;
        for (const char* program :
             {"munged", "slurmctld", "slurmd", "sbatch", "scontrol", "sinfo", "squeue", "scancel"})
            if (Find(program).isEmpty()) missing << program;
        return missing;
    }

    // `folder` is made and holds everything; `environment` is what the
    // daemons and the clients (and through sbatch, the jobs) run with.
    SlurmCluster(const QString& folder, const QProcessEnvironment& environment) : folder_(folder), env_(environment) {
        // A Slurm the test itself runs inside must not steer this one's
        // clients: sbatch takes options from SBATCH_*, every client the
        // cluster from SLURM_CONF.
        for (const QString& name : env_.keys())
            for (const char* prefix : {"SLURM_", "SBATCH_", "SALLOC_", "SRUN_", "SQUEUE_", "SINFO_", "SCONTROL_"})
                if (name.startsWith(QLatin1String(prefix))) env_.remove(name);
        env_.insert("SLURM_CONF", Path("slurm.conf"));
    }
    ~SlurmCluster() { Stop(); }
    SlurmCluster(const SlurmCluster&) = delete;
    SlurmCluster& operator=(const SlurmCluster&) = delete;

    QString Path(const QString& relative) const { return folder_ + '/' + relative; }

    // Starts munged, slurmctld and slurmd, and waits until the node takes
    // jobs. False, with `why`, when it does not come up.
    bool Start(QString* why) {
        QDir().mkpath(Path("munge"));
        for (const char* sub : {"state", "spool", "log", "jobs"}) QDir().mkpath(Path(sub));
        QFile::setPermissions(Path("munge"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The key: random bytes, as mungekey makes them, that nobody else
        // may read.
        QByteArray key(1024, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), key.size() / 4);
        if (!orvellis::testing::WriteFileBytes(Path("munge/munge.key").toUtf8(), key) ||
            !QFile::setPermissions(Path("munge/munge.key"), QFile::ReadOwner | QFile::WriteOwner))
            return Fail(why, "cannot write the MUNGE key");
        orvellis::testing::WriteFileBytes(Path("plugstack.conf").toUtf8(), "");
        const std::vector<quint16> ports = FreePorts(2);
        if (ports.size() != 2) return Fail(why, "no free ports");
        const passwd* user = ::getpwuid(::geteuid());
        if (!user) return Fail(why, "this user has no name");
        user_ = QString::fromLocal8Bit(user->pw_name);
        const QByteArray conf = QStringLiteral(
                                    "ClusterName=orvellis\n"
                                    "SlurmctldHost=localhost\n"
                                    "SlurmctldPort=%1\n"
                                    "SlurmdPort=%2\n"
                                    "SlurmUser=%3\n"
                                    "SlurmdUser=%3\n"
                                    "AuthType=auth/munge\n"
                                    "AuthInfo=socket=%4/munge/munge.socket\n"
                                    "CredType=cred/munge\n"
                                    "StateSaveLocation=%4/state\n"
                                    "SlurmdSpoolDir=%4/spool\n"
                                    "SlurmctldPidFile=%4/slurmctld.pid\n"
                                    "SlurmdPidFile=%4/slurmd.pid\n"
                                    "SlurmctldLogFile=%4/log/slurmctld.log\n"
                                    "SlurmdLogFile=%4/log/slurmd.log\n"
                                    "PlugStackConfig=%4/plugstack.conf\n"
                                    "MailProg=/bin/true\n"
                                    "ProctrackType=proctrack/pgid\n"
                                    "TaskPlugin=task/none\n"
                                    "MpiDefault=none\n"
                                    "JobAcctGatherType=jobacct_gather/none\n"
                                    "AccountingStorageType=accounting_storage/none\n"
                                    "JobCompType=jobcomp/none\n"
                                    "SchedulerType=sched/builtin\n"
                                    // A task starts within a second of a CPU
                                    // coming free, instead of three.
                                    "SchedulerParameters=batch_sched_delay=0\n"
                                    "SelectType=select/cons_tres\n"
                                    "SelectTypeParameters=CR_CPU\n"
                                    "ReturnToService=2\n"
                                    // Two CPUs whatever the machine has, so
                                    // that two tasks run at a time everywhere.
                                    "SlurmdParameters=config_overrides\n"
                                    "NodeName=%5 NodeHostname=localhost NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN\n"
                                    "PartitionName=batch Nodes=ALL Default=YES MaxTime=INFINITE State=UP\n")
                                    .arg(ports[0])
                                    .arg(ports[1])
                                    .arg(user_, folder_, QLatin1String(kNode))
                                    .toUtf8();
        if (!orvellis::testing::WriteFileBytes(Path("slurm.conf").toUtf8(), conf))
            return Fail(why, "cannot write slurm.conf");

        // --force: munged otherwise refuses a socket in a folder that not
        // everybody may enter (a test's temporary folder), which only this
        // user's programs use here.
        munged_ =
            Daemon("munged", {"--foreground", "--force", "--socket=" + Path("munge/munge.socket"),
                              "--key-file=" + Path("munge/munge.key"), "--pid-file=" + Path("munge/munged.pid"),
                              "--log-file=" + Path("log/munged.log"), "--seed-file=" + Path("munge/munged.seed")});
        if (!orvellis::testing::WaitUntil([&] { return QFile::exists(Path("munge/munge.socket")); }, 10000))
            return Fail(why, "munged did not start");
        slurmctld_ = Daemon("slurmctld", {"-D", "-i", "-f", Path("slurm.conf")});
        slurmd_ = Daemon("slurmd", {"-D", "-N", QLatin1String(kNode), "-f", Path("slurm.conf")});
        if (!orvellis::testing::WaitUntil(
                [&] {
                    return Running(slurmctld_) && Running(slurmd_) &&
                           Client("sinfo", {"-h", "-n", QLatin1String(kNode), "-o", "%T"}).out.trimmed() == "idle";
                },
                30000))
            return Fail(why, "the node did not come up");
        return true;
    }

    // A client (sbatch, scontrol, ...) run against this cluster from
    // `workingFolder` (the cluster's folder when empty).
    SlurmRun Client(const QString& program, const QStringList& args, const QString& workingFolder = {}) const {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.setWorkingDirectory(workingFolder.isEmpty() ? folder_ : workingFolder);
        p.start(Find(program), args);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    // Waits until every task of the array job `id` has ended, and gives
    // them as "TASK STATE EXIT", in task order; after `milliseconds`, what
    // the tasks were doing then (tasks not yet started share one record,
    // "ArrayTaskId=3-8", shown as task 0).
    QStringList WaitForArray(const QString& id, int milliseconds) const {
        static const QRegularExpression task(QStringLiteral(R"((?:^|\s)ArrayTaskId=(\S+))")),
            state(QStringLiteral(R"((?:^|\s)JobState=(\S+))")), exit(QStringLiteral(R"((?:^|\s)ExitCode=(\S+))"));
        static const QStringList ended{"COMPLETED", "FAILED",    "CANCELLED",     "TIMEOUT", "NODE_FAIL",
                                       "PREEMPTED", "BOOT_FAIL", "OUT_OF_MEMORY", "DEADLINE"};
        QElapsedTimer timer;
        timer.start();
        QStringList seen;
        while (timer.elapsed() < milliseconds) {
            const SlurmRun shown = Client("scontrol", {"-o", "show", "job", id});
            QMap<int, QString> tasks;
            bool allEnded = shown.status == 0;
            for (const QString& line : shown.out.split('\n', Qt::SkipEmptyParts)) {
                const QString s = state.match(line).captured(1);
                bool single = false;
                const int k = task.match(line).captured(1).toInt(&single);
                if (!single || !ended.contains(s)) allEnded = false;
                tasks[k] = QStringLiteral("%1 %2 %3").arg(k).arg(s, exit.match(line).captured(1));
            }
            if (shown.status == 0) seen = tasks.values();
            if (allEnded && !tasks.isEmpty()) return seen;
            QThread::msleep(100);
        }
        return seen;
    }

    // What the daemons wrote, for a failure's message.
    QString Logs() const {
        QString logs;
        for (const QString& name : QDir(Path("log")).entryList(QDir::Files)) {
            QFile f(Path("log/" + name));
            if (f.open(QIODevice::ReadOnly)) logs += "== " + name + "\n" + QString::fromUtf8(f.readAll().right(6000));
        }
        return logs;
    }

    // Cancels every job, stops every daemon, and ends whatever they started
    // (a batch step outlives slurmd by design).
    void Stop() {
        if (Running(slurmctld_)) {
            Client("scancel", {"--user", user_});
            orvellis::testing::WaitUntil([&] { return Client("squeue", {"-h"}).out.trimmed().isEmpty(); }, 20000);
        }
        End(slurmd_);
        End(slurmctld_);
        // What is left mentions the folder: a batch step has SLURM_CONF
        // from slurmd, a job from sbatch.
        const auto strays = [&] {
            QStringList found;
            for (const QString& entry : orvellis::testing::ProcessesMentioning(folder_)) {
                const pid_t pid = entry.section(':', 0, 0).toInt();
                if (pid != ::getpid() && !(munged_ && pid == munged_->processId())) found << entry;
            }
            return found;
        };
        orvellis::testing::WaitUntil(
            [&] {
                const QStringList found = strays();
                for (const QString& entry : found) ::kill(entry.section(':', 0, 0).toInt(), SIGKILL);
                return found.isEmpty();
            },
            10000);
        End(munged_);
    }

private:
    static QString Find(const QString& program) {
        const QString onPath = QStandardPaths::findExecutable(program);
        return onPath.isEmpty() ? QStandardPaths::findExecutable(program, {"/usr/sbin", "/sbin"}) : onPath;
    }

    static bool Fail(QString* why, const QString& what) {
        if (why) *why = what;
        return false;
    }

    // Ports nobody listens on now, each different.
    static std::vector<quint16> FreePorts(int count) {
        std::vector<int> sockets;
        std::vector<quint16> ports;
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) break;
            sockets.push_back(fd);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_ANY);
            socklen_t length = sizeof address;
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
                break;
            ports.push_back(ntohs(address.sin_port));
        }
        for (const int fd : sockets) ::close(fd);
        return ports;
    }

    std::unique_ptr<QProcess> Daemon(const QString& program, const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env_);
        p->setWorkingDirectory(folder_);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->setStandardOutputFile(Path("log/" + program + ".out"));
        p->setChildProcessModifier([] { ::setsid(); });
        p->start(Find(program), args);
        p->waitForStarted();
        return p;
    }

    static bool Running(const std::unique_ptr<QProcess>& p) { return p && p->state() == QProcess::Running; }

    // SIGTERM to the daemon's group, SIGKILL when it has not ended in ten
    // seconds.
    static void End(std::unique_ptr<QProcess>& p) {
        if (!p) return;
        if (Running(p)) {
            ::kill(-static_cast<pid_t>(p->processId()), SIGTERM);
            if (!p->waitForFinished(10000)) {
                ::kill(-static_cast<pid_t>(p->processId()), SIGKILL);
                p->waitForFinished();
            }
        }
        p.reset();
    }

    QString folder_;
    QProcessEnvironment env_;
    QString user_;
    std::unique_ptr<QProcess> munged_, slurmctld_, slurmd_;
};

}  // namespace
