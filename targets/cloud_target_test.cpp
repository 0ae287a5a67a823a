// Backups to and restores from a cloud folder, end to end through the engine
// and the service emulator on loopback. The emulator's own decryption (its
// oracle) confirms what arrived; the archive as staged locally is kept aside
// by the test's target so that both can be compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cloud/Base64Url.h"
#include "cloud/JsonDocument.h"
#include "cloud/MegaSupport.h"
#include "config/AppFolder.h"
#include "config/AppSettings.h"
#include "config/BackupConfiguration.h"
#include "config/ConfigFile.h"
#include "config/Scrambler.h"
#include "engine/CZipper.h"
#include "engine/CZipperImplementation.h"
#include "engine/ZipWriter.h"
#include "platform/ProfileFile.h"
#include "targets/CFileSystemWrapper.h"
#include "targets/CMegaFile.h"
#include "targets/CMegaWrapper.h"
#include "targets/CloudStaging.h"
#include "targets/TargetFactory.h"
#include "targets/TransferState.h"
#include "tests/TestSupport.h"
#include "tests/cloud_emulator/EmulatorProcess.h"
#include "engine/RetentionTestSupport.h"

namespace stowline {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::Quote;
using testing::RandomBytes;
using testing::RunCommand;
using testing::ScopedEnv;
using testing::ScratchDir;

// Escapes the text for JSON, since the test passwords hold quotes and spaces.
std::string JsonQuote(const std::string& text) { return "\"" + JsonEscape(text) + "\""; }

// Maps each path relative to root to its file bytes, or to "<dir>" for a folder. Comparing two
// trees therefore also checks empty folders and file contents.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string rel = fs::relative(it->path(), root).string();
    out[rel] = it->is_directory() ? std::string("<dir>") : testing::ReadFile(it->path().string());
  }
  return out;
}

// Returns the bare names sorted, so they compare directly with expected vectors. A folder that
// does not exist yields an empty list instead of an iterator error.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The run's final status text and its success flag, copied out of RunControl after the run.
struct RunOutcome {
  std::string result;
  bool succeeded = false;
};

// A cloud file as the emulator lists it: its name and the node handle that Oracle needs.
struct CloudFile {
  std::string name, handle;
};

// The test's cloud target: no waits between the client's own retries, and a
// copy of each staged archive taken before its first upload attempt.
class KeepingCloudTarget : public CMegaWrapper {
 public:
  // keepFolder receives the copies. The factory builds a new target for each run, so the per-run
  // state lives in the static hooks below.
  KeepingCloudTarget(const std::string& appFolder, std::string keepFolder)
      : CMegaWrapper(appFolder), keep_(std::move(keepFolder)) {
    // The client's own retry waits become no-ops. Waits of the engine are captured separately in
    // SetUp.
    Client().SetSleep([](std::chrono::milliseconds) {});
  }
  // Copies the staging file and records its mode before the base class starts the first upload
  // attempt, so the copy matches what was meant to be sent.
  bool BeginUpload(std::string& error) override {
    const std::string& remote = Transfer().remotePath;
    // Names the copy after the remote file. With no slash, rfind returns npos, npos + 1 wraps to
    // 0, and the whole path is used.
    std::string kept = keep_ + "/" + remote.substr(remote.rfind('/') + 1);
    struct stat st {};
    // lstat reports a link itself rather than what it points to, so the mode check also confirms a
    // regular file.
    lstat(Transfer().stagingPath.c_str(), &st);
    stagingModes().push_back(st.st_mode);
    // Overwriting lets a fixed archive name be kept again on the next run.
    fs::copy_file(Transfer().stagingPath, kept, fs::copy_options::overwrite_existing);
    return CMegaWrapper::BeginUpload(error);
  }
  // Returns the base class's answer unchanged. The hook only runs after a part has been sent.
  bool UploadPart(bool& healthy, int& percent, std::string& error) override {
    bool more = CMegaWrapper::UploadPart(healthy, percent, error);
    if (afterPart()) afterPart()();
    return more;
  }
  // Called after each part sent; tests use it to stop a run mid-upload.
  static std::function<void()>& afterPart() {
    // Static, because targets are created inside the engine where no test can reach the instance.
    // SetUp and TearDown reset it.
    static std::function<void()> hook;
    return hook;
  }
  // Collects one mode per upload begun in the current test; SetUp empties it.
  static std::vector<mode_t>& stagingModes() {
    static std::vector<mode_t> modes;
    return modes;
  }

 private:
  // Folder where staged archives are copied, one file per remote name.
  std::string keep_;
};

// Every fixture test gets a fresh emulator account and its own scratch config and temporary
// folders. Cloud targets go through KeepingCloudTarget and all other kinds go to a folder target.
class CloudTargetTest : public ::testing::Test {
 protected:
  // Starts one emulator for the whole suite. Its error text is stored instead of failing here, so
  // each test reports it through the assertion in SetUp.
  static void SetUpTestSuite() {
    emulator_ = new EmulatorProcess;
    startError_ = new std::string(emulator_->Start(1200));
  }
  // Stops sharing the emulator between suites; emulator_ is nulled so a later access would be
  // visibly wrong.
  static void TearDownTestSuite() {
    delete emulator_;
    delete startError_;
    emulator_ = nullptr;
  }

  // scratch_ is declared before xdg_ and tmpdir_, so it already exists when they point
  // XDG_CONFIG_HOME and TMPDIR into it. The settings and the staging files then stay inside the
  // test's scratch folder.
  CloudTargetTest()
      : xdg_("XDG_CONFIG_HOME", scratch_ / "config"), tmpdir_("TMPDIR", scratch_ / "tmp") {}

  // The order matters: the account must exist before the configuration names it, and the settings
  // must point at the emulator before any run.
  void SetUp() override {
    ASSERT_EQ(*startError_, "");
    // The counter together with the process id gives every test its own account, even when tests
    // run in parallel processes.
    static std::atomic<int> counter{0};
    email_ = "cloud" + std::to_string(getpid()) + "-" + std::to_string(++counter) + "@example.com";
    // The quotes and the space test JSON escaping, and the password's presence in the log is
    // checked later.
    password_ = "secret \"pass\" " + std::to_string(counter);
    std::string created =
        emulator_->Control("account", "{\"email\":" + JsonQuote(email_) +
                                          ",\"password\":" + JsonQuote(password_) + "}");
    // The emulator answers a created account with its user_handle; any other answer is printed.
    ASSERT_NE(created.find("user_handle"), std::string::npos) << created;
    fs::create_directories(scratch_ / "tmp");
    fs::create_directories(scratch_ / "kept");
    appFolder_ = ApplicationFolder(true);
    ASSERT_FALSE(appFolder_.empty());
    AppSettings settings(appFolder_);
    // The API address and CA file direct the cloud client to the loopback emulator and let it
    // trust its certificate.
    ASSERT_TRUE(settings.Set("Cloud", "ApiUrl", emulator_->api()));
    ASSERT_TRUE(settings.Set("Cloud", "SiteUrl", "https://site.example"));
    ASSERT_TRUE(settings.Set("Cloud", "AppKey", "TestKey1"));
    ASSERT_TRUE(settings.Set("Cloud", "CaFile", emulator_->ca_file()));
    // The configuration numbered "1" in the app folder; slctl is later called with the same
    // number.
    configuration_ = ConfigurationPath(appFolder_, "1");
    source_ = scratch_ / "source";
    testing::WriteFile(source_ + "/notes.txt", "first version of the notes\n");
    testing::WriteFile(source_ + "/Photos 2024/beach.raw", RandomBytes(300000, 1));
    // A file name with bytes outside ASCII, carried through the archive and back.
    testing::WriteFile(source_ +
                           "/Photos 2024/Gr\xC3\xBC\xC3\x9F"
                           "e.txt",
                       "hello\n");
    fs::create_directories(source_ + "/empty folder");
    std::string keep = scratch_ / "kept";
    std::string app = appFolder_;
    // The captures are string copies, not this, so the factory stays valid across runs within the
    // test.
    SetTargetFactoryForTesting([app, keep](int64_t kind) -> std::unique_ptr<CTargetWrapper> {
      if (kind == kTargetCloud) return std::make_unique<KeepingCloudTarget>(app, keep);
      return std::make_unique<CFileSystemWrapper>();
    });
    // Records each engine wait in milliseconds instead of sleeping. UploadFaults compares these
    // against its expected backoff.
    CZipperImplementation::SetSleepForTesting([this](int ms) { waits_.push_back(ms); });
    CMegaSupport::SetDefaultSleepForTesting([](std::chrono::milliseconds) {});
    // These statics outlive a test, so they are emptied here.
    KeepingCloudTarget::stagingModes().clear();
    KeepingCloudTarget::afterPart() = nullptr;
    // Clears the request log so that Commands() and DownloadRanges() only see this test's traffic.
    emulator_->Control("clear_log", "{}");
  }

  // Restores every global hook, so later tests, including the plain CloudStagingTest ones, run
  // with the defaults.
  void TearDown() override {
    SetTargetFactoryForTesting(nullptr);
    KeepingCloudTarget::afterPart() = nullptr;
    CZipperImplementation::SetSleepForTesting(nullptr);
    CMegaSupport::SetDefaultSleepForTesting(nullptr);
    // Undoes the small volume size that EachVolumeArrivesUnderItsVolumeName sets.
    ZipWriter::SetVolumeThresholdForTesting(0);
  }

  // Writes configuration 1 as a cloud target with the account's email. The default pattern gives
  // each run a name down to the second.
  void WriteConfiguration(bool incremental, const std::string& password,
                          const std::string& folder = "/Stowline/Laptop",
                          const std::string& pattern = "Backup \\YYYY\\MM\\DD\\hh\\mm\\ss") {
    BackupConfiguration c = BackupConfiguration::NewConfiguration(std::time(nullptr));
    c.number = 1;
    c.name = "Cloud backup";
    // Exactly one of full and incremental is set.
    c.full = incremental ? 0 : 1;
    c.incremental = incremental ? 1 : 0;
    c.pattern = pattern;
    c.targetKind = kTargetCloud;
    c.targetDirectory = folder;
    c.userName = email_;
    c.password = password;
    c.selection = {{source_, 3}};
    // Saved with the scrambler from the same settings that the engine reads, so the password can
    // be read back.
    ASSERT_TRUE(c.Save(configuration_, Scrambler::FromSettings(AppSettings(appFolder_))));
  }

  // One backup; `stopAt` sees each status text with its percent and may ask
  // for a stop.
  RunOutcome Backup(std::function<bool(const std::string&, int)> stopAt = nullptr) {
    // Binds to the member so that the afterPart hook can stop the same run the window callback
    // watches.
    std::atomic<bool>& stop = stop_;
    stop = false;
    std::mutex textMutex;
    RunControl control;
    control.stopEvent = &stop;
    control.textMutex = &textMutex;
    // Called with each progress percent; statusText is read at that moment. Once stopAt says yes,
    // the stop flag stays set.
    control.window = [&](int percent) {
      if (stopAt && stopAt(control.statusText, percent)) stop = true;
    };
    // Runs the backup to its end on this thread before the outcome is copied.
    CZipper(configuration_, &control).Backup();
    return {control.resultText, control.succeeded};
  }

  // The run's log for this configuration. The false selects the log that differs from the restore
  // log read in RestoreDate.
  std::string ReadLog() { return testing::ReadFile(LogPath(configuration_, false)); }

  // The files of a cloud folder ("Stowline/Laptop"), by the emulator's own
  // reading of the names; empty when the folder is missing.
  std::vector<CloudFile> CloudFiles(const std::string& folder, bool* exists = nullptr) {
    // Rebuilds the folder tree from the emulator's flat node list. Type 2 is taken as the root, 1
    // as a folder and 0 as a file.
    JsonDocument doc;
    std::vector<CloudFile> out;
    if (exists) *exists = false;
    if (!doc.Parse(emulator_->Control("folders", "{\"email\":" + JsonQuote(email_) + "}")))
      return out;
    const json_value* nodes = JsonMember(doc.root(), "nodes");
    struct Node {
      std::string parent, name;
      int64_t type;
    };
    std::map<std::string, Node> byHandle;
    std::string root;
    for (size_t i = 0; i < JsonLength(nodes); ++i) {
      const json_value* n = JsonElement(nodes, i);
      std::string h = JsonText(JsonMember(n, "h"));
      int64_t type = JsonInteger(JsonMember(n, "t"));
      byHandle[h] = {JsonText(JsonMember(n, "p")), JsonText(JsonMember(n, "name")), type};
      // If several nodes had type 2, the last one listed would be used as the root.
      if (type == 2) root = h;
    }
    std::string current = root;
    size_t start = 0;
    // Walks one name per slash, for example "Stowline" and then "Laptop". When two sibling folders
    // share a name, the one with the last handle in map order wins.
    while (start < folder.size()) {
      size_t slash = folder.find('/', start);
      std::string part =
          folder.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      start = slash == std::string::npos ? folder.size() : slash + 1;
      std::string next;
      for (const auto& [h, n] : byHandle)
        if (n.parent == current && n.type == 1 && n.name == part) next = h;
      // A missing part ends the walk with an empty list and leaves *exists false.
      if (next.empty()) return out;
      current = next;
    }
    if (exists) *exists = true;
    for (const auto& [h, n] : byHandle)
      if (n.parent == current && n.type == 0) out.push_back({n.name, h});
    // Sorted by name, so volume and date names come out in their own order.
    std::sort(out.begin(), out.end(),
              [](const CloudFile& a, const CloudFile& b) { return a.name < b.name; });
    return out;
  }

  struct Decrypted {
    std::string name, plaintext;
    bool macOk = false;
  };
  // Asks the emulator to decrypt the node with the account's key and to check its MAC. A parse
  // failure returns an empty result with macOk false.
  Decrypted Oracle(const std::string& handle) {
    JsonDocument doc;
    Decrypted d;
    if (!doc.Parse(emulator_->Control("oracle", "{\"email\":" + JsonQuote(email_) +
                                                    ",\"handle\":" + JsonQuote(handle) + "}")))
      return d;
    d.name = JsonText(JsonMember(doc.root(), "name"));
    const json_value* mac = JsonMember(doc.root(), "mac_ok");
    // Only a real JSON true counts; a missing member or another type counts as a bad MAC.
    d.macOk = mac && mac->type == json_boolean && mac->u.boolean;
    // Invalid base64 gives empty plaintext, which then fails the content comparison.
    d.plaintext = Base64UrlDecode(JsonText(JsonMember(doc.root(), "plaintext_b64"))).value_or("");
    return d;
  }

  // Returns -1 when the answer cannot be parsed, so that failure cannot pass for "none pending".
  int PendingUploads() {
    JsonDocument doc;
    if (!doc.Parse(emulator_->Control("uploads", "{}"))) return -1;
    return int(JsonInteger(JsonMember(doc.root(), "pending")));
  }

  // Command names of the API requests since the log was cleared.
  std::vector<std::string> Commands() {
    JsonDocument doc;
    std::vector<std::string> out;
    if (!doc.Parse(emulator_->Control("log", "{}"))) return out;
    const json_value* list = JsonMember(doc.root(), "requests");
    for (size_t i = 0; i < JsonLength(list); ++i) {
      const json_value* a = JsonMember(JsonElement(list, i), "a");
      // One request may carry several commands, so each request's "a" list is flattened in order.
      for (size_t j = 0; j < JsonLength(a); ++j) out.push_back(JsonText(JsonElement(a, j)));
    }
    return out;
  }

  // Byte ranges the emulator served since the last clear_log, as "from-to" text with both ends
  // inclusive.
  std::vector<std::string> DownloadRanges() {
    JsonDocument doc;
    std::vector<std::string> out;
    if (!doc.Parse(emulator_->Control("download_log", "{}"))) return out;
    const json_value* list = JsonMember(doc.root(), "ranges");
    for (size_t i = 0; i < JsonLength(list); ++i) out.push_back(JsonText(JsonElement(list, i)));
    return out;
  }

  // Each cloud file decrypts with a valid MAC, under its own name, to the
  // bytes staged for it.
  void ExpectSameAsStaged(const std::vector<CloudFile>& files) {
    // Matches each cloud file to the staged copy kept under the same name, so a rename, a
    // truncation or a bad encryption each fails separately.
    for (const CloudFile& f : files) {
      SCOPED_TRACE(f.name);
      Decrypted d = Oracle(f.handle);
      EXPECT_TRUE(d.macOk);
      EXPECT_EQ(d.name, f.name);
      std::string kept = scratch_ / ("kept/" + f.name);
      ASSERT_TRUE(fs::exists(kept));
      EXPECT_TRUE(d.plaintext == testing::ReadFile(kept)) << "content differs";
    }
  }

  // Puts the date and target folder into the saved configuration before listing, because CZipper
  // reads the configuration file and not this object.
  void RestoreDate(int64_t date, const std::string& into) {
    const Scrambler scrambler = Scrambler::FromSettings(AppSettings(appFolder_));
    BackupConfiguration c =
        BackupConfiguration::Load(configuration_, scrambler, BackupConfiguration::EngineDefaults());
    c.restoreTarget = into;
    c.restorePoint = std::to_string(date);
    fs::create_directories(into);
    ASSERT_TRUE(c.Save(configuration_, scrambler));
    FileMap files;
    // The listed files become the selection for the restore.
    CZipper(configuration_).ListBackupContents(files);
    ASSERT_FALSE(files.empty());
    RunControl control;
    CZipper(configuration_, &control).Restore(files);
    EXPECT_EQ(control.resultText, "Success") << testing::ReadFile(LogPath(configuration_, true));
  }

  // Reads the saved count fresh from the file each time, since every run rewrites the
  // configuration.
  int FailureCount() {
    return BackupConfiguration::Load(configuration_,
                                     Scrambler::FromSettings(AppSettings(appFolder_)),
                                     BackupConfiguration::EngineDefaults())
        .failureCount;
  }

  // The dates of the stored backups, in seconds, taken from the keys of backupDates.
  std::vector<int64_t> BackupDates() {
    BackupConfiguration c =
        BackupConfiguration::Load(configuration_, Scrambler::FromSettings(AppSettings(appFolder_)),
                                  BackupConfiguration::EngineDefaults());
    std::vector<int64_t> dates;
    for (const auto& d : c.backupDates) dates.push_back(d.first);
    return dates;
  }

  // Shared by all tests of the suite and set up once in SetUpTestSuite.
  static EmulatorProcess* emulator_;
  static std::string* startError_;
  // Must stay declared before xdg_ and tmpdir_, which are built from its path.
  ScratchDir scratch_{"stowline-cloud-run"};
  ScopedEnv xdg_;
  ScopedEnv tmpdir_;
  std::string email_, password_, appFolder_, configuration_, source_;
  // Engine waits, in milliseconds, recorded by the sleep hook.
  std::vector<int> waits_;
  // Shared by the window callback and the afterPart hook.
  std::atomic<bool> stop_{false};
};

EmulatorProcess* CloudTargetTest::emulator_ = nullptr;
std::string* CloudTargetTest::startError_ = nullptr;

TEST_F(CloudTargetTest, FullBackupArrivesWholeInANewFolder) {
  bool exists = true;
  // The folder must not exist beforehand, so the run itself has to create it.
  CloudFiles("Stowline/Laptop", &exists);
  ASSERT_FALSE(exists);
  WriteConfiguration(false, password_);
  RunOutcome run = Backup();
  ASSERT_TRUE(run.succeeded) << run.result << "\n" << ReadLog();
  EXPECT_EQ(run.result, "Success");

  std::vector<CloudFile> files = CloudFiles("Stowline/Laptop", &exists);
  EXPECT_TRUE(exists);
  ASSERT_EQ(files.size(), 1u);
  // rfind with position 0 only matches at the start: the name begins "Backup ".
  EXPECT_EQ(files[0].name.rfind("Backup ", 0), 0u);
  EXPECT_EQ(FilesIn(scratch_ / "kept"), std::vector<std::string>{files[0].name});
  ExpectSameAsStaged(files);

  // The archive itself is sound and holds the tree.
  std::string kept = scratch_ / ("kept/" + files[0].name);
  // unzip -t checks the CRC of every entry of the staged copy.
  CommandResult test = RunCommand("unzip -t " + Quote(kept));
  EXPECT_EQ(test.exitCode, 0) << test.output;
  std::string out = scratch_ / "unzipped";
  CommandResult extract = RunCommand(
      "/usr/bin/python3 -c " +
      Quote("import sys, zipfile\nzipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\n") + " " +
      Quote(kept) + " " + Quote(out));
  ASSERT_EQ(extract.exitCode, 0) << extract.output;
  // The archive holds the selected folder under its own name, "source".
  EXPECT_EQ(Tree(out + "/source"), Tree(source_));

  // Staged privately, and nothing staged is left.
  ASSERT_EQ(KeepingCloudTarget::stagingModes().size(), 1u);
  // Only the permission bits are compared: owner read and write, nothing for others.
  EXPECT_EQ(KeepingCloudTarget::stagingModes()[0] & 07777, 0600u);
  EXPECT_TRUE(S_ISREG(KeepingCloudTarget::stagingModes()[0]));
  // The staging file was removed after the upload.
  EXPECT_TRUE(FilesIn(scratch_ / "tmp").empty());
  EXPECT_EQ(PendingUploads(), 0);
}

TEST_F(CloudTargetTest, EveryMissingFolderOfThePathIsCreated) {
  WriteConfiguration(false, password_, "/Backups/Home/Laptop");
  RunOutcome run = Backup();
  ASSERT_TRUE(run.succeeded) << run.result << "\n" << ReadLog();
  std::vector<CloudFile> files = CloudFiles("Backups/Home/Laptop");
  ASSERT_EQ(files.size(), 1u);
  ExpectSameAsStaged(files);
  // The middle folder of the path holds no files; only the last one gets the archive.
  EXPECT_TRUE(CloudFiles("Backups/Home").empty());
}

TEST_F(CloudTargetTest, EachVolumeArrivesUnderItsVolumeName) {
  // 64 KiB volumes together with a 2.5 MB random file force at least three volumes.
  ZipWriter::SetVolumeThresholdForTesting(64 * 1024);
  testing::WriteFile(source_ + "/Photos 2024/film.raw", RandomBytes(2500000, 2));
  WriteConfiguration(false, password_);
  RunOutcome run = Backup();
  ASSERT_TRUE(run.succeeded) << run.result << "\n" << ReadLog();

  std::vector<CloudFile> files = CloudFiles("Stowline/Laptop");
  ASSERT_GE(files.size(), 3u);
  // Sorted by name, ".z01" comes before ".zip" because '0' sorts before 'i', so the last file is
  // the .zip. Cutting its 4 characters leaves the base name.
  std::string base = files.back().name.substr(0, files.back().name.size() - 4);
  std::vector<std::string> names, expected;
  for (size_t i = 1; i < files.size(); ++i) {
    char suffix[8];
    // For i = 1 this gives ".z01"; the .zip closes the set as its last volume.
    std::snprintf(suffix, sizeof suffix, ".z%02zu", i);
    expected.push_back(base + suffix);
  }
  expected.push_back(base + ".zip");
  for (const CloudFile& f : files) names.push_back(f.name);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(FilesIn(scratch_ / "kept"), expected);
  ExpectSameAsStaged(files);
  EXPECT_TRUE(FilesIn(scratch_ / "tmp").empty());

  // The volumes join into the whole tree.
  std::string kept = scratch_ / "kept";
  // zip -s 0 joins the split set into one ordinary archive, which then has to test clean.
  CommandResult join = RunCommand("cd " + Quote(kept) + " && zip -q -s 0 " + Quote(base + ".zip") +
                                  " --out joined.zip");
  ASSERT_EQ(join.exitCode, 0) << join.output;
  CommandResult test = RunCommand("unzip -t " + Quote(kept + "/joined.zip"));
  EXPECT_EQ(test.exitCode, 0) << test.output;

  // And the engine reads them back from the cloud.
  std::vector<int64_t> dates = BackupDates();
  ASSERT_EQ(dates.size(), 1u);
  RestoreDate(dates[0], scratch_ / "restored");
  EXPECT_EQ(Tree(scratch_ / "restored/source"), Tree(source_));
}

TEST_F(CloudTargetTest, IncrementalRunsReadTheCatalogueAndRestoreEachDate) {
  WriteConfiguration(true, password_);
  ASSERT_TRUE(Backup().succeeded) << ReadLog();
  auto firstTree = Tree(source_);
  ASSERT_EQ(CloudFiles("Stowline/Laptop").size(), 1u);

  // A later second gives the next archive its own name.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  testing::WriteFile(source_ + "/notes.txt", "second version of the notes\n");
  // Moves the changed file's time a minute ahead, so it is after the first run beyond doubt.
  testing::SetModificationTime(source_ + "/notes.txt", std::time(nullptr) + 60);
  testing::WriteFile(source_ + "/Photos 2024/new.txt", "new\n");
  emulator_->Control("clear_log", "{}");
  RunOutcome second = Backup();
  ASSERT_TRUE(second.succeeded) << second.result << "\n" << ReadLog();
  auto secondTree = Tree(source_);

  // The catalogue came through ranged window downloads; one new upload.
  std::vector<std::string> ranges = DownloadRanges();
  ASSERT_FALSE(ranges.empty());
  // Each window starts on a 16-byte boundary and is no longer than kWindowSize.
  for (const std::string& r : ranges) {
    SCOPED_TRACE(r);
    size_t dash = r.find('-');
    ASSERT_NE(dash, std::string::npos);
    uint64_t from = std::stoull(r.substr(0, dash)), to = std::stoull(r.substr(dash + 1));
    EXPECT_EQ(from % 16, 0u);
    EXPECT_LE(to - from + 1, CMegaFile::kWindowSize);
  }
  std::vector<std::string> commands = Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "p"), 1) << "one completed upload";
  std::vector<CloudFile> files = CloudFiles("Stowline/Laptop");
  ASSERT_EQ(files.size(), 2u);
  // Names with a date sort in time order, so files[1] is the newer archive.
  ExpectSameAsStaged({files[1]});

  std::vector<int64_t> dates = BackupDates();
  ASSERT_EQ(dates.size(), 2u);
  std::sort(dates.begin(), dates.end());
  // Each date must restore to the tree as it was right after that run.
  const std::map<std::string, std::string>* trees[] = {&firstTree, &secondTree};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE("date " + std::to_string(i));
    std::string into = scratch_ / ("restored" + std::to_string(i));
    RestoreDate(dates[i], into);
    EXPECT_EQ(Tree(into + "/source"), *trees[i]);
  }

  // Nothing changed since: nothing is uploaded, nothing is left staged.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  emulator_->Control("clear_log", "{}");
  RunOutcome third = Backup();
  EXPECT_EQ(third.result, "Success - No new files or folders to backup") << ReadLog();
  commands = Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "u"), 0) << "no upload begun";
  EXPECT_EQ(CloudFiles("Stowline/Laptop").size(), 2u);
  EXPECT_TRUE(FilesIn(scratch_ / "tmp").empty());
}

TEST_F(CloudTargetTest, SessionIsSavedAndReusedWithoutALogin) {
  WriteConfiguration(false, password_);
  ASSERT_TRUE(Backup().succeeded) << ReadLog();
  // The session id is stored in the configuration's Settings section.
  EXPECT_TRUE(ProfileFile::Read(configuration_, "Settings", "sid").has_value());
  std::vector<std::string> first = Commands();
  // The first run logs in with one "us" request and the second reuses the saved session, as the
  // test name says.
  EXPECT_EQ(std::count(first.begin(), first.end(), "us"), 1);

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  emulator_->Control("clear_log", "{}");
  RunOutcome again = Backup();
  ASSERT_TRUE(again.succeeded) << again.result << "\n" << ReadLog();
  std::vector<std::string> second = Commands();
  EXPECT_EQ(std::count(second.begin(), second.end(), "us"), 0);
  EXPECT_EQ(CloudFiles("Stowline/Laptop").size(), 2u);
  // The log never shows the password.
  EXPECT_EQ(ReadLog().find(password_), std::string::npos);
}

// As in a folder, a full backup under a fixed name replaces the earlier one,
// and a restore gets the newer files.
TEST_F(CloudTargetTest, SameNameReplacesTheEarlierArchive) {
  // The fixed pattern "Backup" gives the archive name "Backup.zip" on each run.
  WriteConfiguration(false, password_, "/Stowline/Laptop", "Backup");
  ASSERT_TRUE(Backup().succeeded) << ReadLog();
  testing::WriteFile(source_ + "/notes.txt", "second version of the notes\n");
  RunOutcome again = Backup();
  ASSERT_TRUE(again.succeeded) << again.result << "\n" << ReadLog();
  std::vector<CloudFile> files = CloudFiles("Stowline/Laptop");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "Backup.zip");
  ExpectSameAsStaged(files);
  std::vector<int64_t> dates = BackupDates();
  ASSERT_FALSE(dates.empty());
  // The newest date must hold the second version of the notes.
  RestoreDate(*std::max_element(dates.begin(), dates.end()), scratch_ / "restored");
  EXPECT_EQ(Tree(scratch_ / "restored/source"), Tree(source_));
}

TEST_F(CloudTargetTest, WrongPasswordIsARefusedLogin) {
  WriteConfiguration(false, "not the password");
  RunOutcome run = Backup();
  EXPECT_FALSE(run.succeeded);
  EXPECT_EQ(run.result, "Failure - Login refused (-9): Wrong user name or password") << run.result;
  // A refused login is not a transient failure, so the failure count stays 0.
  EXPECT_FALSE(ConfigFile::IsTransientFailure(run.result));
  EXPECT_EQ(FailureCount(), 0) << "a refused login is not retried";
  // The wrong password must not reach the log either.
  EXPECT_EQ(ReadLog().find("not the password"), std::string::npos);
  EXPECT_TRUE(FilesIn(scratch_ / "tmp").empty());
}

// Each fault of the upload is retried within the run; one that outlasts the
// attempts ends the run with the transient text, the code and its meaning,
// and the next run, once the fault is gone, stores the archive.
TEST_F(CloudTargetTest, UploadFaults) {
  // Each case applies one emulator fault, then runs a backup into its own folder, so an archive
  // from an earlier case cannot satisfy this one.
  struct Case {
    const char* what;
    const char* fault;  // control command
    std::string arguments;
    bool succeeds;
    std::vector<int> waits;
    std::string status;  // a failed run's status begins so
  } cases[] = {
      {"chunks refused twice, then accepted", "fail_chunks", "{\"count\":2,\"code\":-4}", true,
       {1024, 2048}, ""},
      {"chunks refused on every attempt", "fail_chunks", "{\"count\":6,\"code\":-4}", false,
       {1024, 2048, 4096, 8192, 16384, 32768},
       "Failure - Couldn't upload file part (-4): The cloud service limits the rate of requests"},
      {"the service says try again", "fail_chunks", "{\"count\":36,\"code\":-3}", false,
       {1024, 2048, 4096, 8192, 16384, 32768},
       "Failure - Couldn't upload file part (-3): The cloud service is busy; try again later"},
      {"HTTP 500 on every chunk", "http_chunks", "{\"count\":36,\"status\":500}", false,
       {1024, 2048, 4096, 8192, 16384, 32768},
       "Failure - Couldn't upload file part (12152): The server's answer was not valid (The server answered HTTP 500"},
      {"connection dropped mid-chunk", "drop_chunks", "{\"count\":36}", false,
       {1024, 2048, 4096, 8192, 16384, 32768}, "Failure - Couldn't upload file part ("},
  };
  // Numbers the folders Faults1, Faults2 and so on.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    waits_.clear();
    std::string folder = "/Stowline/Faults" + std::to_string(++n);
    WriteConfiguration(false, password_, folder);
    emulator_->Control(c.fault, c.arguments);
    RunOutcome run = Backup();
    EXPECT_EQ(run.succeeded, c.succeeds) << run.result << "\n" << ReadLog();
    // A run that gives up has waited six times, doubling from 1024 ms to 32768 ms.
    if (!c.succeeds) EXPECT_EQ(waits_, c.waits);
    std::vector<CloudFile> files = CloudFiles(folder.substr(1));
    if (c.succeeds) {
      EXPECT_EQ(run.result, "Success");
      ASSERT_EQ(files.size(), 1u);
      ExpectSameAsStaged(files);
    } else {
      // Only the start of the status is fixed, since the server's own text may follow.
      EXPECT_EQ(run.result.rfind(c.status, 0), 0u) << run.result;
      EXPECT_NE(run.result, "Failure - Unknown error");
      EXPECT_TRUE(ConfigFile::IsTransientFailure(run.result));
      EXPECT_EQ(FailureCount(), 1) << "counted as a transient failure";
      EXPECT_TRUE(files.empty());
      const std::string log = ReadLog();
      // The log still records the lost archive and that no files were archived.
      EXPECT_NE(log.find("Failure - Archive lost ("), std::string::npos) << log;
      EXPECT_NE(log.find("Files archived: 0\n"), std::string::npos) << log;
      // The fault is gone: the next run stores the archive.
      emulator_->Control("drop_chunks", "{\"count\":0}");
      emulator_->Control("http_chunks", "{\"count\":0}");
      RunOutcome next = Backup();
      EXPECT_EQ(next.result, "Success") << ReadLog();
      EXPECT_EQ(CloudFiles(folder.substr(1)).size(), 1u);
      EXPECT_EQ(FailureCount(), 0);
    }
    EXPECT_EQ(PendingUploads(), 0);
    EXPECT_TRUE(FilesIn(scratch_ / "tmp").empty());
  }
}

// A stop while archiving and a stop during the upload both leave nothing
// staged and nothing half uploaded.
TEST_F(CloudTargetTest, StoppedRunLeavesNothingBehind) {
  // A larger file gives the run more to archive and more to upload.
  testing::WriteFile(source_ + "/big.bin", RandomBytes(3000000, 5));
  struct Case {
    const char* what;
    const char* statusPrefix;
    bool afterFirstPart;
    const char* folder;
  } cases[] = {{"while archiving", "Scanning folders", false, "Stowline/Scanned"},
               {"after the first part", "", true, "Stowline/Uploading"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteConfiguration(false, password_, std::string("/") + c.folder);
    std::string prefix = c.statusPrefix;
    bool asked = false;
    if (c.afterFirstPart) {
      // Sets the stop flag directly, and asked makes the window callback say stop as well.
      KeepingCloudTarget::afterPart() = [&] {
        asked = true;
        stop_ = true;
      };
    }
    RunOutcome run = Backup([&](const std::string& text, int) {
      // With an empty prefix every text would match, so the prefix applies only to the archiving
      // case.
      if (!c.afterFirstPart && text.rfind(prefix, 0) == 0) asked = true;
      return asked;
    });
    // Cleared at once, so the hook cannot reach the next case's run.
    KeepingCloudTarget::afterPart() = nullptr;
    EXPECT_TRUE(asked);
    EXPECT_FALSE(run.succeeded) << run.result;
    EXPECT_TRUE(FilesIn(scratch_ / "tmp").empty());
    // The folder the stopped run was given holds no file.
    EXPECT_TRUE(CloudFiles(c.folder).empty());
    EXPECT_EQ(PendingUploads(), 0);
  }
}

// Reads of a 1 MiB file through the target's I/O table, against the bytes
// uploaded: each case seeks, then reads.
TEST_F(CloudTargetTest, WindowedReadsReturnTheRightBytes) {
  const std::string data = RandomBytes(1 << 20, 9);
  testing::WriteFile(scratch_ / "one.bin", data);
  // Uses the target directly, without the engine: connect, upload one file, then read it back
  // through the I/O table.
  CMegaWrapper target(appFolder_);
  std::string path = "/Stowline/Reads", host, error;
  ASSERT_TRUE(target.PreparePath(path, host, error));
  // PreparePath adds the trailing slash, so file names can be appended.
  EXPECT_EQ(path, "/Stowline/Reads/");
  ASSERT_TRUE(target.Connect(host, path, email_, password_, error)) << error;
  CMegaSupport& client = target.Client();
  ASSERT_EQ(client.OpenFileForUpload(scratch_ / "one.bin", path + "one.bin"), 0);
  int percent = 0, code;
  // UploadChunk returns kMoreChunks until the last part; the loop body is empty on purpose.
  while ((code = client.UploadChunk(percent)) == CMegaSupport::kMoreChunks) {
  }
  ASSERT_EQ(code, 0);
  ASSERT_EQ(client.CompleteUpload(false), 0);

  ZipFileFunctions io;
  target.GetFileFunctions(io);
  struct Case {
    int64_t offset;
    int origin;
    size_t length;
    int64_t windowStart;  // of the first window downloaded
  } cases[] = {
      {524288 + 2, 0, 1000, 524288},       // two bytes skipped in a new window
      {524288 - 10, 0, 100, 524288 - 16},  // across the end of a window
      {17, 0, 3, 16},
      {0, 0, 1 << 20, 0},
      {-5, 2, 5, (1 << 20) - 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "/" + std::to_string(c.origin));
    emulator_->Control("clear_log", "{}");
    // kZipOpenRead | kZipOpenExisting has (mode & 3) == 1, so the stream is opened for reading.
    void* stream = io.Open(io.Opaque, (path + "one.bin").c_str(), kZipOpenRead | kZipOpenExisting);
    ASSERT_NE(stream, nullptr);
    // Seek may replace the stream handle through its reference parameter, so the later calls use
    // the updated one.
    ASSERT_EQ(io.Seek(io.Opaque, stream, c.offset, c.origin), 0);
    uint64_t at = io.Tell(io.Opaque, stream);
    std::string got(c.length, '\0');
    size_t n = 0;
    // Read may return less than asked, for example at the end of a window, so reads repeat until
    // the length is met or a 0 comes back.
    while (n < c.length) {
      size_t k = io.Read(io.Opaque, stream, got.data() + n, c.length - n);
      if (k == 0) break;
      n += k;
    }
    EXPECT_EQ(n, c.length);
    // Compares against the position Tell reports, which for the end-origin case is 1048571.
    EXPECT_TRUE(got == data.substr(at, c.length));
    EXPECT_EQ(io.Tell(io.Opaque, stream), at + c.length);
    std::vector<std::string> ranges = DownloadRanges();
    ASSERT_FALSE(ranges.empty());
    // Only the first range downloaded after the seek is checked against the expected window.
    EXPECT_EQ(ranges[0],
              std::to_string(c.windowStart) + "-" +
                  std::to_string(std::min<int64_t>(c.windowStart + 524288, 1 << 20) - 1));
    EXPECT_EQ(io.Close(io.Opaque, stream), 0);
  }
  // A file that is not there cannot be opened.
  EXPECT_EQ(io.Open(io.Opaque, (path + "missing.zip").c_str(), kZipOpenRead), nullptr);
  // The failed open leaves a failure text beginning "Failure - ".
  EXPECT_EQ(LastTransferError.rfind("Failure - ", 0), 0u);
  target.Disconnect();
}

// Writing through the I/O table stages the archive; a second archive opened
// for writing replaces the first, renaming only moves the remote path, and
// discarding removes the staging file.
TEST_F(CloudTargetTest, WritingStagesTheArchiveLocally) {
  CMegaWrapper target(appFolder_);
  ZipFileFunctions io;
  // GetFileFunctions returns the same opaque pointer that it stores in the table.
  void* opaque = target.GetFileFunctions(io);
  EXPECT_EQ(opaque, io.Opaque);
  void* first = io.Open(io.Opaque, "/Stowline/Laptop/A.zip", kZipOpenCreateForWrite);
  ASSERT_NE(first, nullptr);
  const std::string firstStaging = target.Transfer().stagingPath;
  // Staging goes to TMPDIR, which the fixture points at scratch/tmp.
  EXPECT_EQ(fs::path(firstStaging).parent_path().string(), scratch_ / "tmp");
  EXPECT_TRUE(CloudStaging::IsStagingName(fs::path(firstStaging).filename().string()));
  // Writes stay local: the bytes land in the staging file and nothing is sent yet.
  EXPECT_EQ(io.Write(io.Opaque, first, "abc", 3), 3u);
  EXPECT_EQ(io.Tell(io.Opaque, first), 3u);
  EXPECT_EQ(io.TestError(io.Opaque, first), 0);
  EXPECT_EQ(io.Close(io.Opaque, first), 0);
  // Close records the staged size.
  EXPECT_EQ(target.Transfer().size, 3u);
  EXPECT_EQ(testing::ReadFile(firstStaging), "abc");

  void* second = io.Open(io.Opaque, "/Stowline/Laptop/B.zip", kZipOpenCreateForWrite);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(io.Tell(io.Opaque, second), 0u);
  // The first staging file is gone (its name may be taken again).
  EXPECT_EQ(FilesIn(scratch_ / "tmp"),
            std::vector<std::string>{fs::path(target.Transfer().stagingPath).filename().string()});
  EXPECT_EQ(testing::ReadFile(target.Transfer().stagingPath), "");
  EXPECT_EQ(target.Transfer().remotePath, "/Stowline/Laptop/B.zip");
  EXPECT_EQ(io.Close(io.Opaque, second), 0);
  // Renaming only changes the remote path of the pending transfer.
  EXPECT_TRUE(target.RenameFile("/Stowline/Laptop/B.zip", "/Stowline/Laptop/B.z01"));
  EXPECT_EQ(target.Transfer().remotePath, "/Stowline/Laptop/B.z01");
  target.DiscardLocalCopy();
  EXPECT_TRUE(FilesIn(scratch_ / "tmp").empty());
  // Discarding clears the remote path as well as the staging file.
  EXPECT_EQ(target.Transfer().remotePath, "");
}

TEST(CloudStagingTest, TemporaryFolderComesFromTmpdirWhenUsable) {
  ScratchDir dir("stowline-staging");
  struct Case {
    std::string tmpdir, folder;
  } cases[] = {
      {dir.Path(), dir.Path()},
      {dir.Path() + "/", dir.Path()},
      {dir.Path() + "/missing", "/tmp"},
      {"relative/folder", "/tmp"},
      {"", "/tmp"},
  };
  for (const Case& c : cases) {
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    EXPECT_EQ(CloudStaging::Folder(), c.folder) << c.tmpdir;
  }
}

// Staging files: exclusive, private, and the clean-up never touches what is
// not a regular file of ours with our name.
TEST(CloudStagingTest, CleanUpRemovesOnlyOldStagingFilesOfOurs) {
  ScratchDir dir("stowline-staging");
  const std::string d = dir.Path();
  const time_t now = std::time(nullptr);
  // A minute past the maximum age, so clock steps cannot make the file look young.
  const time_t old = now - CloudStaging::kMaxAgeSeconds - 60;
  testing::WriteFile(d + "/stowline0001.zip", "old");
  testing::SetModificationTime(d + "/stowline0001.zip", old);
  testing::WriteFile(d + "/stowline0002.zip", "young");
  testing::WriteFile(d + "/stowline-mine.zip", "other name");
  testing::SetModificationTime(d + "/stowline-mine.zip", old);
  testing::WriteFile(d + "/precious.txt", "somebody's file");
  testing::SetModificationTime(d + "/precious.txt", old);
  // A link and a folder that carry staging names must survive the clean-up, and the link's target
  // must stay untouched.
  fs::create_symlink(d + "/precious.txt", d + "/stowline0003.zip");
  fs::create_directory(d + "/stowline0004.zip");
  testing::SetModificationTime(d + "/stowline0004.zip", old);

  // Only stowline0001.zip is removed: it is old, a regular file and has our name pattern.
  // "stowline-mine.zip" does not have the pattern.
  CloudStaging::RemoveOld(d, now);
  EXPECT_EQ(FilesIn(d),
            (std::vector<std::string>{"precious.txt", "stowline-mine.zip", "stowline0002.zip",
                                      "stowline0003.zip", "stowline0004.zip"}));
  EXPECT_EQ(testing::ReadFile(d + "/precious.txt"), "somebody's file");

  // The link's name is skipped, not followed: the new file is the first free
  // name, private, and the link's target is untouched.
  std::string path;
  int fd = CloudStaging::Create(d, path);
  ASSERT_GE(fd, 0);
  // The first free name is 0001 again, since the clean-up just removed it.
  EXPECT_EQ(path, d + "/stowline0001.zip");
  struct stat st {};
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  close(fd);
  std::string second;
  fd = CloudStaging::Create(d, second);
  ASSERT_GE(fd, 0);
  // 0002 is a young file, 0003 the link and 0004 the folder, so the next free name is 0005.
  EXPECT_EQ(second, d + "/stowline0005.zip");
  close(fd);
  EXPECT_EQ(testing::ReadFile(d + "/precious.txt"), "somebody's file");

  // Removing through a link is refused.
  EXPECT_FALSE(CloudStaging::Remove(d + "/stowline0003.zip"));
  EXPECT_TRUE(fs::exists(d + "/precious.txt"));
  EXPECT_TRUE(CloudStaging::Remove(path));
  EXPECT_FALSE(fs::exists(path));
}

TEST(CloudStagingTest, AHundredYoungStagingFilesLeaveNoName) {
  ScratchDir dir("stowline-staging");
  for (int n = 1; n <= CloudStaging::kMaxFiles; ++n) {
    char name[32];
    // Staging names are numbered in four hex digits, from 1 up to kMaxFiles.
    std::snprintf(name, sizeof name, "/stowline%04x.zip", n);
    testing::WriteFile(dir.Path() + name, "");
  }
  // Starts with a non-empty value, to show that a failed Create empties it.
  std::string path = "unchanged";
  EXPECT_EQ(CloudStaging::Create(dir.Path(), path), -1);
  EXPECT_EQ(path, "");
  // Once they are old, they make room again.
  testing::SetModificationTime(dir.Path() + "/stowline0042.zip",
                               std::time(nullptr) - CloudStaging::kMaxAgeSeconds - 1);
  int fd = CloudStaging::Create(dir.Path(), path);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(path, dir.Path() + "/stowline0042.zip");
}

TEST(CloudStagingTest, NamesOfOurs) {
  struct Case {
    const char* name;
    bool ours;
  } cases[] = {{"stowline0001.zip", true},   {"stowline0064.zip", true},
               {"stowline0065.zip", false},  {"stowline0000.zip", false},
               {"stowline00A1.zip", false},  {"stowline001.zip", false},
               {"stowline0001.zipx", false}, {"xstowline001.zip", false}};
  for (const Case& c : cases) EXPECT_EQ(CloudStaging::IsStagingName(c.name), c.ours) << c.name;
}

// The command-line tool with a cloud configuration, as with a folder one.
TEST_F(CloudTargetTest, SlCtlBacksUpListsAndRestoresFromTheCloud) {
  // slctl runs as its own process with the real targets and inherits XDG_CONFIG_HOME and TMPDIR,
  // so it finds the same settings and the same staging folder.
  SetTargetFactoryForTesting(nullptr);
  WriteConfiguration(false, password_);
  const std::string slctl = Quote(STOWLINE_BINARY_DIR "/cli/slctl");
  CommandResult backup = RunCommand(slctl + " backup 1 < /dev/null");
  ASSERT_EQ(backup.exitCode, 0) << backup.output;
  EXPECT_NE(backup.output.find("Overall status: Success"), std::string::npos) << backup.output;
  ASSERT_EQ(CloudFiles("Stowline/Laptop").size(), 1u);

  CommandResult dates = RunCommand(slctl + " dates 1 < /dev/null");
  ASSERT_EQ(dates.exitCode, 0) << dates.output;
  // The first word of each dates line is the date in seconds, which contents and restore take.
  const std::string seconds = dates.output.substr(0, dates.output.find(' '));
  ASSERT_FALSE(seconds.empty());

  CommandResult contents = RunCommand(slctl + " contents 1 " + seconds + " < /dev/null");
  ASSERT_EQ(contents.exitCode, 0) << contents.output;
  EXPECT_NE(contents.output.find("source/Photos 2024/beach.raw"), std::string::npos)
      << contents.output;

  std::string into = scratch_ / "restored";
  CommandResult restore =
      RunCommand(slctl + " restore 1 " + seconds + " " + Quote(into) + " < /dev/null");
  ASSERT_EQ(restore.exitCode, 0) << restore.output;
  EXPECT_EQ(Tree(into + "/source"), Tree(source_));
  EXPECT_TRUE(FilesIn(scratch_ / "tmp").empty());
}

// A year of runs every fifth day (the folder test runs daily), a new set
// every thirty days and three sets kept:
// the cloud folder holds the newest three sets, and the kept dates restore
// from the cloud.
TEST_F(CloudTargetTest, AYearOfRunsKeepsTheNewestThreeSetsInTheCloud) {
  const std::string pattern = "Backup \\YYYY\\MM\\DD\\hh\\mm\\ss";
  WriteConfiguration(true, password_, "/Stowline/Laptop", pattern);
  testing::SetRetention(configuration_, 30, 3, 0);
  int64_t now = 0;
  testing::ScopedClock clock(&now);
  // The runs go from day 0 to day 364, every fifth day. Sets start at days 0, 30, …, 360, so the
  // newest three begin at 300, 330 and 360.
  auto trees = testing::RunDays(configuration_, source_, &now, 0, 364, 30, 5);

  std::vector<std::string> names;
  for (const CloudFile& f : CloudFiles("Stowline/Laptop")) names.push_back(f.name);
  // The kept runs are days 300, 305, …, 360: (360 − 300) / 5 + 1 = 13 archives, which matches the
  // count of dates.
  EXPECT_EQ(names, testing::ArchiveNames(pattern, 300, 360, 5));
  std::vector<int64_t> dates = BackupDates();
  ASSERT_FALSE(dates.empty());
  EXPECT_EQ(*std::min_element(dates.begin(), dates.end()), testing::DayTime(300));
  EXPECT_EQ(dates.size(), 13u);
  // Restores the first day of two sets, a day in the middle of a set, and the last run.
  for (int day : {300, 325, 330, 360}) {
    SCOPED_TRACE("day " + std::to_string(day));
    const std::string into = scratch_ / ("day" + std::to_string(day));
    ASSERT_EQ(testing::RestoreAt(configuration_, testing::DayTime(day), into), "Success");
    EXPECT_EQ(testing::RegularFiles(into + "/source"), trees[testing::DayTime(day)]);
  }
}

}  // namespace
}  // namespace stowline
