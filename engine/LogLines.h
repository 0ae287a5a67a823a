// The lines an operation logs, kept as the log file holds them: in memory up
// to 8 MiB, then in an unnamed temporary file (SpillBuffer), since a run over
// a million files logs a million lines.
#pragma once

#include <functional>
#include <string>

#include "engine/SpillBuffer.h"

namespace stowline {

class LogLines {
 public:
  void push_back(const std::string& line);
  bool empty() const { return buffer_.Size() == 0; }
  // The line pushed last, as given; empty before the first.
  const std::string& back() const { return last_; }
  // Every line, in order, in chunks of whole or partial lines.
  bool ForEach(const std::function<bool(const char* data, size_t size)>& sink) const { return buffer_.ForEach(sink); }

 private:
  SpillBuffer buffer_;
  std::string last_;
};

}  // namespace stowline
