/*
 * Tests CFTPWrapper against an FtpTestServer running on loopback: listings through FindFirst,
 * FindNext and FindClose, streamed uploads and seeking reads through the ZipFileFunctions table,
 * rename and delete, the passive setting, a server restart, and failures to connect. The fixture
 * always calls PreparePath, then Connect, then GetFileFunctions; the table it fills sends each
 * call back to target_ through io_.Opaque. Results are checked three ways: by the files in the
 * server's folder, by the commands the server recorded, and by the shared LastTransferError and
 * TransferPosition values, which tests clear or preset before an operation so they can tell what
 * that operation wrote.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "config/AppSettings.h"
#include "targets/CFTPWrapper.h"
#include "targets/FtpTestServer.h"
#include "tests/TestSupport.h"
#include "targets/TransferState.h"

namespace stowline {
namespace {

using stowline::testing::RandomBytes;

// A loopback port with nobody listening on it.
int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Value-initialisation leaves sin_port at zero, so bind lets the kernel choose a free port, and
  // getsockname then reads that port back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // The port arrives in network byte order; once the socket is closed below, nothing listens on
  // it.
  int port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

// Counts occurrences of `what` in `text`, overlapping ones included, because each search restarts
// one character after the last match: Count("aaa", "aa") is 2.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Each test gets a fresh server_, target_ and io_; nothing is shared between tests.
class FtpTargetTest : public ::testing::Test {
 protected:
  // Runs after every test, including those that never connected and those that already called
  // Disconnect themselves.
  void TearDown() override { target_.Disconnect(); }

  // Starts the server and connects to "<host>/<folder>" as a run would.
  void StartAndConnect() { StartAndConnect(FtpTestServer::Options(), "backups"); }
  void StartAndConnect(const FtpTestServer::Options& options,
                       const std::string& folder = "backups") {
    // The file is written before Start so that the folder exists on the server; it also appears in
    // listings, which is why ".keep" is among the expected files.
    server_.WriteFile(folder + "/.keep", "");
    // An ASSERT in this helper only returns from the helper, so the calling test goes on after a
    // failed start.
    ASSERT_TRUE(server_.Start(options));
    std::string error;
    path_ = "ftp://" + server_.Host() + "/" + folder;
    // Rewrites path_ in place into the server-side folder and fills host_; later names are
    // appended straight to path_.
    ASSERT_TRUE(target_.PreparePath(path_, host_, error));
    ASSERT_TRUE(target_.Connect(host_, path_, FtpTestServer::kUser, FtpTestServer::kPassword,
                                error))
        << LastTransferError;
    // A successful connect must leave no error text behind.
    EXPECT_EQ(LastTransferError, "");
    // From here on, io_'s callbacks act on this session.
    target_.GetFileFunctions(io_);
  }

  // Streams `data` into one upload in uneven pieces, as the ZIP writer does.
  int Upload(const std::string& name, const std::string& data) {
    // Returns -2 when Open fails, otherwise whatever Close returns, where 0 means the upload
    // succeeded.
    void* stream = io_.Open(io_.Opaque, (path_ + name).c_str(), kZipOpenCreateForWrite);
    if (stream == nullptr) return -2;
    size_t done = 0, piece = 1;
    while (done < data.size()) {
      size_t n = std::min(piece, data.size() - done);
      // A short write stops the loop, and Close then reports the failure.
      if (io_.Write(io_.Opaque, stream, data.data() + done, n) != n) break;
      done += n;
      // The stream position must equal the number of bytes written so far, after every piece.
      EXPECT_EQ(io_.Tell(io_.Opaque, stream), done);
      // Piece sizes grow 1, 10, 37, 118, 361 and so on, so writes start well below and end well
      // above any buffer size.
      piece = piece * 3 + 7;
      // After 265717 the next size would be 797158, so it wraps to 8192 and the growth repeats
      // from there.
      if (piece > 300000) piece = 8192;
    }
    return io_.Close(io_.Opaque, stream);
  }

  // Makes a single Read call and trims the result to what that call returned, so a short read
  // shows up as a shorter string.
  std::string ReadBytes(void* stream, size_t size) {
    std::string out(size, '\0');
    size_t n = io_.Read(io_.Opaque, stream, out.data(), size);
    out.resize(n);
    return out;
  }

  FtpTestServer server_;
  // The constructor argument is the application folder the passive test passes in for its
  // settings; it is empty here.
  CFTPWrapper target_{""};
  std::string path_, host_;
  ZipFileFunctions io_;
};

// Runs the same listing twice, first with MLSD and then with a server that offers only LIST, and
// expects identical results.
TEST_F(FtpTargetTest, ListingGivesFilesOnlyWithSizes) {
  for (bool noMlsd : {false, true}) {
    SCOPED_TRACE(noMlsd ? "LIST" : "MLSD");
    FtpTestServer::Options options;
    options.noMlsd = noMlsd;
    // Names with spaces, digits and a colon make sure name parsing does not mistake part of a name
    // for a date or size field.
    server_.WriteFile("backups/Archive 2024-01-02 10 00 00.zip", std::string(1234, 'a'));
    server_.WriteFile("backups/empty.zip", "");
    server_.WriteFile("backups/sub folder/inner.zip", "x");
    server_.WriteFile("backups/Jan 02 12:34.zip", "12345");
    StartAndConnect(options);
    bool found = false;
    std::string error;
    ASSERT_TRUE(target_.FindFirst(found, path_, error)) << error;
    ASSERT_TRUE(found);
    std::map<std::string, uint64_t> files;
    std::vector<std::string> others;
    bool more = true;
    // FindNext reports one entry per call and clears `more` at the last one.
    while (more) {
      bool isFile = false;
      std::string name;
      uint64_t size = 0;
      target_.FindNext(more, isFile, name, size);
      // The map keys by name, so an entry that is reported twice cannot change the expected count.
      if (isFile) files[name] = size;
      else others.push_back(name);
    }
    target_.FindClose();
    std::map<std::string, uint64_t> expected = {{"Archive 2024-01-02 10 00 00.zip", 1234},
                                                {"empty.zip", 0},
                                                {"Jan 02 12:34.zip", 5},
                                                {".keep", 0}};
    // An exact map match means no directory, "." or ".." entry may be reported as a file.
    EXPECT_EQ(files, expected);
    EXPECT_NE(std::find(others.begin(), others.end(), "sub folder"), others.end());
    // Disconnecting and stopping here lets the next pass start a server with other options.
    target_.Disconnect();
    server_.Stop();
  }
}

// An empty folder and a folder that does not exist both count as listings with nothing in them,
// not as errors.
TEST_F(FtpTargetTest, EmptyAndMissingFoldersListNothing) {
  StartAndConnect(FtpTestServer::Options(), "empty");
  // Removing the .keep that StartAndConnect wrote is what leaves the folder empty.
  std::filesystem::remove(server_.home() + "/empty/.keep");
  bool found = true;
  std::string error;
  EXPECT_TRUE(target_.FindFirst(found, path_, error));
  EXPECT_FALSE(found);
  found = true;
  // A missing folder still returns true, and error stays empty.
  EXPECT_TRUE(target_.FindFirst(found, "/no such folder/", error));
  EXPECT_FALSE(found);
  EXPECT_EQ(error, "");
}

// Without a session FindFirst returns false and clears found, but leaves error as it was.
TEST_F(FtpTargetTest, ListingWithoutSessionFailsQuietly) {
  bool found = true;
  std::string error = "untouched";
  EXPECT_FALSE(target_.FindFirst(found, "/", error));
  EXPECT_FALSE(found);
  EXPECT_EQ(error, "untouched");
}

// 3 MiB plus 17 bytes, so the data does not fall on any block boundary.
TEST_F(FtpTargetTest, WriteThenReadBackWithSeeks) {
  StartAndConnect();
  const std::string data = RandomBytes(3 * 1024 * 1024 + 17, 7);
  // Clearing the log first means only the upload's commands get counted.
  server_.ClearCommands();
  ASSERT_EQ(Upload("Archive.zip", data), 0) << LastTransferError;
  ASSERT_EQ(server_.ReadFile("backups/Archive.zip"), data);
  // One binary upload, whatever the number of writes.
  std::string commands = server_.Commands();
  EXPECT_NE(commands.find("TYPE I\n"), std::string::npos) << commands;
  // The many Write calls of Upload have to go out as exactly one STOR.
  EXPECT_EQ(Count(commands, "STOR "), 1) << commands;
  EXPECT_NE(commands.find("STOR /backups/Archive.zip\n"), std::string::npos) << commands;
  // Cleared again so that the checks below see only the commands of the reads.
  server_.ClearCommands();

  void* stream = io_.Open(io_.Opaque, (path_ + "Archive.zip").c_str(), kZipOpenRead);
  ASSERT_NE(stream, nullptr) << LastTransferError;
  EXPECT_EQ(io_.Tell(io_.Opaque, stream), 0u);
  EXPECT_EQ(ReadBytes(stream, 1000), data.substr(0, 1000));
  EXPECT_EQ(io_.Tell(io_.Opaque, stream), 1000u);

  // The ZIP reader's moves: to the end, back from there, then about.
  struct Move {
    // Each move gives the seek arguments, the position expected after the seek, and how many bytes
    // to read there.
    int64_t offset;
    int origin;
    uint64_t position;
    size_t read;
  } moves[] = {
      {0, kZipSeekEnd, data.size(), 10},
      {-22, kZipSeekEnd, data.size() - 22, 22},
      {1234567, kZipSeekSet, 1234567, 70000},
      {-5000, kZipSeekCur, 1234567 + 70000 - 5000, 4096},
      {100, kZipSeekCur, 1234567 + 70000 - 5000 + 4096 + 100, 1},
      {0, kZipSeekSet, 0, 65536},
      {static_cast<int64_t>(data.size()) - 3, kZipSeekSet, data.size() - 3, 3},
  };
  // The fourth move lands at 1234567 + 70000 − 5000 = 1299567; after its 4096-byte read, the fifth
  // skips 100 more to reach 1303763.
  for (const Move& m : moves) {
    SCOPED_TRACE(::testing::Message() << m.offset << "/" << m.origin);
    ASSERT_EQ(io_.Seek(io_.Opaque, stream, m.offset, m.origin), 0);
    ASSERT_EQ(io_.Tell(io_.Opaque, stream), m.position);
    // The shared TransferPosition has to follow every seek as well as Tell.
    EXPECT_EQ(TransferPosition, m.position);
    std::string got = ReadBytes(stream, m.read);
    EXPECT_EQ(got, data.substr(m.position, m.read));
    EXPECT_EQ(io_.Tell(io_.Opaque, stream), m.position + got.size());
  }
  // Reading over the end gives what is there, then nothing; no error.
  ASSERT_EQ(io_.Seek(io_.Opaque, stream, -5, kZipSeekEnd), 0);
  // Only 5 bytes remain, so a read of 100 returns those 5; the next read returns nothing.
  EXPECT_EQ(ReadBytes(stream, 100), data.substr(data.size() - 5));
  EXPECT_EQ(ReadBytes(stream, 100), "");
  EXPECT_EQ(io_.TestError(io_.Opaque, stream), 0);
  // An absolute seek to a negative offset is refused with -1.
  EXPECT_EQ(io_.Seek(io_.Opaque, stream, -1, kZipSeekSet), -1);
  EXPECT_EQ(io_.Close(io_.Opaque, stream), 0);

  // Each read after a move is one retrieval from that offset; moves alone
  // (to the end, and back) cost none.
  commands = server_.Commands();
  // Reads after a move reach the server as REST with the new offset, followed by a retrieval.
  EXPECT_NE(commands.find("REST 1234567\n"), std::string::npos) << commands;
  EXPECT_NE(commands.find("REST " + std::to_string(data.size() - 22) + "\n"), std::string::npos);
  // Pins how many retrievals this sequence of reads may open; any change in when a retrieval is
  // reused shows up here.
  EXPECT_EQ(Count(commands, "RETR /backups/Archive.zip\n"), 8) << commands;
}

// A server that refuses REST must make reads from a nonzero offset fail, never return bytes from
// the start.
TEST_F(FtpTargetTest, ReadFromAnOffsetFailsWhenTheServerRefusesRest) {
  FtpTestServer::Options options;
  options.noRest = true;
  StartAndConnect(options);
  const std::string data = RandomBytes(100000, 5);
  server_.WriteFile("backups/Archive.zip", data);
  void* stream = io_.Open(io_.Opaque, (path_ + "Archive.zip").c_str(), kZipOpenRead);
  ASSERT_NE(stream, nullptr) << LastTransferError;
  // The seek itself succeeds; the refusal only shows up when the read asks the server for the
  // offset.
  ASSERT_EQ(io_.Seek(io_.Opaque, stream, 5000, kZipSeekSet), 0);
  // Never the bytes of another offset: the read fails and says why.
  EXPECT_EQ(ReadBytes(stream, 100), "");
  EXPECT_NE(io_.TestError(io_.Opaque, stream), 0);
  EXPECT_EQ(LastTransferError.rfind("Failure - ", 0), 0u);
  // From the start no REST is needed.
  ASSERT_EQ(io_.Seek(io_.Opaque, stream, 0, kZipSeekSet), 0);
  // After the failed read, a read from offset 0 works and TestError reads 0 again, so the earlier
  // failure does not stick.
  EXPECT_EQ(ReadBytes(stream, 100), data.substr(0, 100));
  EXPECT_EQ(io_.TestError(io_.Opaque, stream), 0);
  EXPECT_EQ(io_.Close(io_.Opaque, stream), 0);
}

TEST_F(FtpTargetTest, EmptyUploadAndWholeFileRead) {
  StartAndConnect();
  // With no data, Upload makes no Write call at all, yet the file must still exist afterwards and
  // be empty.
  ASSERT_EQ(Upload("empty.zip", ""), 0) << LastTransferError;
  EXPECT_TRUE(server_.Exists("backups/empty.zip"));
  EXPECT_EQ(server_.ReadFile("backups/empty.zip"), "");
  void* stream = io_.Open(io_.Opaque, (path_ + "empty.zip").c_str(), kZipOpenRead);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadBytes(stream, 10), "");
  EXPECT_EQ(io_.Close(io_.Opaque, stream), 0);

  const std::string data = RandomBytes(200000, 3);
  server_.WriteFile("backups/whole.zip", data);
  stream = io_.Open(io_.Opaque, (path_ + "whole.zip").c_str(), kZipOpenRead);
  ASSERT_NE(stream, nullptr);
  // Asking for more bytes than the file holds returns the whole 200000 bytes from a single Read
  // call.
  EXPECT_EQ(ReadBytes(stream, data.size() + 10), data);
  EXPECT_EQ(io_.Close(io_.Opaque, stream), 0);
}

// Both the opening failures below return nullptr and leave a "Failure - " text in
// LastTransferError.
TEST_F(FtpTargetTest, OpeningAMissingFileFails) {
  StartAndConnect();
  EXPECT_EQ(io_.Open(io_.Opaque, (path_ + "missing.zip").c_str(), kZipOpenRead), nullptr);
  EXPECT_EQ(LastTransferError.rfind("Failure - ", 0), 0u) << LastTransferError;
  // Storing into a folder that is not there fails at Open.
  EXPECT_EQ(io_.Open(io_.Opaque, "/no such folder/a.zip", kZipOpenCreateForWrite), nullptr);
  // An upload into a missing folder has to fail at Open, before any data is sent.
  EXPECT_EQ(LastTransferError.rfind("Failure - ", 0), 0u) << LastTransferError;
}

// Each case stores the setting in the application folder, then connects a new target that reads
// it; the server accepts only active or only passive transfers.
TEST_F(FtpTargetTest, TransfersFollowThePassiveSetting) {
  std::string appFolder = server_.root() + "/app/";
  std::filesystem::create_directories(appFolder);
  // The server takes only one kind of transfer; the setting picks the kind.
  struct Case {
    // works is whether a three-byte upload through Open, Write and Close succeeds.
    bool passiveSetting;
    bool serverPassiveOnly;
    bool works;
  } cases[] = {
      {false, false, true},
      {false, true, false},  // active by default
      {true, true, true},
      {true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.passiveSetting << c.serverPassiveOnly);
    // "0" means active, which the second case shows is also the behaviour without the setting.
    ASSERT_TRUE(AppSettings(appFolder).Set("FTP", "Passive", c.passiveSetting ? "1" : "0"));
    FtpTestServer::Options options;
    // Exactly one mode is refused in each case, so only the matching setting can succeed.
    options.noActive = c.serverPassiveOnly;
    options.noPassive = !c.serverPassiveOnly;
    ASSERT_TRUE(server_.Start(options));
    // Built on appFolder so that it reads the setting just stored.
    CFTPWrapper target(appFolder);
    std::string path = server_.Host(), host, error;
    // The path is only the host, so the upload goes to "/mode.zip" at the server's root.
    target.PreparePath(path, host, error);
    ASSERT_TRUE(target.Connect(host, path, FtpTestServer::kUser, FtpTestServer::kPassword, error));
    ZipFileFunctions io;
    target.GetFileFunctions(io);
    void* stream = io.Open(io.Opaque, "/mode.zip", kZipOpenCreateForWrite);
    // Short-circuiting: Write runs only after a successful Open, and Close only after a write of
    // all three bytes.
    bool worked = stream != nullptr && io.Write(io.Opaque, stream, "abc", 3) == 3 &&
                  io.Close(io.Opaque, stream) == 0;
    if (!worked && stream != nullptr) stream = nullptr;
    EXPECT_EQ(worked, c.works) << LastTransferError;
    target.Disconnect();
    server_.Stop();
  }
}

TEST_F(FtpTargetTest, RenameAndDelete) {
  StartAndConnect();
  server_.WriteFile("backups/Archive.zip", "volume one");
  // RenameFile reports success through its return value.
  EXPECT_TRUE(target_.RenameFile(path_ + "Archive.zip", path_ + "Archive.z01"));
  EXPECT_FALSE(server_.Exists("backups/Archive.zip"));
  EXPECT_EQ(server_.ReadFile("backups/Archive.z01"), "volume one");
  // Renaming a file that does not exist returns false.
  EXPECT_FALSE(target_.RenameFile(path_ + "missing.zip", path_ + "other.zip"));

  // DeleteFile returns nothing, so its result is read from LastTransferError, which is cleared
  // first.
  LastTransferError.clear();
  target_.DeleteFile(path_ + "Archive.z01");
  EXPECT_FALSE(server_.Exists("backups/Archive.z01"));
  EXPECT_EQ(LastTransferError, "");
  // The file is already gone, so this second delete must leave a "Failure - " text.
  target_.DeleteFile(path_ + "Archive.z01");
  EXPECT_EQ(LastTransferError.rfind("Failure - ", 0), 0u);
  // Any name gets kAttributeNormal, even one that does not exist.
  EXPECT_EQ(target_.GetAttributes(path_ + "anything"), kAttributeNormal);
}

// Restarting the server on the same port breaks the session's connection, yet the next DeleteFile
// still works without a new Connect.
TEST_F(FtpTargetTest, SessionOutlivesAServerRestart) {
  StartAndConnect();
  server_.WriteFile("backups/partial.zip", "partial");
  server_.Stop();
  FtpTestServer::Options options;
  // Reusing the old port keeps the host that the session already knows valid.
  options.port = server_.port();
  ASSERT_TRUE(server_.Start(options));
  LastTransferError.clear();
  target_.DeleteFile(path_ + "partial.zip");
  EXPECT_EQ(LastTransferError, "");
  EXPECT_FALSE(server_.Exists("backups/partial.zip"));
}

// A CR LF in a name must never reach the server as a second command.
TEST_F(FtpTargetTest, NamesCannotCarryCommands) {
  StartAndConnect();
  server_.WriteFile("backups/keep.zip", "keep");
  // If passed on unchanged, this name would end one command and start a DELE of keep.zip.
  const std::string evil = path_ + "x.zip\r\nDELE " + path_ + "keep.zip";
  EXPECT_FALSE(target_.RenameFile(evil, path_ + "y.zip"));
  EXPECT_FALSE(target_.RenameFile(path_ + "keep.zip", evil));
  target_.DeleteFile(evil);
  EXPECT_EQ(io_.Open(io_.Opaque, evil.c_str(), kZipOpenCreateForWrite), nullptr);
  EXPECT_EQ(io_.Open(io_.Opaque, evil.c_str(), kZipOpenRead), nullptr);
  bool found = false;
  std::string error;
  // A listing path holding CR LF is refused.
  EXPECT_FALSE(target_.FindFirst(found, path_ + "\r\nDELE keep.zip/", error));
  EXPECT_EQ(server_.ReadFile("backups/keep.zip"), "keep");
  // No ClearCommands ran in this test, so the whole session's command log is checked for DELE.
  EXPECT_EQ(server_.Commands().find("DELE"), std::string::npos) << server_.Commands();
}

// Each case must fail Connect with a status that starts as expected, never contains the password,
// sets LastErrorNumber, and leaves a table whose Open fails.
TEST_F(FtpTargetTest, ConnectFailuresCarryTheReason) {
  ASSERT_TRUE(server_.Start());
  struct Case {
    std::string host, user, password;
    // The number that LastErrorNumber must return; it also appears in parentheses in the status.
    int number;
    std::string status;  // the run's status begins so
  } cases[] = {
      {server_.Host(), FtpTestServer::kUser, "wrong", 12014,
       "Failure - Login refused (12014): Wrong user name or password ("},
      {server_.Host(), "nobody", FtpTestServer::kPassword, 12014, "Failure - Login refused (12014): "},
      {"127.0.0.1:" + std::to_string(ClosedPort()), FtpTestServer::kUser,
       FtpTestServer::kPassword, 12029,
       "Failure - Couldn't establish connection (12029): The connection was refused ("},
      {"user@127.0.0.1", FtpTestServer::kUser, FtpTestServer::kPassword, 12004,
       "Failure - Couldn't use the FTP server (12004): The FTP server's address is not valid"},
      {server_.Host(), FtpTestServer::kUser, "x\r\nDELE /a", 12014,
       "Failure - Login refused (12014): The user name or the password holds a control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + " " + c.user);
    CFTPWrapper target("");
    std::string error;
    // Presetting a stale text proves that a failed Connect overwrites LastTransferError.
    LastTransferError = "stale";
    EXPECT_FALSE(target.Connect(c.host, "/", c.user, c.password, error));
    EXPECT_EQ(error.rfind(c.status, 0), 0u) << error;
    // Neither the returned error nor LastTransferError may contain the password.
    EXPECT_EQ(error.find(c.password), std::string::npos);
    EXPECT_EQ(LastTransferError.rfind("Failure - ", 0), 0u) << LastTransferError;
    EXPECT_GT(LastTransferError.size(), 10u);
    EXPECT_EQ(LastTransferError.find(c.password), std::string::npos);
    // LastErrorNumber is static and is read without any instance.
    EXPECT_EQ(CFTPWrapper::LastErrorNumber(), c.number) << LastTransferError;
    ZipFileFunctions io;
    target.GetFileFunctions(io);
    // The table from a failed connect must refuse to open anything.
    EXPECT_EQ(io.Open(io.Opaque, "/a.zip", kZipOpenCreateForWrite), nullptr);
  }
}

// The server is killed after 1 MiB has been written, so the upload is already in progress.
TEST_F(FtpTargetTest, ServerStoppedMidUploadFailsTheUpload) {
  StartAndConnect();
  const std::string block = RandomBytes(64 * 1024, 11);
  void* stream = io_.Open(io_.Opaque, (path_ + "Archive.zip").c_str(), kZipOpenCreateForWrite);
  ASSERT_NE(stream, nullptr);
  // Sixteen blocks of 64 KiB each.
  for (int i = 0; i < 16; ++i) ASSERT_EQ(io_.Write(io_.Opaque, stream, block.data(), block.size()), block.size());
  server_.Kill();
  bool writeFailed = false;
  // Writes can keep succeeding into buffers for a while after the kill, so up to 64 more attempts
  // are made; a failed Write returns 0.
  for (int i = 0; i < 64 && !writeFailed; ++i) {
    writeFailed = io_.Write(io_.Opaque, stream, block.data(), block.size()) == 0;
  }
  // TestError is checked only when a write actually failed, but Close must fail either way.
  if (writeFailed) EXPECT_NE(io_.TestError(io_.Opaque, stream), 0);
  EXPECT_NE(io_.Close(io_.Opaque, stream), 0);
  EXPECT_EQ(LastTransferError.rfind("Failure - ", 0), 0u) << LastTransferError;

  // Removing the partial file cannot work while the server is away, and says so.
  LastTransferError.clear();
  // With the server gone, deleting the partial file fails too and sets a failure text.
  target_.DeleteFile(path_ + "Archive.zip");
  EXPECT_EQ(LastTransferError.rfind("Failure - ", 0), 0u);
}

}  // namespace
}  // namespace stowline
