// One "Add All File(s) In Folder" with the extension "*" on a given folder,
// through the real window and list, timed. Prints one line:
//   seconds entries longest_gap_scan_ms longest_gap_click_ms
// The gaps are the longest stretches without event processing: from the
// click's start to the last time the scan let events run, and over the
// whole click (the file listing after the scan does not let events run).

#include "support/scripted_dialogs.h"
#include "support/test_services.h"
#include "window/form1.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: scan_bench_driver FOLDER\n");
        return 2;
    }
    using namespace orvellis;
    testing::TestServices services;
    Form1 form(services.Window());
    testing::ScriptedDialogs& dialogs = services.dialogs;
    dialogs.AnswerInput(QStringLiteral("*"));
    dialogs.AnswerFolder(QString::fromLocal8Bit(argv[1]));

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    services.pump.hook = ([&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        QCoreApplication::processEvents();
        last = clock.nsecsElapsed();
    });
    clock.start();
    form.PushButton3_Click();
    const qint64 total = clock.nsecsElapsed();
    services.pump.hook = {};
    const qint64 longestScan = longest;
    const qint64 longestClick = std::max(longest, total - last);
    if (!dialogs.MessageTexts().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(dialogs.MessageTexts().join('\n')));
        return 1;
    }
    std::printf("%.4f %d %.1f %.1f\n", total / 1e9, form.ListView1->Count(), longestScan / 1e6, longestClick / 1e6);
    return 0;
}
