// What the target benchmarks share: a full-backup configuration of the corpus
// for a target, one timed run, and the corpus size.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "config/AppFolder.h"
#include "config/AppSettings.h"
#include "config/BackupConfiguration.h"
#include "config/Scrambler.h"
#include "engine/CZipper.h"

namespace stowline::bench {

inline uint64_t TreeSize(const std::string& folder) {
  uint64_t total = 0;
  for (auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

// A full backup (each round writes "Bench.zip" anew) of `corpus` to `target`.
inline bool WriteConfiguration(const std::string& appFolder, const std::string& number,
                               int64_t kind, const std::string& target, const std::string& corpus,
                               const std::string& user, const std::string& password) {
  BackupConfiguration c = BackupConfiguration::NewConfiguration(std::time(nullptr));
  c.number = std::stoi(number);
  c.name = "bench " + number;
  c.full = 1;
  c.incremental = 0;
  c.pattern = "Bench";
  c.targetKind = kind;
  c.targetDirectory = target;
  c.userName = user;
  c.password = password;
  c.selection = {{corpus, 3}};
  return c.Save(ConfigurationPath(appFolder, number),
                Scrambler::FromSettings(AppSettings(appFolder)));
}

// Runs one backup and returns its wall time in seconds, or -1 on failure.
inline double Run(const std::string& appFolder, const std::string& number) {
  RunControl control;
  auto start = std::chrono::steady_clock::now();
  CZipper(ConfigurationPath(appFolder, number), &control).Backup();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!control.succeeded) {
    std::fprintf(stderr, "run %s: %s\n", number.c_str(), control.resultText.c_str());
    return -1;
  }
  return seconds;
}

}  // namespace stowline::bench
