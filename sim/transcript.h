// The record of what the simulated target saw and did, one line per event,
// for tests and CI to read. Lines are "<kind> <fields...>"; see sim/README.md.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::sim {

class Transcript {
 public:
  Transcript() = default;
  // Lines are also appended to this file and flushed as they happen.
  bool OpenFile(const std::string& path);

  void Record(std::string_view kind, std::string_view fields);
  [[nodiscard]] const std::vector<std::string>& Lines() const { return lines_; }

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::vector<std::string> lines_;
};

// Bytes as printable text: printable ASCII as is, everything else (and the
// backslash) as \xNN.
[[nodiscard]] std::string Printable(std::string_view bytes);

}  // namespace korvane::sim
