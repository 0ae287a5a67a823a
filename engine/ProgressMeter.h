// Counts a run's files and bytes and hands them, with the status text, to the
// caller's RunControl: at most once a second unless forced, so reporting
// costs next to nothing. The rate is smoothed over the last seconds, and the
// time left follows from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/RunControl.h"

namespace stowline {

class ProgressMeter {
 public:
  // Before the totals are known: files met so far.
  void Found() { ++counts_.filesFound; }
  void SetTotals(uint64_t files, uint64_t bytes);
  bool TotalsKnown() const { return counts_.totalsKnown; }
  void AddBytes(uint64_t bytes) { counts_.bytesDone += bytes; }
  void AddFile() { ++counts_.filesDone; }
  // At the end of a run that went through every file: sizes that changed
  // since the totals were taken no longer count, so done equals total.
  void Settle();

  // Copies `text` (at most 259 UTF-16 units) and the figures into `control`
  // and calls its window with `percent`; unforced calls within the second of
  // the last are dropped, as are calls while the caller holds the text lock.
  void Publish(RunControl* control, const std::string& text, int percent, bool force);

  const RunProgress& Counts() const { return counts_; }

 private:
  RunProgress Snapshot();

  RunProgress counts_;
  int64_t lastSecond_ = 0;
  // The rate's last sample.
  std::chrono::steady_clock::time_point sampleTime_{};
  uint64_t sampleBytes_ = 0;
  double rate_ = 0;
};

}  // namespace stowline
