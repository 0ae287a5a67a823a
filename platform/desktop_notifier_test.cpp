// Notifications on a private session bus with a stand-in notification
// service; and the quiet failure without a bus.
#include "platform/DesktopNotifier.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/TestSupport.h"
#include "tests/notification_server/NotificationServerProcess.h"

namespace stowline {
namespace {

using stowline::testing::ScopedEnv;
using stowline::testing::ScratchDir;

struct MarkupCase {
  bool serviceTakesMarkup;
  const char* body;
  const char* received;
};

class DesktopNotifierTest : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(DesktopNotifierTest, TheServiceGetsTheNotification) {
  const MarkupCase& c = GetParam();
  NotificationServerProcess server;
  ASSERT_EQ(server.Start(c.serviceTakesMarkup ? NotificationServerProcess::Kind::kMarkup
                                             : NotificationServerProcess::Kind::kPlain),
            "");
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", server.address());

  DesktopNotifier notifier;
  ASSERT_TRUE(notifier.Connected());
  EXPECT_TRUE(notifier.Notify("Documents & mail", c.body));

  auto notices = server.Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].app_name, "Stowline");
  EXPECT_EQ(notices[0].summary, "Documents & mail") << "the summary is never markup";
  EXPECT_EQ(notices[0].body, c.received);
  EXPECT_EQ(notices[0].hints["desktop-entry"], "com.quenwick.Stowline");
  EXPECT_EQ(notices[0].timeout, -1) << "the service's own expiry";
}

// A plain service gets the body unchanged; a markup service gets &, < and > as entities; text
// without those characters, non-ASCII letters included, passes unchanged either way.
INSTANTIATE_TEST_SUITE_P(
    Bodies, DesktopNotifierTest,
    ::testing::Values(
        MarkupCase{false, "Failure - Couldn't read file (/home/a/<b>&c.txt)",
                   "Failure - Couldn't read file (/home/a/<b>&c.txt)"},
        MarkupCase{true, "Failure - Couldn't read file (/home/a/<b>&c.txt)",
                   "Failure - Couldn't read file (/home/a/&lt;b&gt;&amp;c.txt)"},
        MarkupCase{true, "Übersicht: ok", "Übersicht: ok"}));

// With the address variable removed, the notifier is left with the runtime folder, per the comment
// below; an empty scratch folder there makes sure no bus is found.
TEST(DesktopNotifierNoBus, NothingHappensAndNothingFails) {
  ScratchDir runtime("notify-runtime");
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "");
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // The user's bus would be the socket "bus" here; there is none.
  ScopedEnv folder("XDG_RUNTIME_DIR", runtime.Path());
  // Neither constructing the notifier nor Notify may fail loudly; both only report false.
  DesktopNotifier notifier;
  EXPECT_FALSE(notifier.Connected());
  EXPECT_FALSE(notifier.Notify("name", "status"));
}

TEST(DesktopNotifierNoService, ABusWithoutTheServiceIsQuiet) {
  NotificationServerProcess server;
  ASSERT_EQ(server.Start(NotificationServerProcess::Kind::kBusOnly), "");
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", server.address());
  DesktopNotifier notifier;
  // Connected reports only the bus connection; Notify fails because no notification service is on
  // that bus.
  EXPECT_TRUE(notifier.Connected());
  EXPECT_FALSE(notifier.Notify("name", "status"));
}

TEST(DesktopNotifierNoService, ABusThatWentAwayIsQuiet) {
  NotificationServerProcess server;
  ASSERT_EQ(server.Start(), "");
  const std::string address = server.address();
  // Stopping the server takes its bus down too, so the saved address leads nowhere and connecting
  // fails.
  server.Stop();  // the bus goes with the service
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address);
  DesktopNotifier notifier;
  EXPECT_FALSE(notifier.Connected());
  EXPECT_FALSE(notifier.Notify("name", "status"));
}

}  // namespace
}  // namespace stowline
