// Starts a private session bus with the stand-in notification service
// (notification_server.py beside this file) for a test, and reads back the
// notifications it received. The service ends when this object goes away.
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cloud/JsonDocument.h"
#include "tests/LineProcess.h"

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
    const std::string dir = process_.MakeWorkdir("/tmp/stowline-notify-XXXXXX");
    if (dir.empty()) return "mkdtemp failed";
    record_ = dir + "/notices.jsonl";
    std::vector<std::string> argv = {
        "/usr/bin/dbus-run-session", "--", "/usr/bin/python3",
        std::string(STOWLINE_SOURCE_DIR) + "/tests/notification_server/notification_server.py",
        "--record", record_};
    if (kind == Kind::kMarkup) argv.push_back("--markup");
    if (kind == Kind::kBusOnly) argv.push_back("--no-service");
    std::string line;
    std::string error = process_.Start(argv, &line);
    if (!error.empty()) return error;
    JsonDocument doc;
    if (!doc.Parse(line)) return "bad ready line: " + line;
    address_ = JsonText(JsonMember(doc.root(), "address"));
    return address_.empty() ? "no bus address" : "";
  }

  // Closing its input ends the service, and with it the bus.
  void Stop() { process_.Stop(); }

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
  LineProcess process_;
  std::string record_, address_;
};

}  // namespace stowline
