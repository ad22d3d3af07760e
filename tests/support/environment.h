#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace orvellis::testing {

// Sets an environment variable for the life of the object and puts the
// old value (or its absence) back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value.toUtf8());
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

// How many pictures an independent decoder (ffprobe) finds in a movie.
inline int FfprobePictureCount(const QString& movie) {
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
                                        "stream=nb_read_packets", "-of", "csv=p=0", movie});
    p.waitForFinished(60000);
    return p.readAllStandardOutput().trimmed().toInt();
}

}  // namespace orvellis::testing
