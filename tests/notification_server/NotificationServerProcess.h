// Starts a private session bus with the stand-in notification service
// (notification_server.py beside this file) for a test, and reads back the
// notifications it received. The service ends when this object goes away.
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
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cloud/JsonDocument.h"

extern char** environ;

namespace stowline {

class NotificationServerProcess {
 public:
  // One Notify call as the service saw it.
  struct Notice {
    std::string app_name, app_icon, summary, body;
    std::map<std::string, std::string> hints;
    int64_t timeout = 0;
  };

  NotificationServerProcess() = default;
  NotificationServerProcess(const NotificationServerProcess&) = delete;
  NotificationServerProcess& operator=(const NotificationServerProcess&) = delete;
  ~NotificationServerProcess() { Stop(); }

  enum class Kind { kPlain, kMarkup, kBusOnly };

  // Empty on success, else what went wrong. kMarkup: the service says it
  // reads markup in the body; kBusOnly: the bus has no notification service.
  std::string Start(Kind kind = Kind::kPlain) {
    char dir[] = "/tmp/stowline-notify-XXXXXX";
    if (mkdtemp(dir) == nullptr) return "mkdtemp failed";
    workdir_ = dir;
    record_ = workdir_ + "/notices.jsonl";
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return "pipe failed";
    const std::string script =
        std::string(STOWLINE_SOURCE_DIR) + "/tests/notification_server/notification_server.py";
    std::vector<const char*> argv = {"/usr/bin/dbus-run-session", "--", "/usr/bin/python3",
                                     script.c_str(), "--record", record_.c_str()};
    if (kind == Kind::kMarkup) argv.push_back("--markup");
    if (kind == Kind::kBusOnly) argv.push_back("--no-service");
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    if (rc != 0) {
      pid_ = -1;
      return "cannot start dbus-run-session";
    }
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (line.find('\n') == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{stdout_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) return "service not ready";
      char buf[512];
      ssize_t n = read(stdout_, buf, sizeof buf);
      if (n <= 0) return "service ended before it was ready";
      line.append(buf, size_t(n));
    }
    JsonDocument doc;
    if (!doc.Parse(line.substr(0, line.find('\n')))) return "bad ready line: " + line;
    address_ = JsonText(JsonMember(doc.root(), "address"));
    return address_.empty() ? "no bus address" : "";
  }

  void Stop() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
    if (pid_ > 0) {
      // Closing its input ends the service, and with it the bus.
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

  // The value for DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }

  std::vector<Notice> Notices() const {
    std::vector<Notice> out;
    std::ifstream in(record_);
    std::string line;
    while (std::getline(in, line)) {
      JsonDocument doc;
      if (!doc.Parse(line)) continue;
      Notice n;
      n.app_name = JsonText(JsonMember(doc.root(), "app_name"));
      n.app_icon = JsonText(JsonMember(doc.root(), "app_icon"));
      n.summary = JsonText(JsonMember(doc.root(), "summary"));
      n.body = JsonText(JsonMember(doc.root(), "body"));
      n.timeout = JsonInteger(JsonMember(doc.root(), "timeout"));
      if (const json_value* hints = JsonMember(doc.root(), "hints"); hints && hints->type == json_object)
        for (unsigned i = 0; i < hints->u.object.length; ++i)
          n.hints[hints->u.object.values[i].name] = JsonText(hints->u.object.values[i].value);
      out.push_back(std::move(n));
    }
    return out;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
  std::string workdir_, record_, address_;
};

}  // namespace stowline
