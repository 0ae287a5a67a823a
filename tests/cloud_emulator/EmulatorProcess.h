// Starts the cloud service emulator (emulator.py beside this file) for a
// test, waits until it is ready and stops it again. Loopback only; the
// emulator also stops by itself when this process goes away.
#pragma once

#include <memory>
#include <string>

#include "cloud/CloudConnection.h"
#include "cloud/JsonDocument.h"
#include "tests/LineProcess.h"

namespace stowline {

class EmulatorProcess {
 public:
  EmulatorProcess() = default;
  EmulatorProcess(const EmulatorProcess&) = delete;
  EmulatorProcess& operator=(const EmulatorProcess&) = delete;
  ~EmulatorProcess() { Stop(); }

  // Empty on success, else what went wrong.
  std::string Start(int lifetime_seconds = 900) {
    const std::string dir = process_.MakeWorkdir("/tmp/stowline-emulator-XXXXXX");
    if (dir.empty()) return "mkdtemp failed";
    const std::string script = std::string(STOWLINE_SOURCE_DIR) + "/tests/cloud_emulator/emulator.py";
    std::string line;
    std::string error = process_.Start({"/usr/bin/python3", script, "--workdir", dir, "--lifetime",
                                        std::to_string(lifetime_seconds), "--watch-stdin"},
                                       &line);
    if (!error.empty()) return error;
    JsonDocument doc;
    if (!doc.Parse(line)) return "bad ready line: " + line;
    api_ = JsonText(JsonMember(doc.root(), "api"));
    storage_ = JsonText(JsonMember(doc.root(), "storage"));
    ca_file_ = JsonText(JsonMember(doc.root(), "ca_file"));
    control_ = std::make_unique<CloudConnection>(storage_, ConnectionOptions{});
    return {};
  }

  // Closing its input ends it.
  void Stop() { process_.Stop(); }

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
  LineProcess process_;
  std::string api_, storage_, ca_file_;
  std::unique_ptr<CloudConnection> control_;
};

}  // namespace stowline
