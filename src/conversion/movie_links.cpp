#include "conversion/movie_links.h"

#include "rendering/slide_links.h"

#include <QFile>
#include <QUrl>

namespace orvellis {
namespace {

// The file the encoder reads, beside the slides.
constexpr char kEncoderLinksFile[] = "movie-links.txt";

// Only what a browser opens as a page or a new mail: anything else (a
// file on the viewer's machine, a script, a share) is not the movie's to
// open.
bool FollowedAddress(const QString& address) {
    const QString scheme = QUrl(address, QUrl::StrictMode).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

}  // namespace

MovieLinks PrepareMovieLinks(const QString& imageFolder, int slideCount) {
    MovieLinks result;
    QFile file(imageFolder + QLatin1Char('/') + QLatin1String(kSlideLinksFile));
    if (!file.open(QIODevice::ReadOnly)) return result;
    const auto links = SlideLinksFromText(file.readAll());
    if (!links) return result;
    std::vector<SlideLink> kept;
    for (const SlideLink& link : *links) {
        if (link.slide > slideCount) continue;
        if (link.kind == SlideLink::Kind::Address && !FollowedAddress(link.address)) {
            if (!result.refused.contains(link.address)) result.refused << link.address;
            continue;
        }
        if (link.kind == SlideLink::Kind::Slide && (link.targetSlide < 1 || link.targetSlide > slideCount)) continue;
        kept.push_back(link);
    }
    if (kept.empty()) return result;
    QFile out(imageFolder + QLatin1Char('/') + QLatin1String(kEncoderLinksFile));
    const QByteArray text = SlideLinksText(kept);
    if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly) && out.write(text) == text.size() && out.flush())
        result.encoderFile = out.fileName();
    return result;
}

QString RefusedLinksNotice(const QString& source, const QStringList& refused) {
    if (refused.isEmpty()) return {};
    return QStringLiteral("In the movie of %1, links to anything but web and mail addresses do nothing: %2.")
        .arg(source, refused.join(QStringLiteral(", ")));
}

}  // namespace orvellis
