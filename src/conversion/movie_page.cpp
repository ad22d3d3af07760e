#include "conversion/movie_page.h"

#include "conversion/command_line.h"
#include "conversion/paths.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/own_copy.h"
#include "rendering/presentation.h"

#include <QStringList>

namespace orvellis {
namespace {

// Marks the pages this program writes, so that writing a movie's page again
// replaces our own page and nothing else of that name.
constexpr auto kGeneratorMark = "<meta name=\"generator\" content=\"Orvellis\">";

// Text for HTML, in content or in an attribute in double or single quotes.
// A name's bytes that are not UTF-8 (carried as U+DC80..U+DCFF) show as the
// replacement character: a page is UTF-8 throughout.
QByteArray Html(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF) {
            shown += QChar(0xFFFD);
        } else if (c == u'&') {
            shown += QLatin1String("&amp;");
        } else if (c == u'<') {
            shown += QLatin1String("&lt;");
        } else if (c == u'>') {
            shown += QLatin1String("&gt;");
        } else if (c == u'"') {
            shown += QLatin1String("&quot;");
        } else if (c == u'\'') {
            shown += QLatin1String("&#39;");
        } else if (c.unicode() < 0x20 && c != u'\t') {
            shown += QChar(0xFFFD);
        } else {
            shown += c;
        }
    }
    return shown.toUtf8();
}

// The bits of an SWF header's stage rectangle, most significant first.
class HeaderBits {
public:
    explicit HeaderBits(const QByteArray& bytes, qsizetype at) : bytes_(bytes), bit_(at * 8) {}
    std::optional<qint64> Signed(int count) {
        qint64 value = 0;
        for (int k = 0; k < count; ++k, ++bit_) {
            if (bit_ / 8 >= bytes_.size()) return std::nullopt;
            const int b = (static_cast<unsigned char>(bytes_[bit_ / 8]) >> (7 - bit_ % 8)) & 1;
            value = value << 1 | b;
        }
        if (count > 0 && (value >> (count - 1)) & 1) value -= qint64(1) << count;
        return value;
    }

private:
    const QByteArray& bytes_;
    qsizetype bit_;
};

// The player's folder beside the movie that its page loads the player
// from, made or completed when it is missing or incomplete. The usual one,
// "ruffle", is used only while it is the program's own copy; where it is
// anything else (a link, someone else's folder, a file changed or added),
// the pages of that folder get a copy of this user's own under a name of
// its own instead, and the folder found there is left alone. Throws when
// neither can be used.
QString PlayerFolderFor(const QString& programFolder, const QString& moviePath) {
    const QString source = programFolder + '/' + QLatin1String(kPlayerFolderName);
    QStringList names;
    try {
        names = SearchDirectory(source, QStringLiteral("*"), false);
    } catch (const PlatformError&) {
    }
    if (!names.contains(QStringLiteral("ruffle.js"))) {
        throw PlatformError(kErrFileNotFound,
                            QStringLiteral("The web player is not installed in %1, so the page cannot play the movie; "
                                           "build the program with it, or give the player's address (--player-url)")
                                .arg(source));
    }
    const QString folder = FolderOfPath(moviePath);
    QStringList refused;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString name = attempt == 0 ? QString::fromLatin1(kPlayerFolderName) : OwnPlayerFolderName(source);
        CopyState state;
        try {
            state = MakeCopy(source, folder, name);
        } catch (const PlatformError& e) {
            throw PlatformError(
                e.number(),
                QStringLiteral("The web player cannot be copied to %1: %2").arg(folder + name, e.description()));
        }
        if (state.kind == CopyState::kSame) return name;
        refused << QStringLiteral("%1 (%2)").arg(
            folder + name, state.cause.isEmpty() ? QStringLiteral("it is incomplete") : state.cause);
    }
    throw PlatformError(kErrPermissionDenied,
                        QStringLiteral("The page %1 is not written: the web player's folders beside it are not this "
                                       "program's copy of the player, and are left as they are: %2; move them away, "
                                       "or give the player's address (--player-url)")
                            .arg(PagePath(moviePath), refused.join(QStringLiteral("; "))));
}

}  // namespace

QString OwnPlayerFolderName(const QString& playerFolder) {
    return QLatin1String(kPlayerFolderName) + u'-' + CopyTag(playerFolder);
}

QString RefusedPlayerUrlNotice(const MovieChoices& choices) {
    // An address given for this run takes the stored one's place.
    if (!choices.writePage || choices.refusedPlayerUrl.isEmpty() || !choices.playerUrl.isEmpty()) return {};
    // Said on one line, whatever the setting holds.
    QString shown;
    for (const QChar c : choices.refusedPlayerUrl) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(static_cast<int>(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return QStringLiteral(
               "The stored PlayerUrl \"%1\" is not used: %2. The pages load the player copied beside the "
               "movies instead.")
        .arg(shown, PlayerUrlProblem(choices.refusedPlayerUrl));
}

QString PagePath(const QString& moviePath) { return OutputStem(moviePath) + QStringLiteral("html"); }

std::optional<QSize> MovieStageSize(const QByteArray& start) {
    // "FWS", the version, the file's length, then the stage in twips: a
    // 5-bit field size and four signed fields of that size.
    if (start.size() < 9 || !start.startsWith("FWS")) return std::nullopt;
    HeaderBits bits(start, 8);
    const auto size = bits.Signed(5);
    if (!size) return std::nullopt;
    const int n = static_cast<int>(*size & 31);
    const auto xMin = bits.Signed(n), xMax = bits.Signed(n), yMin = bits.Signed(n), yMax = bits.Signed(n);
    if (!xMin || !xMax || !yMin || !yMax) return std::nullopt;
    const qint64 width = (*xMax - *xMin) / 20, height = (*yMax - *yMin) / 20;
    if (width <= 0 || height <= 0 || width > 100000 || height > 100000) return std::nullopt;
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

QByteArray AddressOfName(const QString& fileName) { return NativeFromPath(fileName).toPercentEncoding(); }

QByteArray MoviePageText(const QString& title, const QString& movieFileName, QSize stage, const QString& playerScript) {
    const QByteArray width = QByteArray::number(stage.width()), height = QByteArray::number(stage.height());
    const QByteArray movie = AddressOfName(movieFileName);
    // The movie's address is percent-encoded, so nothing in it can end the
    // attribute or the script that reads it.
    QByteArray page;
    page += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
    page += kGeneratorMark;
    page += "\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    // No icon to ask the server for: a folder of movies has none.
    page += "<link rel=\"icon\" href=\"data:,\">\n";
    page += "<title>" + Html(title) + "</title>\n";
    page +=
        "<style>\n"
        "html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }\n"
        "body { display: flex; align-items: center; justify-content: center; }\n"
        // The stage's proportions kept, as large as the window allows.
        "#player { display: block; width: min(100vw, calc(100vh * " +
        width + " / " + height +
        "));\n"
        "  height: min(100vh, calc(100vw * " +
        height + " / " + width +
        ")); }\n"
        "#fallback { position: fixed; left: 0; right: 0; bottom: 0; padding: 1em; color: #eee;\n"
        "  background: #222; font: 16px sans-serif; text-align: center; }\n"
        "#fallback a { color: #9cf; }\n"
        "</style>\n"
        "<script>\n"
        // A slideshow has no sound: it plays at once, with no overlay
        // asking for a click. The canvas renderer draws bitmaps well and
        // never puts a notice about graphics acceleration over the slide.
        "window.RufflePlayer = window.RufflePlayer || {};\n"
        "window.RufflePlayer.config = { autoplay: \"on\", unmuteOverlay: \"hidden\", splashScreen: false,\n"
        "  letterbox: \"on\", preferredRenderer: \"canvas\", polyfills: false, warnOnUnsupportedContent: false,\n"
        "  showSwfDownload: false, logLevel: \"warn\" };\n"
        "</script>\n";
    page += "<script src=\"" + Html(playerScript) + "\"></script>\n";
    page += "</head>\n<body data-movie=\"" + movie + "\">\n";
    page += "<noscript><p id=\"fallback\"><a href=\"" + movie + "\">" + Html(movieFileName) + "</a></p></noscript>\n";
    page +=
        "<script>\n"
        "(function () {\n"
        "  var movie = document.body.getAttribute(\"data-movie\");\n"
        "  var played = false;\n"
        "  function fallback(why) {\n"
        "    if (played || document.getElementById(\"fallback\")) return;\n"
        "    var p = document.createElement(\"p\");\n"
        "    p.id = \"fallback\";\n"
        "    p.appendChild(document.createTextNode(why + \" \"));\n"
        "    var a = document.createElement(\"a\");\n"
        "    a.href = movie;\n"
        "    a.textContent = \"Download the movie\";\n"
        "    p.appendChild(a);\n"
        "    document.body.appendChild(p);\n"
        "  }\n"
        "  var hint = location.protocol === \"file:\" ?\n"
        "    \"Browsers do not let a page opened from disk load its player: serve this folder with a web server \" +\n"
        "    \"(python3 -m http.server in it is enough) and open the page from there.\" :\n"
        "    \"The player could not be loaded.\";\n"
        "  if (!window.RufflePlayer || !window.RufflePlayer.newest) { fallback(hint); return; }\n"
        "  var player = window.RufflePlayer.newest().createPlayer();\n"
        "  player.id = \"player\";\n"
        "  player.tabIndex = 0;\n"
        "  document.body.appendChild(player);\n"
        "  player.addEventListener(\"loadedmetadata\", function () { played = true; player.focus(); });\n"
        "  var api = player.ruffle ? player.ruffle() : player;\n"
        "  Promise.resolve(api.load({ url: movie })).then(function () { player.focus(); }, function () { "
        "fallback(hint); });\n"
        "  setTimeout(function () { fallback(hint); }, 15000);\n"
        "})();\n"
        "</script>\n"
        "</body>\n</html>\n";
    return page;
}

bool IsPageOfOurs(const QString& path) {
    const std::optional<QByteArray> start = ReadFileStart(path, 4096);
    return start && start->contains(kGeneratorMark);
}

void WriteMoviePage(const PageRequest& request) {
    const QString pagePath = PagePath(request.moviePath);
    const std::optional<QByteArray> start = ReadFileStart(request.moviePath, 64);
    const std::optional<QSize> stage = start ? MovieStageSize(*start) : std::nullopt;
    if (!stage)
        throw PlatformError(
            kErrPresentationFailed,
            QStringLiteral("The page cannot be written: %1 is not a movie it can play").arg(request.moviePath));
    // A page of ours from an earlier run is replaced, as its movie is; a
    // file of the same name that someone else made is not ours to replace.
    if (IdentityOf(pagePath)) {
        if (!IsPageOfOurs(pagePath))
            throw PlatformError(kErrPresentationFailed,
                                QStringLiteral("The page %1 is not written: a file of that name is there, not a page "
                                               "of this program")
                                    .arg(pagePath));
    }
    QString script = request.playerUrl.trimmed();
    if (script.isEmpty()) {
        script = PlayerFolderFor(request.programFolder, request.moviePath) + QStringLiteral("/ruffle.js");
    } else if (script.endsWith(u'/')) {
        script += QStringLiteral("ruffle.js");
    }
    const QByteArray text = MoviePageText(request.title, FileNameOfPath(request.moviePath), *stage, script);
    if (!PublishFile(pagePath, text, true))
        throw PlatformError(kErrPermissionDenied, QStringLiteral("The page %1 cannot be written").arg(pagePath));
}

}  // namespace orvellis
