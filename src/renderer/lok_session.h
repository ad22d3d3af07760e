#pragma once

#include "rendering/renderer_protocol.h"

#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace lok {
class Document;
class Office;
}  // namespace lok

namespace orvellis {

// One LibreOfficeKit, started once for the life of the renderer process,
// turning presentations into slide images on request. Documents open with
// macros switched off, and a document that asks for a password is turned
// down at once.
class LokSession {
public:
    // Starts LibreOfficeKit from LibreOffice's program folder on the given
    // profile. Throws PlatformError with the cause when it cannot start.
    LokSession(const QString& programFolder, const QString& profileFolder);
    ~LokSession();
    LokSession(const LokSession&) = delete;
    LokSession& operator=(const LokSession&) = delete;

    // A presentation exported as a PDF of its slide show, its slides still
    // to be drawn.
    struct Exported {
        QByteArray pdf;
        QByteArray folder;
        int width = 0;
        QString shown;
    };
    // Opens the presentation of a request and exports its slide show into
    // the request's folder: what is left to draw, or the answer already
    // when there is nothing to draw (it could not be opened or exported).
    std::variant<RendererAnswer, Exported> Export(const RendererRequest& request);
    // Draws the slides of an export into its folder as Slide1.jpg,
    // Slide2.jpg, ... and removes the PDF: the answer to its request. Needs
    // no LibreOffice, so it may run on another thread while the session
    // exports the next presentation.
    static RendererAnswer Draw(const Exported& exported);

    // Opens and exports a small presentation of its own in `scratchFolder`:
    // the first document after LibreOffice's start takes several times
    // longer than later ones (fonts and filters load), and this way no
    // presentation of the user's pays for that.
    void WarmUp(const QString& scratchFolder);

private:
    static void OnOfficeCallback(int type, const char* payload, void* self);
    // Opens the file at `path` (the file system's own bytes) with macros
    // off and no dialog; nothing when LibreOffice cannot open it.
    std::unique_ptr<lok::Document> Load(const QByteArray& path);
    // Saves the loaded presentation's slide show as the PDF `pdf`, for
    // slides `slideWidth` pixels wide (0: 96 dots per inch); the failure to
    // answer with when that cannot be done.
    std::optional<RendererFailure> ExportPdf(lok::Document& document, const QByteArray& pdf, int slideWidth,
                                             const QString& shown);

    std::unique_ptr<lok::Office> office_;
    bool passwordAsked_ = false;
};

}  // namespace orvellis
