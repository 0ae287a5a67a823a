// Reads the archives of a configuration's backup set through its target and
// checks them: the archive structure, and every member's data against its
// CRC-32. Nothing in the target is changed.
//
//   ArchiveVerifier verifier(configurationPath);
//   std::vector<ArchiveCheck> checks;
//   if (!verifier.Verify(std::nullopt, checks)) ... verifier.FailureText();
//   for (const ArchiveCheck& c : checks) if (!c.Intact()) ...;
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/ProgressMeter.h"
#include "engine/RunControl.h"
#include "engine/ZipReader.h"

namespace stowline {

struct ArchiveCheck {
  enum class State { kIntact, kDamaged, kMissing };
  std::string name;
  State state = State::kIntact;
  int files = 0;                      // members whose data was read and checked
  std::vector<std::string> problems;  // what is wrong, one text each

  bool Intact() const { return state == State::kIntact; }
};

class ArchiveVerifier {
 public:
  // `stop`, when given, ends the verification early (it then fails).
  // `control`, when given, receives the status text and the overall figures
  // (its stop flag is not consulted; `stop` is).
  explicit ArchiveVerifier(std::string configurationPath, std::atomic<bool>* stop = nullptr,
                           RunControl* control = nullptr);

  // Without `date`: every archive in the target that belongs to the
  // configuration, and every recorded successful backup whose archive is
  // missing. With `date`: the archives a restore of that date reads (for an
  // incremental configuration the successful backups up to it). False, with
  // FailureText(), when the target cannot be reached, another run holds the
  // configuration, nothing belongs to `date`, or a stop was asked for.
  bool Verify(std::optional<int64_t> date, std::vector<ArchiveCheck>& checks);
  const std::string& FailureText() const { return failure_; }

  // Checks one archive (with its volumes) readable through `io`; with
  // `meter`, counts what it reads there and publishes it to `control`.
  static void CheckArchive(const std::string& path, const ZipFileFunctions& io, ArchiveCheck& check,
                           std::atomic<bool>* stop = nullptr, ProgressMeter* meter = nullptr,
                           RunControl* control = nullptr);

 private:
  // The file members of an archive and their size, from its central directory.
  static void CountArchive(const std::string& path, const ZipFileFunctions& io, uint64_t* files, uint64_t* bytes);

  RunControl* control_;
  ProgressMeter meter_;
  std::string configurationPath_;
  std::atomic<bool>* stop_;
  std::string failure_;
};

}  // namespace stowline
