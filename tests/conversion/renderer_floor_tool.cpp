// The floor under the resident renderer, for bench/convert: one
// LibreOfficeKit, started once, loading each deck and saving its slide show
// as a PDF, and nothing else (no drawing of the pages, no JPEG, no movie, no
// pipe). Whatever the renderer spends above this is ours to answer for.
//
//   renderer_floor_tool PROFILE_FOLDER DECK...
//
// PROFILE_FOLDER is kept between runs, so only the first run pays for a new
// profile. Prints one line on stdout:
//   START_SECONDS TOTAL_SECONDS SLIDES
// where TOTAL_SECONDS is the time of all decks after LibreOfficeKit started,
// and one line per deck on stderr (name, parts, seconds). SLIDES counts
// every part, hidden slides included.

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKitInit.h>
#include <LibreOfficeKit/LibreOfficeKit.hxx>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A file URL for a plain path; bytes outside the unreserved set are escaped.
std::string FileUrl(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

std::string Absolute(const char* path) {
    char resolved[PATH_MAX];
    return ::realpath(path, resolved) ? std::string(resolved) : std::string(path);
}

// LibreOffice's program folder: where soffice lives once links are followed.
std::string ProgramFolder() {
    for (const char* candidate : {"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice"}) {
        char resolved[PATH_MAX];
        if (::realpath(candidate, resolved)) {
            std::string folder(resolved);
            return folder.substr(0, folder.rfind('/'));
        }
    }
    return "/usr/lib/libreoffice/program";
}

// The renderer's PDF options for slides at 96 dots per inch: hidden slides
// out, pictures scaled to 96 dots per inch and put in at JPEG quality 100.
constexpr const char* kPdfOptions = R"({"ExportHiddenSlides":{"type":"boolean","value":"false"},)"
                                    R"("ExportBookmarks":{"type":"boolean","value":"false"},)"
                                    R"("ReduceImageResolution":{"type":"boolean","value":"true"},)"
                                    R"("MaxImageResolution":{"type":"long","value":"96"},)"
                                    R"("Quality":{"type":"long","value":"100"}})";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: renderer_floor_tool PROFILE_FOLDER DECK...\n");
        return 2;
    }
    // LibreOffice talks on stdout; the result line keeps stdout to itself.
    const int results = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    FILE* out = ::fdopen(results, "w");

    const std::string profile = FileUrl(Absolute(argv[1]));
    const Clock::time_point started = Clock::now();
    std::unique_ptr<lok::Office> office(lok::lok_cpp_init(ProgramFolder().c_str(), profile.c_str()));
    if (!office) {
        std::fprintf(stderr, "renderer_floor_tool: LibreOfficeKit could not be started\n");
        return 1;
    }
    const double startSeconds = SecondsSince(started);

    const Clock::time_point decksStarted = Clock::now();
    long slides = 0;
    char scratchTemplate[] = "/tmp/floor.XXXXXX";
    const char* made = ::mkdtemp(scratchTemplate);
    if (made == nullptr) return 1;
    const std::string scratch = made;
    for (int i = 2; i < argc; ++i) {
        const Clock::time_point deckStarted = Clock::now();
        const std::string url = FileUrl(Absolute(argv[i]));
        // The load options the renderer uses, so both load the same way.
        std::unique_ptr<lok::Document> document(
            office->documentLoad(url.c_str(), "Language=en-US,Batch=true,EnableMacrosExecution=false"));
        if (!document) {
            std::fprintf(stderr, "renderer_floor_tool: %s: %s\n", argv[i], office->getError());
            return 1;
        }
        // LibreOfficeKit's sidebar costs time on a thread of its own that
        // the drawing waits for; hidden as the renderer hides it, the floor
        // is the lowest LibreOfficeKit reaches.
        document->postUnoCommand(".uno:SidebarHide", nullptr, false);
        // What LibreOffice has to do for a movie: the slide show as a PDF,
        // with the renderer's options. Drawing its pages is the renderer's
        // own work, above the floor.
        const std::string pdf = scratch + "/floor.pdf";
        if (!document->saveAs(FileUrl(pdf).c_str(), "pdf", kPdfOptions)) {
            std::fprintf(stderr, "renderer_floor_tool: %s: no PDF: %s\n", argv[i], office->getError());
            return 1;
        }
        ::unlink(pdf.c_str());
        const int parts = document->getParts();
        slides += parts;
        document.reset();
        std::fprintf(stderr, "floor %s %d parts %.3f s\n", argv[i], parts, SecondsSince(deckStarted));
    }
    const double total = SecondsSince(decksStarted);
    ::rmdir(scratch.c_str());
    std::fprintf(out, "%.3f %.3f %ld\n", startSeconds, total, slides);
    std::fflush(out);
    // LibreOfficeKit does not always shut down cleanly; the process goes at once.
    office.release();
    std::_Exit(0);
}
