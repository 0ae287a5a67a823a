#include "engine/ProgressMeter.h"

#include <algorithm>
#include <ctime>

#include "platform/Utf.h"

namespace stowline {

namespace {

constexpr size_t kStatusTextUnits = 259;
// The weight of the newest second in the smoothed rate.
constexpr double kRateWeight = 0.2;

// At most `units` UTF-16 units of a UTF-8 text, never splitting a pair.
std::string CutToUnits(const std::string& text, size_t units) {
  if (text.size() <= units) return text;  // a UTF-8 byte is at most one unit
  std::u16string wide = Utf8ToUtf16(text);
  if (wide.size() <= units) return text;
  wide.resize(units);
  if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();
  return Utf16ToUtf8(wide);
}

}  // namespace

void ProgressMeter::SetTotals(uint64_t files, uint64_t bytes) {
  counts_.totalsKnown = true;
  counts_.filesTotal = files;
  counts_.bytesTotal = bytes;
}

void ProgressMeter::Settle() {
  if (!counts_.totalsKnown || counts_.filesDone < counts_.filesTotal) return;
  counts_.filesTotal = counts_.filesDone;
  counts_.bytesTotal = counts_.bytesDone;
}

RunProgress ProgressMeter::Snapshot() {
  const auto now = std::chrono::steady_clock::now();
  if (sampleTime_ == std::chrono::steady_clock::time_point{}) {
    sampleTime_ = now;
    sampleBytes_ = counts_.bytesDone;
  }
  const double seconds = std::chrono::duration<double>(now - sampleTime_).count();
  if (seconds >= 0.5 && counts_.totalsKnown) {
    const double recent = static_cast<double>(counts_.bytesDone - sampleBytes_) / seconds;
    rate_ = rate_ == 0 ? recent : rate_ + kRateWeight * (recent - rate_);
    sampleTime_ = now;
    sampleBytes_ = counts_.bytesDone;
  }
  RunProgress out = counts_;
  // A file that grew since the scan must not carry the count past its total.
  out.bytesTotal = std::max(out.bytesTotal, out.bytesDone);
  out.filesTotal = std::max(out.filesTotal, out.filesDone);
  out.bytesPerSecond = rate_;
  if (out.totalsKnown && rate_ > 0)
    out.secondsLeft = static_cast<int64_t>(static_cast<double>(out.bytesTotal - out.bytesDone) / rate_ + 0.5);
  else if (out.totalsKnown && out.bytesDone == out.bytesTotal && out.filesDone == out.filesTotal)
    out.secondsLeft = 0;
  return out;
}

void ProgressMeter::Publish(RunControl* control, const std::string& text, int percent, bool force) {
  const int64_t previous = lastSecond_;
  lastSecond_ = static_cast<int64_t>(std::time(nullptr));
  if (!control || !control->textMutex || !control->window) return;
  if (lastSecond_ == previous && !force) return;
  if (!control->textMutex->try_lock()) return;
  control->statusText = CutToUnits(text, kStatusTextUnits);
  control->progress = Snapshot();
  control->textMutex->unlock();
  control->window(percent);
}

}  // namespace stowline
