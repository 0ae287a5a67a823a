// Cloud target throughput: the same full backup of a corpus to a folder and
// to the loopback cloud emulator (staged, then uploaded in encrypted parts),
// run alternately, best of each. Run through bench/cloud.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "bench/BenchSupport.h"
#include "config/AppFolder.h"
#include "config/AppSettings.h"
#include "config/BackupConfiguration.h"
#include "config/Scrambler.h"
#include "engine/CZipper.h"
#include "targets/TargetFactory.h"
#include "tests/cloud_emulator/EmulatorProcess.h"

namespace stowline {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEmail = "bench@example.com";
constexpr const char* kPassword = "bench password";

using bench::Run;
using bench::TreeSize;

// Sets up a scratch folder holding the configuration home, a private TMPDIR and a folder target,
// starts the emulator with an account, then runs a folder backup and a cloud backup of the same
// corpus alternately for `rounds` rounds, keeping the fastest of each.
int Main(const std::string& corpus, int rounds) {
  char dir[] = "/tmp/stowline-cloud-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string scratch = dir;
  setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
  // Staging files go to the scratch folder's own temporary folder.
  fs::create_directories(scratch + "/tmp");
  // TMPDIR points inside the scratch folder so that any staging file left after the runs shows up
  // in the check below.
  setenv("TMPDIR", (scratch + "/tmp").c_str(), 1);
  const std::string appFolder = ApplicationFolder(true);
  const std::string folderTarget = scratch + "/folder-target";
  fs::create_directories(folderTarget);

  EmulatorProcess emulator;
  std::string error = emulator.Start(3600);
  if (!error.empty()) {
    std::fprintf(stderr, "emulator: %s\n", error.c_str());
    return 1;
  }
  // The account's credentials are the same ones written into both configurations.
  emulator.Control(
      "account", std::string("{\"email\":\"") + kEmail + "\",\"password\":\"" + kPassword + "\"}");
  AppSettings settings(appFolder);
  settings.Set("Cloud", "ApiUrl", emulator.api());
  settings.Set("Cloud", "SiteUrl", "https://site.example");
  settings.Set("Cloud", "AppKey", "BenchKey");
  settings.Set("Cloud", "CaFile", emulator.ca_file());
  if (!bench::WriteConfiguration(appFolder, "1", kTargetFolder, folderTarget, corpus, kEmail,
                                 kPassword) ||
      !bench::WriteConfiguration(appFolder, "2", kTargetCloud, "/Stowline/Bench", corpus, kEmail,
                                 kPassword)) {
    std::fprintf(stderr, "cannot write the configurations\n");
    return 1;
  }
  const double mb = double(TreeSize(corpus)) / 1e6;
  // Starting at 1e9 s, the first successful round always sets both bests.
  double bestFolder = 1e9, bestCloud = 1e9;
  for (int round = 0; round < rounds; ++round) {
    // The previous round's folder archive is removed first; Run returns -1 for a failed backup,
    // which ends the benchmark with exit code 1.
    fs::remove(folderTarget + "/Bench.zip");
    double folder = Run(appFolder, "1");
    double cloud = Run(appFolder, "2");
    if (folder < 0 || cloud < 0) return 1;
    std::printf("round %d: folder %.2f s, cloud %.2f s\n", round + 1, folder, cloud);
    std::fflush(stdout);
    bestFolder = std::min(bestFolder, folder);
    bestCloud = std::min(bestCloud, cloud);
  }
  const double archive = double(fs::file_size(folderTarget + "/Bench.zip")) / 1e6;
  std::printf("corpus %.1f MB, archive %.1f MB\n", mb, archive);
  std::printf("folder: %.2f s = %.1f MB/s\n", bestFolder, mb / bestFolder);
  std::printf("cloud:  %.2f s = %.1f MB/s\n", bestCloud, mb / bestCloud);
  // For example, folder 4.0 s and cloud 5.0 s print 1.250, inside the 1.5 goal.
  std::printf("cloud / folder = %.3f (target at most 1.5)\n", bestCloud / bestFolder);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Both backups ran inside this process, so its peak resident size covers them; Linux reports it
  // in kilobytes, hence the division by 1024.
  std::printf("peak memory of the backup process: %.1f MB\n", usage.ru_maxrss / 1024.0);
  // A non-empty staging folder fails the benchmark with exit code 1 even when every round
  // succeeded.
  bool leftovers = !fs::is_empty(scratch + "/tmp");
  if (leftovers) std::fprintf(stderr, "staging files were left behind\n");
  emulator.Stop();
  fs::remove_all(scratch);
  return leftovers ? 1 : 0;
}

}  // namespace
}  // namespace stowline

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: cloud_target_bench CORPUS [ROUNDS]\n");
    return 2;
  }
  // The corpus is made absolute so the selection saved in both configurations does not depend on
  // the working directory; rounds default to 2.
  return stowline::Main(std::filesystem::absolute(argv[1]).string(),
                        argc > 2 ? std::atoi(argv[2]) : 2);
}
