#include "text_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace swfenc {

bool ReadListLines(const std::string& path, std::string& error,
                   const std::function<bool(const std::string& line, size_t number, std::string& error)>& take) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    std::string line;
    for (size_t number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        if (!take(line, number, error)) {
            error = path + ": line " + std::to_string(number) + ": " + error;
            return false;
        }
    }
    if (in.bad()) {
        error = path + ": cannot read";
        return false;
    }
    return true;
}

}  // namespace swfenc
