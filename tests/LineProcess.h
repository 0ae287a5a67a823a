// A helper program of the tests that talks over its standard streams: it is
// started with pipes, is ready once it has written its first line, and ends
// when its standard input is closed (a stuck one is killed after 10 s). It may
// have a scratch folder of its own, removed when it is stopped.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace stowline {

class LineProcess {
 public:
  LineProcess() = default;
  LineProcess(const LineProcess&) = delete;
  LineProcess& operator=(const LineProcess&) = delete;
  ~LineProcess() { Stop(); }

  // Makes the scratch folder from a mkdtemp template; "" when that failed.
  std::string MakeWorkdir(std::string templ) {
    if (mkdtemp(templ.data()) == nullptr) return {};
    workdir_ = templ;
    return workdir_;
  }

  // Starts `argv` (argv[0] an absolute path) and waits for its first line,
  // which goes to `line` without its end. Empty on success, else what went
  // wrong.
  std::string Start(const std::vector<std::string>& argv, std::string* line,
                    std::chrono::seconds bound = std::chrono::seconds(60)) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return "pipe failed";
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return "pipe failed";
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    if (rc != 0) {
      pid_ = -1;
      return "cannot start " + argv[0];
    }
    std::string command;
    for (const std::string& a : argv) command += (command.empty() ? "" : " ") + a;
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (text.find('\n') == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{stdout_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) return "not ready: " + command;
      char buf[512];
      ssize_t n = read(stdout_, buf, sizeof buf);
      if (n <= 0) return "ended before it was ready: " + command;
      text.append(buf, size_t(n));
    }
    *line = text.substr(0, text.find('\n'));
    return {};
  }

  void Stop() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
    if (pid_ > 0) {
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

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
  std::string workdir_;
};

}  // namespace stowline
