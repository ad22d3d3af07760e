// Reading the encoder's list files (slide times, transitions, links) a
// line at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace swfenc {

// Hands `take` every line of the file at `path` that holds more than spaces
// and tabs (a closing carriage return removed), with its number from 1.
// False, with `error` naming the file (and the line, when `take` refused
// one), when the file cannot be read or `take` returns false.
bool ReadListLines(const std::string& path, std::string& error,
                   const std::function<bool(const std::string& line, size_t number, std::string& error)>& take);

}  // namespace swfenc
