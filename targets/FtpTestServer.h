// Test support: a real FTP server (pyftpdlib) on a free loopback port with
// one user, a password and a scratch home folder. Started by a test, stopped
// when the object goes away; the server also ends by itself after a while.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace stowline {

class FtpTestServer {
 public:
  static constexpr const char* kUser = "stowtest";
  static constexpr const char* kPassword = "pass word;1";

  struct Options {
    int port = 0;  // 0: a free one
    bool noMlsd = false;
    bool noActive = false;
    bool noPassive = false;
    bool noRest = false;
    // The server process ends abruptly once an upload received this many bytes.
    long dieAfterBytes = 0;
    // Listings of folders whose path holds "slow" come this much later.
    double slowListingSeconds = 0;
  };

  FtpTestServer() {
    std::string base = std::filesystem::temp_directory_path() / "stowline-ftp-XXXXXX";
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) != nullptr) root_ = name.data();
    home_ = root_ + "/home";
    std::filesystem::create_directories(home_);
  }
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;
  ~FtpTestServer() {
    Stop();
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }

  // Starts the server and waits (at most 20 s) until it listens.
  bool Start() { return Start(Options()); }
  bool Start(const Options& options) {
    Stop();
    int out[2];
    if (::pipe(out) != 0) return false;
    std::vector<std::string> args = {"/usr/bin/python3",
                                     std::string(STOWLINE_SOURCE_DIR) +
                                         "/tests/ftp_server/ftp_server.py",
                                     "--port", std::to_string(options.port),
                                     "--user", kUser,
                                     "--password", kPassword,
                                     "--home", home_,
                                     "--lifetime", "900"};
    if (options.noMlsd) args.push_back("--no-mlsd");
    if (options.noActive) args.push_back("--no-active");
    if (options.noPassive) args.push_back("--no-passive");
    if (options.noRest) args.push_back("--no-rest");
    args.push_back("--command-log");
    args.push_back(CommandLogPath());
    if (options.slowListingSeconds > 0) {
      args.push_back("--slow-listing");
      args.push_back(std::to_string(options.slowListingSeconds));
    }
    if (options.dieAfterBytes > 0) {
      args.push_back("--die-after-bytes");
      args.push_back(std::to_string(options.dieAfterBytes));
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      ::close(out[0]);
      return false;
    }
    pid_ = pid;
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buffer[64];
      ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    if (line.rfind("READY ", 0) != 0) {
      Stop();
      return false;
    }
    port_ = std::stoi(line.substr(6));
    return true;
  }

  // Ends the server at once, as a crash or a pulled cable would.
  void Kill() { End(SIGKILL); }
  void Stop() { End(SIGTERM); }

  int port() const { return port_; }
  const std::string& home() const { return home_; }
  const std::string& root() const { return root_; }
  // "127.0.0.1:port" followed by "/" and `folder` when one is given.
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }

  // Every command the server received, one a line (passwords masked).
  std::string CommandLogPath() const { return root_ + "/commands.log"; }
  std::string Commands() const {
    std::ifstream in(CommandLogPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void ClearCommands() const { std::ofstream(CommandLogPath(), std::ios::trunc); }

  std::string ReadFile(const std::string& relative) const {
    std::ifstream in(home_ + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteFile(const std::string& relative, const std::string& data) const {
    std::filesystem::path path = std::filesystem::path(home_) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
  }
  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(std::filesystem::path(home_) / relative);
  }

 private:
  void End(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  std::string root_;
  std::string home_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace stowline
