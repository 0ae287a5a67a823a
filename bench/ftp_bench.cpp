// FTP target throughput: the same full backup of a corpus to a folder and to
// the loopback FTP server (pyftpdlib), run alternately, best of each. Run
// through bench/ftp.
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
#include "targets/FtpTestServer.h"

namespace stowline {
namespace {

namespace fs = std::filesystem;

using bench::Run;
using bench::TreeSize;

// Uses the FTP server's root as scratch folder, writes a folder configuration and an FTP
// configuration of the same corpus, and runs them alternately, keeping the fastest of each; exits
// 1 if the server does not start, a configuration cannot be saved or any run fails.
int Main(const std::string& corpus, int rounds) {
  FtpTestServer server;
  const std::string scratch = server.root();
  setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
  const std::string appFolder = ApplicationFolder(true);
  const std::string folderTarget = scratch + "/folder-target";
  fs::create_directories(folderTarget);
  fs::create_directories(server.home() + "/backups");
  if (!server.Start()) {
    std::fprintf(stderr, "the FTP server did not start\n");
    return 1;
  }
  // Kind 0 targets the folder, kind 1 the server's backups folder given as host plus path.
  if (!bench::WriteConfiguration(appFolder, "1", 0, folderTarget, corpus, FtpTestServer::kUser,
                                 FtpTestServer::kPassword) ||
      !bench::WriteConfiguration(appFolder, "2", 1, server.Host() + "/backups", corpus,
                                 FtpTestServer::kUser, FtpTestServer::kPassword)) {
    std::fprintf(stderr, "cannot write the configurations\n");
    return 1;
  }
  const double mb = double(TreeSize(corpus)) / 1e6;
  double bestFolder = 1e9, bestFtp = 1e9;
  for (int round = 0; round < rounds; ++round) {
    // Both archives are removed before each round so neither run finds the previous one.
    fs::remove(folderTarget + "/Bench.zip");
    fs::remove(server.home() + "/backups/Bench.zip");
    double folder = Run(appFolder, "1");
    double ftp = Run(appFolder, "2");
    if (folder < 0 || ftp < 0) return 1;
    std::printf("round %d: folder %.2f s, FTP %.2f s\n", round + 1, folder, ftp);
    bestFolder = std::min(bestFolder, folder);
    bestFtp = std::min(bestFtp, ftp);
  }
  const double archive = double(fs::file_size(server.home() + "/backups/Bench.zip")) / 1e6;
  // Compares the two archive sizes; a difference is printed as DIFFERENT but leaves the exit code
  // at 0.
  const bool same = fs::file_size(folderTarget + "/Bench.zip") ==
                    fs::file_size(server.home() + "/backups/Bench.zip");
  std::printf("corpus %.1f MB, archive %.1f MB (%s size on both targets)\n", mb, archive,
              same ? "same" : "DIFFERENT");
  std::printf("folder: %.2f s = %.1f MB/s\n", bestFolder, mb / bestFolder);
  std::printf("FTP:    %.2f s = %.1f MB/s\n", bestFtp, mb / bestFtp);
  // For example, folder 3.0 s and FTP 3.3 s print 1.100, inside the 1.2 goal.
  std::printf("FTP / folder = %.3f (target at most 1.2)\n", bestFtp / bestFolder);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // The backups ran in this process; ru_maxrss is in kilobytes on Linux.
  std::printf("peak memory of the backup process: %.1f MB\n", usage.ru_maxrss / 1024.0);
  return 0;
}

}  // namespace
}  // namespace stowline

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ftp_bench CORPUS [ROUNDS]\n");
    return 2;
  }
  // The corpus is made absolute; rounds default to 2.
  return stowline::Main(std::filesystem::absolute(argv[1]).string(),
                        argc > 2 ? std::atoi(argv[2]) : 2);
}
