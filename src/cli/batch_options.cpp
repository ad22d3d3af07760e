#include "cli/batch_options.h"

#include "common/environment.h"
#include "common/settings_store.h"
#include "conversion/command_line.h"
#include "filelist/probes.h"
#include "platform/error.h"

#include <QDir>

namespace orvellis {
namespace {

// The window's output folder; its default is the desktop, when there is one.
QString DefaultOutputFolder(const SettingsStore& settings) {
    QString desktop;
    try {
        desktop = GetDesktopFolder();
    } catch (const PlatformError&) {
    }
    return StoredOutputFolder(settings, desktop);
}

}  // namespace

QStringList WorkerArguments(const BatchOptions& o) {
    QStringList args{QStringLiteral("--worker"),
                     QStringLiteral("-d"),
                     o.delay ? o.delay->text() : QString(),
                     QStringLiteral("--timeout"),
                     QString::number(std::chrono::duration_cast<std::chrono::seconds>(o.timeLimit).count()),
                     QStringLiteral("--width"),
                     QString::number(o.slideWidth),
                     QStringLiteral("--max-memory"),
                     QString::number(o.maxMemoryMiB),
                     QStringLiteral("--keep-warm"),
                     QString::number(o.keepWarmSeconds)};
    if (o.allowLinks) args << QStringLiteral("--allow-links");
    if (o.allowNetwork) args << QStringLiteral("--allow-network");
    // Each choice said both ways: a lane must not fall back on a stored
    // setting the call overrode.
    args << (o.movie.manualAdvance ? QStringLiteral("--manual") : QStringLiteral("--no-manual"));
    args << (o.movie.useSlideTimings ? QStringLiteral("--timings") : QStringLiteral("--no-timings"));
    args << (o.movie.writePage ? QStringLiteral("--page") : QStringLiteral("--no-page"));
    args << (o.movie.playTransitions ? QStringLiteral("--transitions") : QStringLiteral("--no-transitions"));
    if (!o.movie.playerUrl.isEmpty()) args << QStringLiteral("--player-url") << o.movie.playerUrl;
    switch (o.saveMode) {
        case SaveMode::ToFolder:
            args << QStringLiteral("-o") << o.outputFolder;
            break;
        case SaveMode::BesideSource:
            args << QStringLiteral("--beside");
            break;
        case SaveMode::BareStem:
            args << QStringLiteral("--bare-stem") << o.outputFolder;
            break;
    }
    return args;
}

QString BatchUsage() {
    // Laid out for help2man too, which makes the manual page of it: an
    // option's text begins on the option's line, at least two spaces after
    // it, and goes on in line with its beginning.
    return QStringLiteral(
        "Usage: orvellis-convert [-d SECONDS] [-o FOLDER | --beside] [-e EXT] [-j N] [--width PX] [--fail-fast] "
        "[--timeout SECONDS] [--max-memory MB] [--allow-links] [--allow-network] [--manual | --timings] "
        "[--no-manual] [--no-timings] [--no-transitions] [--page [--player-url URL] | --no-page] [--update] "
        "[--shard K/N] "
        "[--keep-warm SECONDS] [--list] PATH...\n"
        "   or: orvellis-convert --stop-service\n"
        "Converts presentations into SWF slideshow movies, one movie per presentation.\n"
        "\n"
        "  PATH            a presentation, or a folder: every file in it and in all folders\n"
        "                  below it whose extension matches EXT is converted\n"
        "  -d SECONDS      how long each slide stays on screen, 0.01 to 600 (default: the window's\n"
        "                  last delay)\n"
        "  -o FOLDER       write every movie into FOLDER (default: the window's last choice;\n"
        "                  where that folder does not exist, the current folder)\n"
        "  --beside        write each movie beside its presentation\n"
        "  -e EXT          extension of the files taken from folders, without the dot;\n"
        "                  \"*\" for all files (default: ppt, which also finds .pptx)\n"
        "  -j N            convert up to N presentations at the same time (default 1)\n"
        "  --width PX      draw slides PX pixels wide, 16 to 4096, the height in the page's\n"
        "                  proportions (default: the SlideWidth setting, else 96 dots per inch\n"
        "                  of the page: 1280 x 720 for a 13.33 x 7.5 inch slide; --width 0:\n"
        "                  that, whatever the setting)\n"
        "  --fail-fast     stop at the first file that fails\n"
        "  --timeout SECONDS  stop LibreOffice when one presentation takes longer (default 600)\n"
        "  --max-memory MB  stop LibreOffice when one presentation makes it use more\n"
        "                   than MB megabytes of memory, 512 to 1048576 (default: the\n"
        "                   MaxMemory setting, else 2048)\n"
        "  --allow-links   draw pictures and objects linked to files in the presentation's own\n"
        "                  folder and below (default: the AllowLinks setting, else no linked\n"
        "                  content is read)\n"
        "  --allow-network  the same, and those linked to web addresses too (default: the\n"
        "                   AllowNetwork setting, else LibreOffice reaches no network)\n"
        "  --manual        every slide waits for the viewer: Right, Down, Page Down, Space, Enter\n"
        "                  or a click go on, Left, Up, Page Up or Backspace back, Home and End to\n"
        "                  the first and last slide (these keys work in every movie; without\n"
        "                  --manual the movie goes on by itself from the slide reached)\n"
        "                  (default: the ManualAdvance setting; --no-manual: not)\n"
        "  --timings       each slide keeps the time the presentation gives it (automatic\n"
        "                  advance after N seconds), slides without one the delay (default:\n"
        "                  the UseSlideTimings setting; --no-timings: not); read from .pptx,\n"
        "                  .odp and .ppt files\n"
        "  --no-transitions  every slide comes on at once, without the transition the\n"
        "                    presentation gives it (default: the PlayTransitions setting,\n"
        "                    on; --transitions: play them)\n"
        "  --page          write NAME.html beside each movie: a web page that plays it, with\n"
        "                  the player copied once into ruffle/ beside the movies (default: the\n"
        "                  WritePage setting; --no-page: none); serve the folder with any web\n"
        "                  server\n"
        "  --player-url URL  pages load the player from URL (its ruffle.js, or the folder\n"
        "                    holding it when URL ends in /) and nothing is copied (default:\n"
        "                    the PlayerUrl setting)\n"
        "  --update        convert only presentations whose movie is missing or out of date:\n"
        "                  every movie records what it was made from (the presentation's name,\n"
        "                  size and content) and how (delay or slide times, width, --manual,\n"
        "                  the program's version); a movie whose record matches is left alone\n"
        "                  and reported as up to date\n"
        "  --shard K/N     convert only part K of N parts of the batch (every Nth file, from\n"
        "                  the Kth), naming every movie as one run over the whole batch does,\n"
        "                  so parts run anywhere can share one output folder\n"
        "  --keep-warm SECONDS  keep LibreOffice running this long after the call, for the\n"
        "                       next calls, in a background service of yours (orvellis-service)\n"
        "                       that calls of the same user share; 0: none is started or used\n"
        "                       and LibreOffice ends with the call, as with ORVELLIS_NO_SERVICE=1\n"
        "                       in the environment (default 600)\n"
        "  --stop-service  end that service now\n"
        "  --list          show what would be converted and where, convert nothing (with\n"
        "                  --update, only what is missing or out of date)\n"
        "  -h, --help      show this help\n"
        "  -V, --version   show the version\n"
        "\n"
        "Exit status: 0 when every file became a movie, 1 when any failed, 2 for wrong usage.\n"
        // The last paragraph: help2man makes a section of everything after
        // "Examples:", and shows the lines beginning with "$" as typed.
        "\n"
        "Examples:\n"
        "  one presentation, each slide 5 seconds, into the folder movies (which must exist):\n"
        "    $ orvellis-convert -d 5 -o movies talk.pptx\n"
        "  every file in the folder decks and in all folders below it, whatever its extension:\n"
        "    $ orvellis-convert -d 3 -e '*' -o movies decks\n"
        "  each movie beside its presentation, with a web page that plays it:\n"
        "    $ orvellis-convert --beside --page decks\n"
        "  the same again later: only presentations added or changed since are converted:\n"
        "    $ orvellis-convert --update --beside --page decks\n"
        "  two presentations at the same time:\n"
        "    $ orvellis-convert -j 2 -o movies decks\n");
}

std::optional<BatchOptions> ParseBatchArguments(const QStringList& arguments, const SettingsStore& settings,
                                                QString* error) {
    BatchOptions o;
    std::optional<QString> delay, folder, bareStemFolder;
    std::optional<int> width;
    std::optional<int> maxMemory;
    bool allowLinks = false, allowNetwork = false;
    // Each set by its option or its --no- form; the stored setting otherwise.
    std::optional<bool> manual, timings, page, transitions;
    std::optional<QString> playerUrl;
    bool beside = false;
    bool onlyPaths = false;
    auto fail = [&](const QString& text) {
        *error = text;
        return std::optional<BatchOptions>();
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        auto value = [&](QString* out) {
            if (i + 1 >= arguments.size()) return false;
            *out = arguments[++i];
            return true;
        };
        if (onlyPaths || !a.startsWith('-') || a == "-") {
            o.paths << a;
        } else if (a == "--") {
            onlyPaths = true;
        } else if (a == "-d") {
            QString v;
            if (!value(&v)) return fail("-d needs the seconds per slide");
            delay = v;
        } else if (a == "-o") {
            QString v;
            if (!value(&v)) return fail("-o needs a folder");
            folder = v;
        } else if (a == "--beside") {
            beside = true;
        } else if (a == "-e") {
            if (!value(&o.extension) || o.extension.isEmpty()) return fail("-e needs an extension");
            // ".odp" means what "odp" does.
            if (o.extension.startsWith(u'.') && o.extension.size() > 1) o.extension.remove(0, 1);
        } else if (a == "-j") {
            QString v;
            bool ok = false;
            if (!value(&v)) return fail("-j needs a number");
            o.jobs = v.toInt(&ok);
            if (!ok || o.jobs < 1 || o.jobs > 64) return fail("-j needs a number from 1 to 64");
        } else if (a == "--timeout") {
            QString v;
            bool ok = false;
            if (!value(&v)) return fail("--timeout needs a number of seconds");
            const int seconds = v.toInt(&ok);
            if (!ok || seconds < 1 || seconds > 24 * 60 * 60)
                return fail("--timeout needs a number of seconds from 1 to 86400");
            o.timeLimit = std::chrono::seconds(seconds);
        } else if (a == "--width") {
            QString v;
            if (!value(&v)) return fail("--width needs a number of pixels");
            // 0 is the page's own size (how a worker is told "no width given").
            if (const auto read = v.trimmed().isEmpty() ? std::nullopt : SlideWidth::Parse(v))
                width = read->pixels();
            else
                return fail("--width needs " + SlideWidth::RangeText());
        } else if (a == "--max-memory") {
            QString v;
            if (!value(&v)) return fail("--max-memory needs a number of megabytes");
            maxMemory = MemoryLimitOf(v);
            if (!maxMemory)
                return fail(QStringLiteral("--max-memory needs a number of megabytes from %1 to %2")
                                .arg(kSmallestMemoryLimit)
                                .arg(kLargestMemoryLimit));
        } else if (a == "--allow-links") {
            allowLinks = true;
        } else if (a == "--allow-network") {
            allowNetwork = true;
        } else if (a == "--manual" || a == "--no-manual") {
            manual = a == "--manual";
        } else if (a == "--timings" || a == "--no-timings") {
            timings = a == "--timings";
        } else if (a == "--page" || a == "--no-page") {
            page = a == "--page";
        } else if (a == "--transitions" || a == "--no-transitions") {
            transitions = a == "--transitions";
        } else if (a == "--player-url") {
            QString v;
            if (!value(&v)) return fail("--player-url needs an address");
            if (!IsPlayerUrl(v))
                return fail("--player-url needs an http or https address, or one relative to the pages, not \"" + v +
                            "\"");
            playerUrl = v.trimmed();
        } else if (a == "--fail-fast") {
            o.failFast = true;
        } else if (a == "--shard") {
            QString v;
            if (!value(&v)) return fail("--shard needs K/N, part K of N parts");
            const QStringList parts = v.split(u'/');
            bool kOk = false, nOk = false;
            const int k = parts.size() == 2 ? parts[0].toInt(&kOk) : 0;
            const int n = parts.size() == 2 ? parts[1].toInt(&nOk) : 0;
            if (!kOk || !nOk || n < 1 || n > 10000 || k < 1 || k > n)
                return fail("--shard needs K/N, part K of N parts, 1 <= K <= N <= 10000, not \"" + v + "\"");
            o.shardIndex = k;
            o.shardCount = n;
        } else if (a == "--keep-warm") {
            QString v;
            bool ok = false;
            if (!value(&v)) return fail("--keep-warm needs a number of seconds");
            o.keepWarmSeconds = v.toInt(&ok);
            if (!ok || o.keepWarmSeconds < 0 || o.keepWarmSeconds > 7 * 24 * 60 * 60)
                return fail("--keep-warm needs a number of seconds from 0 to 604800");
        } else if (a == "--stop-service") {
            o.stopService = true;
        } else if (a == "--update") {
            o.update = true;
        } else if (a == "--list") {
            o.listOnly = true;
        } else if (a == "--worker") {
            o.worker = true;
        } else if (a == "--parent") {
            // Internal, for workers: the process they work for.
            QString v;
            bool ok = false;
            if (!value(&v)) return fail("--parent needs a process number");
            o.parent = v.toInt(&ok);
            if (!ok || o.parent < 1) return fail("--parent needs a process number");
        } else if (a == "--bare-stem") {
            // Internal, for workers: neither save option is selected.
            QString v;
            if (!value(&v)) return fail("--bare-stem needs a folder");
            bareStemFolder = v;
        } else if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "-V" || a == "--version") {
            o.version = true;
        } else {
            return fail("unknown option " + a);
        }
    }
    if (o.help || o.version || (o.stopService && o.paths.isEmpty())) return o;
    if (folder && beside) return fail("-o and --beside exclude each other");
    if (o.paths.isEmpty() && !o.worker) return fail("no presentation or folder given");

    o.slideWidth = width ? *width : StoredSlideWidth(settings).pixels();
    o.maxMemoryMiB = maxMemory ? *maxMemory : StoredMemoryLimit(settings);
    o.movie = StoredMovieChoices(settings);
    if (manual) o.movie.manualAdvance = *manual;
    if (timings) o.movie.useSlideTimings = *timings;
    if (page) o.movie.writePage = *page;
    if (transitions) o.movie.playTransitions = *transitions;
    if (playerUrl) o.movie.playerUrl = *playerUrl;
    if (manual.value_or(false) && timings.value_or(false)) return fail("--manual and --timings exclude each other");
    const OutsideContent outside = StoredOutsideContent(settings);
    o.allowNetwork = allowNetwork || outside.network;
    o.allowLinks = allowLinks || outside.links || o.allowNetwork;
    // Listing converts nothing, so needs no delay; one typed is still
    // checked.
    const QString delayText = delay ? *delay : StoredDelay(settings);
    try {
        // Telling what is up to date takes the delay the movies would have.
        if (!o.listOnly || delay || o.update) o.delay = SlideDelay::Parse(delayText);
    } catch (const PlatformError& e) {
        // A delay the window left behind is not the user's typing here.
        const QString whose = delay ? QStringLiteral("the delay") : QStringLiteral("the window's stored delay");
        const QString hint = delay ? QString() : QStringLiteral("; give one with -d");
        if (e.number() != kErrTypeMismatch)
            return fail(QStringLiteral("%1 \"%2\" is outside %3 to %4 seconds%5")
                            .arg(whose, delayText, QString::number(SlideDelay::kShortest),
                                 QString::number(SlideDelay::kLongest), hint));
        return fail(QStringLiteral("%1 \"%2\" is not a number of seconds%3").arg(whose, delayText, hint));
    }

    if (beside) {
        o.saveMode = SaveMode::BesideSource;
    } else if (folder) {
        o.saveMode = SaveMode::ToFolder;
        o.outputFolder = *folder;
    } else if (bareStemFolder) {
        o.saveMode = SaveMode::BareStem;
        o.outputFolder = *bareStemFolder;
    } else {
        o.saveMode = StoredSaveOptions(settings).Mode();
        o.outputFolder = DefaultOutputFolder(settings);
        // No folder asked for and none usable remembered (no desktop on a
        // server, a stored folder since removed): where the user is.
        if (o.saveMode != SaveMode::BesideSource && !FolderExists(o.outputFolder)) o.outputFolder = QDir::currentPath();
    }
    // As in the window, the folder must exist unless each movie goes beside
    // its presentation.
    if (o.saveMode != SaveMode::BesideSource) {
        if (!FolderExists(o.outputFolder)) return fail("the output folder \"" + o.outputFolder + "\" does not exist");
        o.outputFolder = QDir(o.outputFolder).absolutePath();
    }
    return o;
}

}  // namespace orvellis
