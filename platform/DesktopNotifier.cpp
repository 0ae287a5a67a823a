/*
 * Sends desktop notifications over the user's session bus. The constructor opens the bus and sets
 * a call timeout; each Notify first asks the service for its capabilities, escapes the body when
 * the service reads markup, then calls Notify with a desktop-entry hint. Small owners free replies
 * and error texts on every path a call can take. When the bus failed to open, bus_ stays null and
 * Notify returns false without calling.
 */
#include "platform/DesktopNotifier.h"

#include <systemd/sd-bus.h>

namespace stowline {

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
constexpr char kAppName[] = "Stowline";
constexpr char kDesktopEntry[] = "com.quenwick.Stowline";

struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

// Frees the error's texts however the call ended.
class BusError {
 public:
  BusError() = default;
  ~BusError() { sd_bus_error_free(&error_); }
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  sd_bus_error* get() { return &error_; }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

}  // namespace

// Flushes any queued outgoing messages before closing the connection and dropping the reference.
void DesktopNotifier::BusClose::operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }

DesktopNotifier::DesktopNotifier() {
  sd_bus* bus = nullptr;
  // On failure bus_ stays null and no timeout is set.
  if (sd_bus_open_user(&bus) < 0) return;
  bus_.reset(bus);
  // A service that hangs must not hold the caller for the library's default
  // of 25 seconds.
  sd_bus_set_method_call_timeout(bus, kCallTimeoutUsec);
}

DesktopNotifier::~DesktopNotifier() = default;

// Asked again on every Notify; a failed call or an unreadable reply counts as plain text.
bool DesktopNotifier::ServiceTakesMarkup() {
  BusError error;
  sd_bus_message* raw = nullptr;
  if (sd_bus_call_method(bus_.get(), kService, kPath, kInterface, "GetCapabilities", error.get(),
                         &raw, "") < 0)
    return false;
  MessagePtr reply(raw);
  if (sd_bus_message_enter_container(reply.get(), SD_BUS_TYPE_ARRAY, "s") < 0) return false;
  const char* capability = nullptr;
  // sd_bus_message_read gives 0 at the end of the array, which ends the loop.
  while (sd_bus_message_read(reply.get(), "s", &capability) > 0)
    if (std::string(capability) == "body-markup") return true;
  return false;
}

bool DesktopNotifier::Notify(const std::string& summary, const std::string& body) {
  if (!bus_) return false;
  // Services that read markup would swallow "<" and "&" of paths and names.
  const std::string text = ServiceTakesMarkup() ? EscapeMarkup(body) : body;
  BusError error;
  sd_bus_message* raw = nullptr;
  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
  int r = sd_bus_call_method(bus_.get(), kService, kPath, kInterface, "Notify", error.get(), &raw,
                             "susssasa{sv}i", kAppName, 0u, kDesktopEntry, summary.c_str(),
                             text.c_str(), 0, 1, "desktop-entry", "s", kDesktopEntry, -1);
  // The reply is wrapped only so that it is released.
  MessagePtr reply(raw);
  return r >= 0;
}

// Only &, < and > are replaced: "a<b&c" becomes "a&lt;b&amp;c".
std::string DesktopNotifier::EscapeMarkup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace stowline
