#include "engine/LogLines.h"

#include "engine/RunLog.h"

namespace stowline {

void LogLines::push_back(const std::string& line) {
  const std::string normalized = NormalizeLogLine(line);
  // Should the temporary file fail, the lines already kept still go to the log.
  buffer_.Append(normalized.data(), normalized.size());
  last_ = line;
}

}  // namespace stowline
