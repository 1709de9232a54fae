// A console for q7310 print's run that keeps what it was told, for tests.
#pragma once

#include <string>
#include <vector>

#include "app/print_run.h"

namespace q7310::app::test {

struct Captured {
  std::vector<std::string> info;
  std::string error;
  Console console() {
    return {[this](const std::string& s) { info.push_back(s); }, [this](const std::string& s) { error = s; }};
  }
  bool saw(const std::string& text) const {
    for (const auto& line : info) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Every line and the error, for a failure's message.
  std::string all() const {
    std::string out;
    for (const auto& line : info) out += line + "\n";
    return out + "error: " + error;
  }
};

}  // namespace q7310::app::test
