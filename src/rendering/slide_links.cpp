#include "rendering/slide_links.h"

#include "platform/filesystem.h"

#include <GlobalParams.h>
#include <Link.h>
#include <PDFDoc.h>
#include <Page.h>
#include <goo/GooString.h>

#include <QList>

#include <algorithm>
#include <memory>

namespace orvellis {
namespace {

// poppler's own classes are built without their type information exported,
// which the undefined-behaviour checker's test of every call through them
// needs: the functions that use them go unchecked for that alone.
#define ORVELLIS_POPPLER_CALLS __attribute__((no_sanitize("vptr")))

// Whatever poppler finds odd in LibreOffice's PDF is no business of ours.
void Quiet(ErrorCategory, Goffset, const char*) {}

// The page a destination names, 1-based; 0 when it names none of this PDF.
ORVELLIS_POPPLER_CALLS int PageOf(PDFDoc& doc, const LinkDest* dest) {
    if (dest == nullptr || !dest->isOk()) return 0;
    const int page = dest->isPageRef() ? doc.findPage(dest->getPageRef()) : dest->getPageNum();
    return page >= 1 && page <= doc.getNumPages() ? page : 0;
}

ORVELLIS_POPPLER_CALLS std::optional<SlideLink> LinkOf(PDFDoc& doc, const LinkAction* action) {
    if (action == nullptr || !action->isOk()) return std::nullopt;
    SlideLink link;
    switch (action->getKind()) {
        case actionURI:
            link.kind = SlideLink::Kind::Address;
            link.address = QString::fromStdString(static_cast<const LinkURI*>(action)->getURI());
            if (link.address.isEmpty()) return std::nullopt;
            return link;
        case actionGoTo: {
            const auto* goTo = static_cast<const LinkGoTo*>(action);
            std::unique_ptr<LinkDest> named;
            const LinkDest* dest = goTo->getDest();
            if (dest == nullptr && goTo->getNamedDest() != nullptr) {
                named = doc.findDest(goTo->getNamedDest());
                dest = named.get();
            }
            link.kind = SlideLink::Kind::Slide;
            link.targetSlide = PageOf(doc, dest);
            if (link.targetSlide == 0) return std::nullopt;
            return link;
        }
        case actionNamed: {
            const std::string& name = static_cast<const LinkNamed*>(action)->getName();
            if (name == "NextPage")
                link.kind = SlideLink::Kind::NextSlide;
            else if (name == "PrevPage")
                link.kind = SlideLink::Kind::PreviousSlide;
            else if (name == "FirstPage")
                link.kind = SlideLink::Kind::FirstSlide;
            else if (name == "LastPage")
                link.kind = SlideLink::Kind::LastSlide;
            else
                return std::nullopt;
            return link;
        }
        default:
            return std::nullopt;
    }
}

QString KindName(SlideLink::Kind kind) {
    switch (kind) {
        case SlideLink::Kind::Address:
            return QStringLiteral("address");
        case SlideLink::Kind::Slide:
            return QStringLiteral("slide");
        case SlideLink::Kind::NextSlide:
            return QStringLiteral("next");
        case SlideLink::Kind::PreviousSlide:
            return QStringLiteral("previous");
        case SlideLink::Kind::FirstSlide:
            return QStringLiteral("first");
        case SlideLink::Kind::LastSlide:
            return QStringLiteral("last");
    }
    return {};
}

std::optional<SlideLink::Kind> KindNamed(const QByteArray& name) {
    for (const auto kind : {SlideLink::Kind::Address, SlideLink::Kind::Slide, SlideLink::Kind::NextSlide,
                            SlideLink::Kind::PreviousSlide, SlideLink::Kind::FirstSlide, SlideLink::Kind::LastSlide})
        if (KindName(kind).toLatin1() == name) return kind;
    return std::nullopt;
}

}  // namespace

ORVELLIS_POPPLER_CALLS std::vector<SlideLink> ReadSlideLinks(const QString& pdfPath) {
    const GlobalParamsIniter params(Quiet);
    PDFDoc doc(std::make_unique<GooString>(NativeFromPath(pdfPath).toStdString()));
    std::vector<SlideLink> links;
    if (!doc.isOk()) return links;
    for (int number = 1; number <= doc.getNumPages(); ++number) {
        Page* page = doc.getPage(number);
        if (page == nullptr) continue;
        const PDFRectangle* box = page->getCropBox();
        const double width = box->x2 - box->x1, height = box->y2 - box->y1;
        if (width <= 0 || height <= 0) continue;
        const std::unique_ptr<Links> pageLinks = page->getLinks();
        if (!pageLinks) continue;
        for (AnnotLink* annot : pageLinks->getLinks()) {
            std::optional<SlideLink> link = LinkOf(doc, annot->getAction());
            if (!link) continue;
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            annot->getRect(&x1, &y1, &x2, &y2);
            // PDF counts up from the bottom; the slide from its top.
            link->slide = number;
            link->left = std::clamp((std::min(x1, x2) - box->x1) / width, 0.0, 1.0);
            link->right = std::clamp((std::max(x1, x2) - box->x1) / width, 0.0, 1.0);
            link->top = std::clamp((box->y2 - std::max(y1, y2)) / height, 0.0, 1.0);
            link->bottom = std::clamp((box->y2 - std::min(y1, y2)) / height, 0.0, 1.0);
            if (link->right <= link->left || link->bottom <= link->top) continue;
            links.push_back(*link);
        }
    }
    return links;
}

QByteArray SlideLinksText(const std::vector<SlideLink>& links) {
    QByteArray text;
    for (const SlideLink& link : links) {
        QList<QByteArray> fields{QByteArray::number(link.slide),          QByteArray::number(link.left, 'g', 9),
                                 QByteArray::number(link.top, 'g', 9),    QByteArray::number(link.right, 'g', 9),
                                 QByteArray::number(link.bottom, 'g', 9), KindName(link.kind).toLatin1()};
        fields << (link.kind == SlideLink::Kind::Address ? link.address.toUtf8().toPercentEncoding()
                                                         : QByteArray::number(link.targetSlide));
        text += fields.join('\t') + '\n';
    }
    return text;
}

std::optional<std::vector<SlideLink>> SlideLinksFromText(const QByteArray& text) {
    std::vector<SlideLink> links;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty()) continue;
        const QList<QByteArray> f = line.split('\t');
        if (f.size() != 7) return std::nullopt;
        bool ok[6] = {};
        SlideLink link;
        link.slide = f[0].toInt(&ok[0]);
        link.left = f[1].toDouble(&ok[1]);
        link.top = f[2].toDouble(&ok[2]);
        link.right = f[3].toDouble(&ok[3]);
        link.bottom = f[4].toDouble(&ok[4]);
        const auto kind = KindNamed(f[5]);
        if (!kind || std::find(std::begin(ok), std::begin(ok) + 5, false) != std::begin(ok) + 5) return std::nullopt;
        link.kind = *kind;
        if (link.kind == SlideLink::Kind::Address) {
            link.address = QString::fromUtf8(QByteArray::fromPercentEncoding(f[6]));
        } else {
            link.targetSlide = f[6].toInt(&ok[5]);
            if (!ok[5]) return std::nullopt;
        }
        const auto inside = [](double v) { return v >= 0 && v <= 1; };
        if (link.slide < 1 || !inside(link.left) || !inside(link.top) || !inside(link.right) || !inside(link.bottom) ||
            link.right <= link.left || link.bottom <= link.top)
            return std::nullopt;
        links.push_back(link);
    }
    return links;
}

}  // namespace orvellis
