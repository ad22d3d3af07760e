// A stand-in for LibreOffice's soffice, for tests of the command line that
// check control flow, not rendering. It takes the arguments the renderer
// gives soffice and, by the first line of the source file:
//   "pages N"  writes an N-page PDF into --outdir, named like the source,
//              each page filled with a colour of its own (kPageColours,
//              in turn), so a test can tell the slides on screen apart
//   "pages N hold"  the same, but first puts a file "held" beside the
//              source (its copy in the scratch folder) and waits for a file
//              "go" there: a test changes the user's deck meanwhile, as one
//              saving it again during the conversion
//   "hang"     never finishes
//   anything else: says the source could not be loaded and writes nothing,
//   as soffice does for a file that is no presentation.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Far from each other, from white and from black.
const char* const kPageColours[] = {"0.86 0.12 0.12", "0.12 0.7 0.12", "0.16 0.24 0.9", "0.94 0.78 0.08",
                                    "0.6 0.16 0.7"};

std::string Pdf(int pages) {
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    // Each page is followed by its content.
    for (int i = 0; i < pages; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 720 405] /Contents " +
                          std::to_string(4 + 2 * i) + " 0 R >>");
        const std::string fill = std::string(kPageColours[i % 5]) + " rg 0 0 720 405 re f";
        objects.push_back("<< /Length " + std::to_string(fill.size()) + " >>\nstream\n" + fill + "\nendstream");
    }
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string outdir;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--outdir") outdir = argv[i + 1];
    if (argc < 2 || outdir.empty()) return 1;
    const std::string source = argv[argc - 1];
    std::ifstream in(source);
    std::string word;
    int pages = 0;
    in >> word >> pages;
    if (word == "hang") {
        for (;;) ::pause();
    }
    if (word != "pages" || pages < 1) {
        std::printf("Error: source file could not be loaded\n");
        return 0;
    }
    std::string then;
    if (in >> then && then == "hold") {
        // A minute at most: a test that never says go still ends.
        const std::string folder = source.substr(0, source.rfind('/') + 1);
        std::ofstream(folder + "held").close();
        const std::string go = folder + "go";
        for (int wait = 0; wait < 3000 && ::access(go.c_str(), F_OK) != 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string name = source.substr(source.rfind('/') + 1);
    name = name.substr(0, name.rfind('.'));
    std::ofstream(outdir + "/" + name + ".pdf") << Pdf(pages);
    return 0;
}
