// Drives "Start Converting" in the real window (offscreen) for the
// conversion benchmark: converts the given decks into OUT and prints the
// wall time and the longest stretch in which the window processed no events.
//   convert_bench_driver OUT DECK...

#include "common/application_title.h"
#include "platform/controls.h"
#include "support/scripted_dialogs.h"
#include "support/test_services.h"
#include "window/form1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>


int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: convert_bench_driver OUT DECK...\n");
        return 2;
    }
    orvellis::testing::TestServices services;  // the real LibreOffice; "Done." needs no answer
    orvellis::testing::ScriptedDialogs& dialogs = services.dialogs;

    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    services.pump.hook = [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        QCoreApplication::processEvents();
    };

    orvellis::Form1 form(services.Window());
    form.Text1->setText("2");
    form.Text2->setText(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) form.ListView1->Add(QString::fromLocal8Bit(argv[i]));
    form.show();
    clock.start();
    form.PushButton2_Click();
    const qint64 total = clock.nsecsElapsed();
    longest = std::max(longest, total - last);

    const bool ok = dialogs.MessageTexts() == QStringList{"Done."};
    std::printf("%.3f %.1f\n", total / 1e9, longest / 1e6);
    if (!ok) std::fprintf(stderr, "messages: %s\n", qPrintable(dialogs.MessageTexts().join(" | ")));
    return ok ? 0 : 1;
}
