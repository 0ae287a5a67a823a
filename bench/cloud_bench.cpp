// Cloud client throughput: chunk encryption with MACs in memory, and an
// upload to the loopback emulator. Run through bench/cloud.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "cloud/ChunkCipher.h"
#include "cloud/CloudCrypto.h"
#include "cloud/MegaSupport.h"
#include "config/AppSettings.h"
#include "tests/cloud_emulator/EmulatorProcess.h"

namespace stowline {
namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// CPU time of this process: on a shared machine the wall clock also counts
// the time other work held the cores.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Encrypts `mib` chunks of 1 MiB, each at its own running offset, under a fresh random key, and
// reports throughput per wall second and per second of CPU time; returns 1 as soon as a chunk
// fails.
int EncryptInMemory(size_t mib) {
  ChunkCipher cipher(CloudCrypto::RandomWords(4), 0x01234567, 0x89abcdef);
  // A constant byte pattern is enough here, since only the speed of the cipher and MAC is
  // measured.
  std::string chunk(1 << 20, '\x5a');
  Words mac;
  uint64_t position = 0;
  auto start = std::chrono::steady_clock::now();
  double cpu = CpuSeconds();
  for (size_t i = 0; i < mib; ++i) {
    if (!cipher.EncryptChunk(position, chunk, mac)) return 1;
    position += chunk.size();
  }
  double s = Seconds(start);
  cpu = CpuSeconds() - cpu;
  // Rates are in decimal megabytes: 256 MiB (268,435,456 bytes) in 2 s prints 134.2 MB/s.
  std::printf("encrypt+MAC: %zu MiB in %.3f s = %.1f MB/s wall, %.1f MB/s of CPU time\n", mib, s,
              double(position) / s / 1e6, double(position) / cpu / 1e6);
  return 0;
}

// Starts the emulator, creates an account on it, points a throwaway settings folder at its API and
// certificate, logs in, then uploads `file` chunk by chunk; the reported size is the uploaded
// node's, not the local file's.
int Upload(const std::string& file) {
  EmulatorProcess emulator;
  std::string error = emulator.Start(600);
  if (!error.empty()) {
    std::fprintf(stderr, "emulator: %s\n", error.c_str());
    return 1;
  }
  emulator.Control("account", "{\"email\":\"bench@example.com\",\"password\":\"bench\"}");
  char dir[] = "/tmp/stowline-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  AppSettings settings(std::string(dir) + "/");
  settings.Set("Cloud", "ApiUrl", emulator.api());
  settings.Set("Cloud", "CaFile", emulator.ca_file());
  CMegaSupport mega(CloudSettings::FromAppSettings(settings), Scrambler::FromSettings(settings));
  mega.PrepareConnection();
  int code = mega.Login("bench@example.com", "bench");
  if (code != 0) {
    std::fprintf(stderr, "login: %d %s\n", code, mega.LastErrorText().c_str());
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  code = mega.OpenFileForUpload(file, "/Stowline/bench.zip");
  int percent = 0;
  if (code == 0) {
    // UploadChunk is called until it returns anything other than kMoreChunks; 0 leads on to
    // CompleteUpload, any other code skips it and fails.
    while ((code = mega.UploadChunk(percent)) == CMegaSupport::kMoreChunks) {
    }
  }
  if (code == 0) code = mega.CompleteUpload(false);
  double s = Seconds(start);
  fileNode* node = mega.FindNode("/Stowline/bench.zip");
  if (code != 0 || node == nullptr) {
    std::fprintf(stderr, "upload: %d %s\n", code, mega.LastErrorText().c_str());
    return 1;
  }
  std::printf("upload to the loopback emulator: %.1f MiB in %.3f s = %.1f MB/s\n",
              double(node->size) / (1 << 20), s, double(node->size) / s / 1e6);
  // rmdir removes only an empty folder, so the settings file is deleted first.
  std::remove((std::string(dir) + "/Stowline.ini").c_str());
  rmdir(dir);
  return 0;
}

}  // namespace
}  // namespace stowline

// Exit code 2 for missing arguments; the upload runs only when a file is named and the in-memory
// pass succeeded.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: cloud_bench MIB [FILE-TO-UPLOAD]\n");
    return 2;
  }
  int rc = stowline::EncryptInMemory(std::stoul(argv[1]));
  if (rc == 0 && argc > 2) rc = stowline::Upload(argv[2]);
  return rc;
}
