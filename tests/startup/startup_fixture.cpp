#include "startup/startup_fixture.h"

#include "common/application_title.h"
#include "common/environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orvellis::testing {

void StartupFixture::SetUp() {
    programDir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(programDir_->isValid());
    services = std::make_unique<TestServices>();
    services->programFolder = programDir_->path();
    dialogs = &services->dialogs;
}

void StartupFixture::TearDown() {
    dialogs = nullptr;
    services.reset();
}

QString StartupFixture::WriteProgramFile(const QString& relative, const QByteArray& bytes) {
    const QString path = programFolder() + '/' + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) ADD_FAILURE() << "cannot write " << path.toStdString();
    file.write(bytes);
    return path;
}

QString StartupFixture::CopyResource(const QString& name) {
    QFile source(QStringLiteral(ORVELLIS_RESOURCES_DIR "/") + name);
    if (!source.open(QIODevice::ReadOnly)) ADD_FAILURE() << "missing resource " << name.toStdString();
    return WriteProgramFile(name, source.readAll());
}

}  // namespace orvellis::testing
