// The scheduler as a user runs it: the built program in a folder of its own
// with a stand-in SLArchive beside it, on temporary configuration and runtime
// folders. Every wait is bounded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "config/AppSettings.h"
#include "config/BackupConfiguration.h"
#include "config/ConfigFile.h"
#include "config/Scrambler.h"
#include "platform/NamedEvent.h"
#include "platform/ProfileFile.h"
#include "targets/FtpTestServer.h"
#include "tests/TestSupport.h"
#include "tests/notification_server/NotificationServerProcess.h"

extern char** environ;

namespace stowline {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kBound = 20s;  // generous: the machine is shared and sanitised

// Records how it was started, then records a result in its configuration as
// the engine does ("Date" of the run), so the scheduler sees the run. The
// result is "Success" unless STOWLINE_STUB_RESULT says otherwise.
constexpr char kStubArchiver[] = R"(#!/usr/bin/python3
import os, sys, time
here = os.path.dirname(os.path.abspath(sys.argv[0]))
n = sys.argv[1] if len(sys.argv) > 1 else ''
def link(fd):
    try:
        return os.readlink('/proc/self/fd/%d' % fd)
    except OSError:
        return 'closed'
info = ['argc=%d' % (len(sys.argv) - 1), 'arg=' + n, 'pid=%d' % os.getpid(),
        'sid=%d' % os.getsid(0), 'fd0=' + link(0), 'fd1=' + link(1), 'fd2=' + link(2)]
cfg = os.path.join(os.environ['XDG_CONFIG_HOME'], 'Quenwick', 'Stowline', n + '.slc')
with open(cfg, 'rb') as f:
    text = f.read().decode('utf-16')
result = os.environ.get('STOWLINE_STUB_RESULT', 'Success')
text += '[LastRun]\r\nDate=%d\r\nResult=%s\r\n' % (int(time.time()), result)
with open(cfg + '.stub', 'wb') as f:
    f.write(b'\xff\xfe' + text.encode('utf-16-le'))
os.rename(cfg + '.stub', cfg)
rec = os.path.join(here, 'launch-%s-%d.txt' % (n, os.getpid()))
with open(rec + '.tmp', 'w') as f:
    f.write('\n'.join(info) + '\n')
os.rename(rec + '.tmp', rec)
time.sleep(0.3)
)";

// Opens the stop event as the engine does when a run starts, records that it
// runs, and ends like an interrupted run once the event is set.
constexpr char kStoppableArchiver[] = R"(#!/usr/bin/python3
import os, sys, time
here = os.path.dirname(os.path.abspath(sys.argv[0]))
event = os.path.join(os.environ['XDG_RUNTIME_DIR'], 'stowline', 'QuenwickStowlineStopEvent.event')
fd = os.open(event, os.O_RDONLY)
with open(os.path.join(here, 'running.tmp'), 'w') as f:
    f.write(sys.argv[1])
os.rename(os.path.join(here, 'running.tmp'), os.path.join(here, 'running'))
end = time.time() + 30
while os.pread(fd, 1, 0) != b'\x01' and time.time() < end:
    time.sleep(0.05)
time.sleep(0.5)  # recording the result takes a moment
with open(os.path.join(here, 'interrupted'), 'w') as f:
    f.write(sys.argv[1])
)";

using stowline::testing::ScopedEnv;

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = kBound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class SchedulerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("scheduler-test-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "runtime");
    configs_ = root_ / "config" / "Quenwick" / "Stowline";
    fs::create_directories(configs_);
    runtime_.emplace("XDG_RUNTIME_DIR", (root_ / "runtime").string());
    config_.emplace("XDG_CONFIG_HOME", (root_ / "config").string());
    tick_.emplace("STOWLINE_TEST_TICK_MS", "300");

    // The test build of the program, whose tick the environment may shorten.
    service_ = root_ / "bin" / "SLService";
    fs::copy_file(STOWLINE_BINARY_DIR "/service/SLServiceTestTick", service_);
    fs::permissions(service_, fs::perms::owner_all);
    std::ofstream(root_ / "bin" / "SLArchive") << kStubArchiver;
    fs::permissions(root_ / "bin" / "SLArchive", fs::perms::owner_all);
  }

  void TearDown() override {
    for (pid_t pid : running_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    fs::remove_all(root_);
  }

  pid_t Start(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (root_ / "service.log").string();
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> all{service_.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    running_.push_back(pid);
    return pid;
  }

  // The exit code, or nullopt when it did not end within the bound.
  std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds bound = kBound) {
    int status = 0;
    bool ended = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, bound);
    if (!ended) return std::nullopt;
    std::erase(running_, pid);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
  }

  std::optional<int> Run(const std::vector<std::string>& args) { return WaitExit(Start(args)); }

  // Started when its stop event exists.
  bool WaitReady() {
    return WaitUntil([] { return NamedEvent::Open(kStopEventName) != nullptr; });
  }

  void WriteConfig(int number, bool due) {
    const std::string path = (configs_ / (std::to_string(number) + ".slc")).string();
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    ASSERT_TRUE(ProfileFile::Ensure(path));
    ASSERT_TRUE(ProfileFile::Write(path, "Settings", "1046", "1"));
    ASSERT_TRUE(ProfileFile::Write(path, "Settings", "1081",
                                   std::to_string(due ? now - 3 * 86400 : now + 10 * 86400)));
  }
  void WriteConfig(const std::string& name) {
    const std::string path = (configs_ / name).string();
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    ASSERT_TRUE(ProfileFile::Ensure(path));
    ASSERT_TRUE(ProfileFile::Write(path, "Settings", "1046", "1"));
    ASSERT_TRUE(ProfileFile::Write(path, "Settings", "1081", std::to_string(now - 3 * 86400)));
  }

  // The records the stand-in archiver left, by file name.
  std::map<std::string, std::map<std::string, std::string>> Launches() {
    std::map<std::string, std::map<std::string, std::string>> out;
    for (const auto& entry : fs::directory_iterator(root_ / "bin")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("launch-", 0) != 0 || entry.path().extension() != ".txt") continue;
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) out[name][line.substr(0, eq)] = line.substr(eq + 1);
      }
    }
    return out;
  }

  std::string Log() {
    std::ifstream in(root_ / "service.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path root_, configs_, service_;
  std::optional<ScopedEnv> runtime_, config_, tick_;
  std::vector<pid_t> running_;
};

TEST_F(SchedulerProcessTest, OneInstanceAndStopEndsIt) {
  EXPECT_EQ(Run({"Stop"}), 0) << "Stop with nothing running";

  pid_t first = Start({});
  ASSERT_TRUE(WaitReady()) << Log();
  EXPECT_EQ(Run({}), 1) << "a second instance";
  EXPECT_EQ(Run({"service"}), 1) << "a second instance in service mode";
  EXPECT_EQ(WaitExit(first, 200ms), std::nullopt) << "the first still runs";

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run({"-STOP"}), 0);
  EXPECT_EQ(WaitExit(first), 0) << Log();
  // Loosely: it ends on the event, not at a tick of two minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_FALSE(NamedEvent::Open(kStopEventName));
  EXPECT_FALSE(NamedEvent::Open(kRestartEventName));
}

TEST_F(SchedulerProcessTest, SigtermStopsCleanlyAndSetsTheStopEvent) {
  pid_t pid = Start({"service"});
  ASSERT_TRUE(WaitReady()) << Log();
  // As an archiver would hold it.
  auto stop = NamedEvent::Open(kStopEventName);
  ASSERT_TRUE(stop);
  ASSERT_EQ(stop->Wait(0), NamedEvent::WaitResult::kTimeout);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid), 0) << Log();
  EXPECT_EQ(stop->Wait(0), NamedEvent::WaitResult::kSignalled);

  pid = Start({});
  ASSERT_TRUE(WaitReady()) << Log();
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  EXPECT_EQ(WaitExit(pid), 0) << Log();
}

TEST_F(SchedulerProcessTest, StartsAgainAtOnceAfterSigkill) {
  pid_t pid = Start({});
  ASSERT_TRUE(WaitReady()) << Log();
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  EXPECT_EQ(WaitExit(pid), 128 + SIGKILL);
  EXPECT_FALSE(NamedEvent::Open(kStopEventName)) << "nothing is left that looks alive";

  pid = Start({});
  ASSERT_TRUE(WaitReady()) << Log();
  EXPECT_EQ(WaitExit(pid, 500ms), std::nullopt) << "the new instance runs";
  EXPECT_EQ(Run({"stop"}), 0);
  EXPECT_EQ(WaitExit(pid), 0) << Log();
}

TEST_F(SchedulerProcessTest, LaunchesADueConfigurationOnceAndReapsIt) {
  WriteConfig(1, /*due=*/true);
  WriteConfig(2, /*due=*/false);
  WriteConfig("0.slc");
  WriteConfig("~temporary~.slc");
  WriteConfig("01.slc");

  pid_t pid = Start({});
  ASSERT_TRUE(WaitUntil([&] { return !Launches().empty(); })) << Log();
  auto launches = Launches();
  ASSERT_EQ(launches.size(), 1u);
  auto record = launches.begin()->second;
  EXPECT_EQ(record["argc"], "1");
  EXPECT_EQ(record["arg"], "1");
  EXPECT_EQ(record["fd0"], "/dev/null");
  EXPECT_EQ(record["fd1"], "/dev/null");
  EXPECT_EQ(record["fd2"], "/dev/null");
  EXPECT_EQ(record["sid"], record["pid"]) << "a session of its own";

  // Reaped once it ends: no zombie under the scheduler.
  const std::string proc = "/proc/" + record["pid"];
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(proc); })) << "still there: " << proc;

  // Several ticks later: the run's "Date" was seen (the list was read again
  // after the launch), so nothing ran twice, and nothing else ran.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(Launches().size(), 1u);

  EXPECT_EQ(Run({"Stop"}), 0);
  EXPECT_EQ(WaitExit(pid), 0) << Log();
}

TEST_F(SchedulerProcessTest, TheRestartEventReloadsTheList) {
  pid_t pid = Start({});
  ASSERT_TRUE(WaitReady()) << Log();
  std::this_thread::sleep_for(700ms);
  WriteConfig(7, /*due=*/true);
  // Without a reload the list built at the start stays empty.
  std::this_thread::sleep_for(1000ms);
  EXPECT_TRUE(Launches().empty());

  auto restart = NamedEvent::Open(kRestartEventName);
  ASSERT_TRUE(restart);
  ASSERT_TRUE(restart->Set());
  ASSERT_TRUE(WaitUntil([&] { return !Launches().empty(); })) << Log();
  EXPECT_EQ(Launches().begin()->second["arg"], "7");

  EXPECT_EQ(Run({"/stop"}), 0);
  EXPECT_EQ(WaitExit(pid), 0) << Log();
}

TEST_F(SchedulerProcessTest, ServiceModeLetsStoppedArchiversFinishBeforeExiting) {
  // Under systemd whatever is left of the unit is killed once the scheduler
  // exits, so in service mode it waits for the archivers it started.
  std::ofstream(root_ / "bin" / "SLArchive", std::ios::trunc) << kStoppableArchiver;
  WriteConfig(3, /*due=*/true);
  pid_t pid = Start({"service"});
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(root_ / "bin" / "running"); })) << Log();
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid), 0) << Log();
  EXPECT_TRUE(fs::exists(root_ / "bin" / "interrupted")) << "exited before its archiver";
}

struct NoticeCase {
  const char* result;
  const char* onFailure;  // "[Notify] OnFailure", nullptr: not set
  bool told;
};

class SchedulerNoticeTest : public SchedulerProcessTest,
                            public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(SchedulerNoticeTest, AFailedScheduledRunIsToldOnTheSessionBus) {
  const NoticeCase& c = GetParam();
  NotificationServerProcess server;
  ASSERT_EQ(server.Start(), "");
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", server.address());
  ScopedEnv result("STOWLINE_STUB_RESULT", c.result);
  WriteConfig(5, /*due=*/true);
  ASSERT_TRUE(ProfileFile::Write((configs_ / "5.slc").string(), "Settings", "1098", "Weekly photos"));
  if (c.onFailure) {
    const std::string ini = (configs_ / "Stowline.ini").string();
    ASSERT_TRUE(ProfileFile::Ensure(ini));
    ASSERT_TRUE(ProfileFile::Write(ini, "Notify", "OnFailure", c.onFailure));
  }

  pid_t pid = Start({});
  ASSERT_TRUE(WaitUntil([&] { return !Launches().empty(); })) << Log();
  const std::string proc = "/proc/" + Launches().begin()->second["pid"];
  if (c.told) {
    ASSERT_TRUE(WaitUntil([&] { return !server.Notices().empty(); })) << Log();
  } else {
    // Reaped, and a few ticks more for a notice that should not come.
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(proc); })) << Log();
    std::this_thread::sleep_for(1500ms);
  }
  auto notices = server.Notices();
  ASSERT_EQ(notices.size(), c.told ? 1u : 0u) << c.result;
  if (c.told) {
    EXPECT_EQ(notices[0].summary, "Weekly photos");
    EXPECT_EQ(notices[0].body, std::string("Backup has failed with the following status:\n") + c.result);
  }
  EXPECT_EQ(Run({"Stop"}), 0);
  EXPECT_EQ(WaitExit(pid), 0) << Log();
}

INSTANTIATE_TEST_SUITE_P(
    Results, SchedulerNoticeTest,
    ::testing::Values(NoticeCase{"Failure - Cannot backup more than 65000 files", nullptr, true},
                      NoticeCase{"Failure - Backup was interrupted", nullptr, false},
                      NoticeCase{"Success", nullptr, false},
                      NoticeCase{"Failure - Cannot backup more than 65000 files", "0", false}));

// The real archiver backs up to an FTP server that is down at the scheduled
// time: the run records the transient connection failure, and a later tick
// retries it and records success once the server is back.
TEST_F(SchedulerProcessTest, ARunWhoseServerWasDownIsRetriedAndSucceeds) {
  // Ticks longer than a failing run, so each retry sees the run's result.
  tick_.emplace("STOWLINE_TEST_TICK_MS", "3000");
  fs::copy_file(STOWLINE_BINARY_DIR "/archiver/SLArchive", root_ / "bin" / "SLArchive",
                fs::copy_options::overwrite_existing);
  FtpTestServer server;
  ASSERT_TRUE(server.Start());
  const int port = server.port();
  server.Stop();  // down at the scheduled time
  fs::create_directories(server.home() + "/backups");
  testing::WriteFile((root_ / "source" / "notes.txt").string(), "notes\n");

  const std::string path = (configs_ / "4.slc").string();
  const std::string appFolder = configs_.string() + "/";
  BackupConfiguration c = BackupConfiguration::NewConfiguration(std::time(nullptr));
  c.number = 4;
  c.name = "Nightly to the NAS";
  c.daily = 1;
  c.weekly = c.monthly = 0;
  c.startTime = static_cast<int64_t>(std::time(nullptr)) - 3 * 86400;
  c.targetKind = 1;
  c.targetDirectory = "ftp://127.0.0.1:" + std::to_string(port) + "/backups";
  c.userName = FtpTestServer::kUser;
  c.password = FtpTestServer::kPassword;
  c.selection = {{(root_ / "source").string(), 3}};
  ASSERT_TRUE(c.Save(path, Scrambler::FromSettings(AppSettings(appFolder))));

  auto result = [&] { return ConfigFile::ReadText(path, "Result", "LastRun"); };
  // The run writes its failure count last.
  auto failures = [&] { return ConfigFile::ReadText(path, "FailureCount", "LastRun"); };
  pid_t pid = Start({});
  ASSERT_TRUE(WaitUntil([&] { return failures() == "1"; }, 60s)) << result() << Log();
  EXPECT_EQ(result().rfind("Failure - Couldn't establish connection (12029): The connection was refused", 0), 0u)
      << result();

  FtpTestServer::Options options;
  options.port = port;
  ASSERT_TRUE(server.Start(options));
  ASSERT_TRUE(WaitUntil([&] { return result() == "Success" && failures() == "0"; }, 60s)) << result() << Log();
  size_t archives = 0;
  for (const auto& entry : fs::directory_iterator(server.home() + "/backups"))
    archives += entry.path().extension() == ".zip";
  EXPECT_EQ(archives, 1u);

  EXPECT_EQ(Run({"Stop"}), 0);
  EXPECT_EQ(WaitExit(pid), 0) << Log();
}

TEST_F(SchedulerProcessTest, AFailedRunWithoutASessionBusIsQuiet) {
  // No bus address, and no bus socket in the runtime folder.
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "");
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ScopedEnv result("STOWLINE_STUB_RESULT", "Failure - Unknown error");
  WriteConfig(6, /*due=*/true);
  pid_t pid = Start({});
  ASSERT_TRUE(WaitUntil([&] { return !Launches().empty(); })) << Log();
  const std::string proc = "/proc/" + Launches().begin()->second["pid"];
  ASSERT_TRUE(WaitUntil([&] { return !fs::exists(proc); })) << Log();
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(WaitExit(pid, 100ms), std::nullopt) << "still running";
  EXPECT_EQ(Run({"Stop"}), 0);
  EXPECT_EQ(WaitExit(pid), 0) << Log();
  EXPECT_EQ(Log(), "") << "nothing to complain about";
}

}  // namespace
}  // namespace stowline
