// Test support: a sink that keeps what a simulated target sends.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/target.h"

namespace korvane::sim {

class RecordingSink final : public AnswerSink {
 public:
  void Answer(std::string_view tag, std::string_view bytes) override {
    answers.emplace_back(std::string(tag), std::string(bytes));
    text += bytes;
  }
  // What was sent since the last call.
  std::string Take() { return std::exchange(text, {}); }

  std::vector<std::pair<std::string, std::string>> answers;
  std::string text;
};

}  // namespace korvane::sim
