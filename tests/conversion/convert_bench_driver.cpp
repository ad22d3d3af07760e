// Drives "Start Converting" in the real window (offscreen) for the
// conversion benchmark: converts the given decks into OUT and prints the
// wall time, the longest stretch in which the window processed no events,
// and the time of each deck.
//   convert_bench_driver [--renderer=soffice|resident] OUT DECK...
// soffice (the default): one LibreOffice per presentation, the fallback.
// resident: orvellis-renderer from the program folder, started as soon as
// the window is shown, as the program does; "Start Converting" follows at
// once, so the first deck also waits for LibreOffice to come up.
// Output: TOTAL_S LONGEST_STALL_MS DECK1_S DECK2_S ...

#include "common/application_title.h"
#include "platform/controls.h"
#include "rendering/resident_renderer.h"
#include "support/scripted_dialogs.h"
#include "support/test_services.h"
#include "window/form1.h"
#include "window/window_services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool resident = false;
    int thinkMs = 0;
    int first = 1;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        if (std::strncmp(argv[first], "--renderer=", 11) == 0) {
            const char* which = argv[first] + 11;
            if (std::strcmp(which, "resident") == 0) {
                resident = true;
            } else if (std::strcmp(which, "soffice") != 0) {
                std::fprintf(stderr, "convert_bench_driver: unknown renderer %s\n", which);
                return 2;
            }
        } else if (std::strncmp(argv[first], "--think=", 8) == 0) {
            // The time a user takes between the window appearing and
            // "Start Converting" (choosing files, the delay, the folder).
            thinkMs = static_cast<int>(std::atof(argv[first] + 8) * 1000);
        } else {
            std::fprintf(stderr, "convert_bench_driver: unknown option %s\n", argv[first]);
            return 2;
        }
    }
    if (argc < first + 2) {
        std::fprintf(stderr,
                     "usage: convert_bench_driver [--renderer=soffice|resident] [--think=SECONDS] OUT DECK...\n");
        return 2;
    }
    orvellis::testing::TestServices services;  // the real LibreOffice; "Done." needs no answer
    orvellis::testing::ScriptedDialogs& dialogs = services.dialogs;

    // A notice of the resident renderer would land among the window's
    // messages; on stderr it is seen without spoiling the "Done." check.
    orvellis::ResidentRenderer residentRenderer(
        {.rendererProgram = services.programFolder + '/' + orvellis::ResidentRenderer::kProgramName,
         .notice = [](const QString& text) { std::fprintf(stderr, "notice: %s\n", qPrintable(text)); }});
    const orvellis::WindowServices base = services.Window();
    const orvellis::WindowServices window{base.dialogs,
                                          base.settings,
                                          base.pump,
                                          resident ? static_cast<orvellis::SlideRenderer&>(residentRenderer)
                                                   : static_cast<orvellis::SlideRenderer&>(services.renderer),
                                          base.stop,
                                          base.programFolder,
                                          base.desktopFolder,
                                          base.presentationProgram,
                                          base.screenPointer};

    orvellis::Form1 form(window);

    // Each entry starts with "Processing: NAME" on the bar (the encoder's
    // wait adds ", Please wait.. N" to it); a new name is a new deck.
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QString current;
    std::vector<qint64> starts;
    services.pump.hook = [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        QString text = form.ProgressBar1->Text();
        if (text.startsWith(QStringLiteral("Processing: "))) {
            const qsizetype wait = text.indexOf(QStringLiteral(", Please wait.. "));
            if (wait >= 0) text.truncate(wait);
            if (text != current) {
                current = text;
                starts.push_back(now);
            }
        }
        QCoreApplication::processEvents();
    };

    form.Text1->setText("2");
    form.Text2->setText(QString::fromLocal8Bit(argv[first]));
    for (int i = first + 1; i < argc; ++i) form.ListView1->Add(QString::fromLocal8Bit(argv[i]));
    form.show();
    // As the program does once its window is up.
    if (resident) residentRenderer.Start();
    QElapsedTimer thinking;
    thinking.start();
    while (thinking.elapsed() < thinkMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    clock.start();
    form.PushButton2_Click();
    const qint64 total = clock.nsecsElapsed();
    longest = std::max(longest, total - last);

    const int decks = argc - first - 1;
    bool ok = dialogs.MessageTexts() == QStringList{"Done."};
    if (static_cast<int>(starts.size()) != decks) {
        std::fprintf(stderr, "saw %zu decks start, expected %d\n", starts.size(), decks);
        ok = false;
    }
    if (resident && residentRenderer.UsingFallback()) {
        std::fprintf(stderr, "the resident renderer fell back to one soffice per presentation\n");
        ok = false;
    }
    // The first deck is timed from the click, which comes as the window opens.
    if (!starts.empty()) starts.front() = 0;
    std::printf("%.3f %.1f", total / 1e9, longest / 1e6);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const qint64 end = i + 1 < starts.size() ? starts[i + 1] : total;
        std::printf(" %.3f", (end - starts[i]) / 1e9);
    }
    std::printf("\n");
    if (!ok) std::fprintf(stderr, "messages: %s\n", qPrintable(dialogs.MessageTexts().join(" | ")));
    return ok ? 0 : 1;
}
