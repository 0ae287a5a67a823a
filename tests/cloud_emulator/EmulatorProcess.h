// Starts the cloud service emulator (emulator.py beside this file) for a
// test, waits until it is ready and stops it again. Loopback only; the
// emulator also stops by itself when this process goes away.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "cloud/CloudConnection.h"
#include "cloud/JsonDocument.h"

extern char** environ;

namespace stowline {

class EmulatorProcess {
 public:
  EmulatorProcess() = default;
  EmulatorProcess(const EmulatorProcess&) = delete;
  EmulatorProcess& operator=(const EmulatorProcess&) = delete;
  ~EmulatorProcess() { Stop(); }

  // Empty on success, else what went wrong.
  std::string Start(int lifetime_seconds = 900) {
    char dir[] = "/tmp/stowline-emulator-XXXXXX";
    if (mkdtemp(dir) == nullptr) return "mkdtemp failed";
    workdir_ = dir;
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return "pipe failed";
    std::string script = std::string(STOWLINE_SOURCE_DIR) + "/tests/cloud_emulator/emulator.py";
    std::string lifetime = std::to_string(lifetime_seconds);
    const char* argv[] = {"/usr/bin/python3", script.c_str(),   "--workdir",     dir,
                          "--lifetime",       lifetime.c_str(), "--watch-stdin", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    if (rc != 0) {
      pid_ = -1;
      return "cannot start /usr/bin/python3";
    }
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (line.find('\n') == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{stdout_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) return "emulator not ready";
      char buf[512];
      ssize_t n = read(stdout_, buf, sizeof buf);
      if (n <= 0) return "emulator ended before it was ready";
      line.append(buf, size_t(n));
    }
    JsonDocument doc;
    if (!doc.Parse(line.substr(0, line.find('\n')))) return "bad ready line: " + line;
    api_ = JsonText(JsonMember(doc.root(), "api"));
    storage_ = JsonText(JsonMember(doc.root(), "storage"));
    ca_file_ = JsonText(JsonMember(doc.root(), "ca_file"));
    control_ = std::make_unique<CloudConnection>(storage_, ConnectionOptions{});
    return {};
  }

  void Stop() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
    if (pid_ > 0) {
      // Closing its input ends it; a stuck one is terminated after 10 s.
      int status = 0;
      bool ended = false;
      for (int i = 0; i < 200 && !ended; ++i) {
        ended = waitpid(pid_, &status, WNOHANG) == pid_;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
      pid_ = -1;
    }
    if (stdout_ >= 0) close(stdout_);
    stdout_ = -1;
    if (!workdir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(workdir_, ec);
      workdir_.clear();
    }
  }

  // POSTs JSON to a control endpoint; the JSON answer, or "" on failure.
  std::string Control(const std::string& what, const std::string& json) {
    std::string answer, error;
    if (!control_ || control_->Post("/_emu/" + what, json, answer, true, 64u << 20, error) != 0)
      return {};
    return answer;
  }

  const std::string& api() const { return api_; }
  const std::string& storage() const { return storage_; }
  const std::string& ca_file() const { return ca_file_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
  std::string workdir_, api_, storage_, ca_file_;
  std::unique_ptr<CloudConnection> control_;
};

}  // namespace stowline
