#include "cli/batch_host.h"

#include "app/application_title.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orvellis {
namespace {

class BatchHost : public ConversionHost {
public:
    BatchHost(const BatchOptions& options, FileResult& result) : options_(options), result_(result) {}

    ListControl& Entries() override { return list_; }
    ProgressControl& Progress() override { return progress_; }
    QString DelayText() const override { return options_.delay; }
    QString OutputFolderText() const override { return options_.outputFolder; }
    bool SaveToFolder() const override { return options_.saveToFolder; }
    bool SaveBesideSource() const override { return !options_.saveToFolder; }
    int Pointer() const override { return pointer_; }
    void SetPointer(int pointer) override { pointer_ = pointer; }
    bool& RunningFlag() override { return running_; }
    QString ProgramFolder() const override { return orvellis::ProgramFolder(); }
    void ShowMessage(const QString&) override {}  // the batch prints its own summary
    void ReportError(const QString& description, const QString&, int) override {
        if (!result_.errors.contains(description)) result_.errors << description;
    }
    void EntryFinished(const EntryOutcome& outcome) override {
        result_.moviePath = outcome.moviePath;
        result_.slideCount = outcome.slideCount;
        result_.ok = outcome.movieWritten && outcome.errors.isEmpty();
    }

    MemoryList list_;
    TextProgress progress_;

private:
    const BatchOptions& options_;
    FileResult& result_;
    int pointer_ = 0;
    bool running_ = false;
};

}  // namespace

FileResult ConvertOneFile(const BatchOptions& options, const QString& source,
                          const std::function<void(const QString&)>& onProgressText) {
    FileResult result;
    result.source = source;
    QElapsedTimer timer;
    timer.start();
    BatchHost host(options, result);
    host.progress_.onText = onProgressText;
    host.list_.Add(source);
    RunConversion(host);
    result.seconds = timer.elapsed() / 1000.0;
    if (result.ok) result.movieBytes = QFileInfo(result.moviePath).size();
    if (!result.ok && result.errors.isEmpty()) result.errors << QStringLiteral("no movie was written");
    return result;
}

QByteArray FileResult::ToJsonLine() const {
    QJsonObject o;
    o["source"] = source;
    o["movie"] = moviePath;
    o["slides"] = slideCount;
    o["ok"] = ok;
    o["errors"] = QJsonArray::fromStringList(errors);
    o["seconds"] = seconds;
    o["bytes"] = movieBytes;
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

FileResult FileResult::FromJsonLine(const QByteArray& line) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    FileResult r;
    r.source = o["source"].toString();
    r.moviePath = o["movie"].toString();
    r.slideCount = o["slides"].toInt();
    r.ok = o["ok"].toBool();
    for (const QJsonValue& e : o["errors"].toArray()) r.errors << e.toString();
    r.seconds = o["seconds"].toDouble();
    r.movieBytes = static_cast<qint64>(o["bytes"].toDouble());
    return r;
}

}  // namespace orvellis
