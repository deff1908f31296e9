/*
 * Keeps every recorded event line in memory and, once a file is open, mirrors each new line to it
 * with a flush; it also renders bytes as escaped printable text.
 */
#include "sim/transcript.h"

#include <cstdio>

namespace korvane::sim {

bool Transcript::OpenFile(const std::string& path) {
  file_.reset(std::fopen(path.c_str(), "w"));
  if (!file_) return false;
  // Lines recorded before the file was opened are written first, so the file holds the whole
  // transcript.
  for (const std::string& line : lines_) std::fprintf(file_.get(), "%s\n", line.c_str());
  std::fflush(file_.get());
  return true;
}

void Transcript::Record(std::string_view kind, std::string_view fields) {
  std::string line(kind);
  if (!fields.empty()) {
    line += ' ';
    line += fields;
  }
  if (file_) {
    std::fprintf(file_.get(), "%s\n", line.c_str());
    std::fflush(file_.get());
  }
  lines_.push_back(std::move(line));
}

std::string Printable(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped as well, so a literal backslash cannot be mistaken for the start of
    // an escape.
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out.push_back(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

}  // namespace korvane::sim
