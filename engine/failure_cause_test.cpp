// Faults of a folder target at its real boundary: a small file system that
// fills up, one that is read-only, and the system errors a write can meet.
// Each run must name its cause, be retried only when the cause may pass,
// lose nothing that was there before, and be followed by a good run once
// the fault is gone.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <sstream>

#include "engine/CZipper.h"
#include "engine/CZipperImplementation.h"
#include "engine/EngineTestSupport.h"
#include "targets/CFileSystemWrapper.h"
#include "targets/FolderFileFunctions.h"
#include "targets/TargetFactory.h"
#include "targets/TransferState.h"

namespace stowline {
namespace {

using namespace stowline::testing;

std::vector<std::string> LogLinesOf(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The last line of the log's LOG block.
std::string LastLogLine(const std::string& log) {
  std::vector<std::string> lines = LogLinesOf(log);
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("--------------- SUMMARY", 0) == 0 && i > 0) return lines[i - 1];
  return "";
}

// A small tmpfs over the target folder while the test runs as root.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& folder, const std::string& size) : folder_(folder) {
    if (::geteuid() != 0) return;
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0700").c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  bool SetReadOnly(bool readOnly) {
    return ::mount("tmpfs", folder_.c_str(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0), nullptr) == 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// Where no file system can be mounted: the folder target's own table, whose
// writes fail with `error` once `limit` bytes are written, as a full disk's do.
class FailingFolderTarget : public CFileSystemWrapper {
 public:
  FailingFolderTarget(int error, size_t limit) : error_(error), limit_(limit) {}
  void* GetFileFunctions(ZipFileFunctions& out) override {
    FillFolderFileFunctions(real_);
    out = real_;
    out.Open = [](void* opaque, const char* name, int mode) -> void* {
      auto* self = static_cast<FailingFolderTarget*>(opaque);
      if ((mode & 3) != kZipOpenRead && self->limit_ == 0) {
        ClearTransferFailure();
        RecordSystemFailure(self->error_);
        return nullptr;
      }
      return self->real_.Open(nullptr, name, mode);
    };
    out.Write = [](void* opaque, void* stream, const void* buffer, size_t size) -> size_t {
      auto* self = static_cast<FailingFolderTarget*>(opaque);
      if (self->written_ + size > self->limit_) {
        RecordSystemFailure(self->error_);
        return 0;
      }
      self->written_ += size;
      return self->real_.Write(nullptr, stream, buffer, size);
    };
    out.Opaque = this;
    return this;
  }

 private:
  int error_;
  size_t limit_;
  ZipFileFunctions real_;
  size_t written_ = 0;
};

class FailureCauseTest : public ::testing::Test {
 protected:
  void TearDown() override { SetTargetFactoryForTesting(nullptr); }

  void Run() { CZipper(s.ConfigPath("5")).Backup(); }
  std::string FailureCount() { return ConfigFile::ReadText(s.ConfigPath("5"), "FailureCount", "LastRun"); }

  EngineScratch s;
};

// A 4 MB target and 12 MB of incompressible files: the run says the disk is
// full, counts every file as failed, keeps the earlier archive, leaves no
// unfinished file, and the next run succeeds once there is room.
TEST_F(FailureCauseTest, AFullTargetDiskIsNamedRetriedAndLosesNothing) {
  SmallFileSystem disk(s.Target(), "4m");
  WriteFile(s.Source("small.txt"), "a small file\n");
  s.InstallConfig("5", {{"1035", "Backup \\YYYY\\MM\\DD \\hh\\mm\\ss"}});
  Run();
  ASSERT_EQ(s.LastResult("5"), "Success") << s.LogText("5");
  const std::vector<std::string> before = s.TargetFiles();
  ASSERT_EQ(before.size(), 1u);
  const std::string earlier = ReadFile(s.Target(before[0]));

  for (int i = 0; i < 4; ++i) WriteFile(s.Source("big" + std::to_string(i) + ".bin"), RandomBytes(3 << 20, 40 + i));
  if (!disk.mounted())
    SetTargetFactoryForTesting([](int64_t) { return std::make_unique<FailingFolderTarget>(ENOSPC, 4u << 20); });
  sleep(1);  // the next archive gets a name of its own
  Run();
  const std::string status = s.LastResult("5");
  EXPECT_EQ(status.rfind("Failure - Couldn't create zip file (" + s.Target("Backup "), 0), 0u) << status;
  EXPECT_NE(status.find(".zip): No space left on device"), std::string::npos) << status;
  EXPECT_EQ(FailureCount(), "1");
  const std::string log = s.LogText("5");
  EXPECT_EQ(LastLogLine(log), status) << log;
  EXPECT_NE(log.find("Files archived: 0\nFiles failed: 5\n"), std::string::npos) << log;
  EXPECT_NE(log.find("No space left on device"), std::string::npos) << log;
  // Only members that were complete are "added", and the lost archive is named.
  for (int i = 1; i < 4; ++i)
    EXPECT_EQ(log.find("Added file: source/big" + std::to_string(i)), std::string::npos) << log;
  EXPECT_NE(log.find("Failure - Archive lost (Backup "), std::string::npos) << log;
  EXPECT_EQ(s.TargetFiles(), before);
  EXPECT_EQ(ReadFile(s.Target(before[0])), earlier);

  SetTargetFactoryForTesting(nullptr);
  for (int i = 1; i < 4; ++i) fs::remove(s.Source("big" + std::to_string(i) + ".bin"));
  sleep(1);
  Run();
  EXPECT_EQ(s.LastResult("5"), "Success") << s.LogText("5");
  EXPECT_EQ(FailureCount(), "0");
  EXPECT_EQ(s.TargetFiles().size(), 2u);
}

TEST_F(FailureCauseTest, ARefusingTargetIsNamedAndNotRetried) {
  SmallFileSystem disk(s.Target(), "4m");
  if (!disk.mounted() || !disk.SetReadOnly(true)) GTEST_SKIP() << "needs root to mount a file system";
  WriteFile(s.Source("a.txt"), "a\n");
  s.InstallConfig("5");
  Run();
  const std::string status = s.LastResult("5");
  EXPECT_EQ(status.rfind("Failure - Couldn't write zip file (", 0), 0u) << status;
  EXPECT_NE(status.find("): Read-only file system"), std::string::npos) << status;
  EXPECT_EQ(FailureCount(), "");  // not a transient fault: the count is left alone
  EXPECT_EQ(LastLogLine(s.LogText("5")), status);
  ASSERT_TRUE(disk.SetReadOnly(false));
  Run();
  EXPECT_EQ(s.LastResult("5"), "Success") << s.LogText("5");
}

// Every system error a write can meet gives a status of its own that names
// it, transient exactly when the fault may pass by itself.
TEST_F(FailureCauseTest, EachSystemErrorGivesItsOwnStatus) {
  const struct {
    int error;
    size_t limit;  // bytes written before the failure; 0 fails the creation
    const char* start;
    const char* cause;
    const char* failureCount;
  } cases[] = {
      {ENOSPC, 200000, "Failure - Couldn't create zip file (", "No space left on device", "1"},
      {EDQUOT, 200000, "Failure - Couldn't create zip file (", "Disk quota exceeded", "2"},
      {EIO, 200000, "Failure - Couldn't create zip file (", "Input/output error", "3"},
      {ENODEV, 0, "Failure - Couldn't create zip file (", "No such device", "1"},
      {EROFS, 0, "Failure - Couldn't write zip file (", "Read-only file system", "1"},
      {EACCES, 0, "Failure - Couldn't write zip file (", "Permission denied", "1"},
      {EFBIG, 200000, "Failure - Couldn't write zip file (", "File too large", "1"},
  };
  WriteFile(s.Source("a.bin"), RandomBytes(600000, 3));
  WriteFile(s.Source("b.txt"), "b\n");
  std::set<std::string> statuses;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    SetTargetFactoryForTesting([&c](int64_t) { return std::make_unique<FailingFolderTarget>(c.error, c.limit); });
    s.InstallConfig("5");
    ProfileFile::Write(s.ConfigPath("5"), "LastRun", "FailureCount", std::to_string(std::stoi(c.failureCount) - 1));
    Run();
    const std::string status = s.LastResult("5");
    EXPECT_EQ(status.rfind(c.start, 0), 0u) << status;
    EXPECT_EQ(status.substr(status.size() - std::string(c.cause).size()), c.cause) << status;
    EXPECT_NE(status, "Failure - Unknown error");
    // A transient fault counts on; any other leaves the count where it was.
    const bool transient = std::string(c.start).find("create zip") != std::string::npos;
    EXPECT_EQ(FailureCount(), transient ? c.failureCount : std::to_string(std::stoi(c.failureCount) - 1));
    EXPECT_EQ(LastLogLine(s.LogText("5")), status);
    EXPECT_EQ(s.LogText("5").find("Added file: source/a.bin"), std::string::npos);
    EXPECT_TRUE(s.TargetFiles().empty());
    statuses.insert(status.substr(status.find("): ")));
  }
  EXPECT_EQ(statuses.size(), std::size(cases));
}

// A file that cannot be read gets a line with the system's reason, and the
// archive still holds the others.
TEST_F(FailureCauseTest, AnUnreadableFileIsLoggedWithItsCause) {
  WriteFile(s.Source("a fine.txt"), "fine\n");
  WriteFile(s.Source("locked.txt"), "locked\n");
  s.InstallConfig("5");
  const std::string locked = s.Source("locked.txt");
  // The file goes between the scan and its read, which fails for root too.
  CZipperImplementation::SetBlockReadHookForTesting([locked](const std::string& path) {
    if (path.find("a fine.txt") != std::string::npos) fs::remove(locked);
  });
  Run();
  CZipperImplementation::SetBlockReadHookForTesting(nullptr);
  const std::string status = s.LastResult("5");
  EXPECT_EQ(status, "Failure - Couldn't read file (" + locked + "): No such file or directory");
  const std::string log = s.LogText("5");
  EXPECT_NE(log.find("Added file: source/a fine.txt"), std::string::npos) << log;
  EXPECT_EQ(log.find("Added file: source/locked.txt"), std::string::npos) << log;
  EXPECT_NE(log.find(status), std::string::npos) << log;
  EXPECT_NE(log.find("Files archived: 1\nFiles failed: 1\n"), std::string::npos) << log;
  EXPECT_EQ(s.TargetFiles().size(), 1u);  // the archive of the other file is kept
}

}  // namespace
}  // namespace stowline
