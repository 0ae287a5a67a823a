// Desktop notifications through the notification service on the user's
// session bus (org.freedesktop.Notifications). Everything fails quietly: a
// machine without a session bus, or without a notification service on it,
// simply shows nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct sd_bus;

namespace stowline {

class DesktopNotifier {
 public:
  // Connects to the session bus named by DBUS_SESSION_BUS_ADDRESS (or the
  // user's bus in the runtime folder).
  DesktopNotifier();
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  bool Connected() const { return bus_ != nullptr; }

  // Shows one notification of this program. `summary` and `body` are plain
  // text (UTF-8). True when the service accepted it.
  bool Notify(const std::string& summary, const std::string& body);

  // How long one call may wait for the service.
  static constexpr uint64_t kCallTimeoutUsec = 5'000'000;

  // `text` escaped for services that read the body as markup.
  static std::string EscapeMarkup(const std::string& text);

 private:
  bool ServiceTakesMarkup();

  struct BusClose {
    void operator()(sd_bus* bus) const;
  };
  std::unique_ptr<sd_bus, BusClose> bus_;
};

}  // namespace stowline
