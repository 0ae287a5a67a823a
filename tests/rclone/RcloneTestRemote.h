// Test support: an rclone remote backed by a real server on loopback, and
// the rclone configuration file that names it. Kinds:
//   kLocal  - rclone's local backend, a folder of the scratch space;
//   kSftp   - OpenSSH's sshd with its own configuration, a generated host
//             key and a key-only login (needs root for sshd's privilege
//             separation; the tests run as root);
//   kS3     - s3rver, an S3-compatible server from npm (scripts/install-deps
//             puts it under build/npm);
//   kWebdav - lighttpd with mod_webdav.
// Every server runs under `timeout`, so it ends by itself even when a test
// dies; Kill() ends it and the sessions it spawned at once, as a crash would,
// and Start() brings it back on the same port.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestSupport.h"

extern char** environ;

namespace stowline {

class RcloneTestRemote {
 public:
  enum class Kind { kLocal, kSftp, kS3, kWebdav };

  static const char* Name(Kind kind) {
    switch (kind) {
      case Kind::kLocal: return "local";
      case Kind::kSftp: return "sftp";
      case Kind::kS3: return "s3";
      case Kind::kWebdav: return "webdav";
    }
    return "?";
  }

  static std::string S3ServerPath() {
    return std::string(STOWLINE_SOURCE_DIR) + "/build/npm/node_modules/.bin/s3rver";
  }

  // Why this kind cannot run here, or "" when it can.
  static std::string Unavailable(Kind kind) {
    namespace fs = std::filesystem;
    if (!fs::exists("/usr/bin/rclone")) return "rclone is not installed";
    switch (kind) {
      case Kind::kLocal: return {};
      case Kind::kSftp:
        if (!fs::exists("/usr/sbin/sshd")) return "sshd is not installed";
        if (::geteuid() != 0) return "sshd needs root";
        return {};
      case Kind::kS3:
        if (!fs::exists(S3ServerPath())) return "s3rver is not installed (scripts/install-deps)";
        return {};
      case Kind::kWebdav:
        if (!fs::exists("/usr/sbin/lighttpd") || !fs::exists("/usr/lib/lighttpd/mod_webdav.so"))
          return "lighttpd with mod_webdav is not installed";
        return {};
    }
    return "unknown kind";
  }

  explicit RcloneTestRemote(Kind kind) : kind_(kind) {
    ::setenv("RCLONE_CONFIG", ConfigPath().c_str(), 1);
    // The machines' CA bundle setting makes rclone's S3 client refuse a
    // plain-HTTP endpoint.
    ::unsetenv("AWS_CA_BUNDLE");
  }
  RcloneTestRemote(const RcloneTestRemote&) = delete;
  RcloneTestRemote& operator=(const RcloneTestRemote&) = delete;
  ~RcloneTestRemote() {
    Kill();
    ::unsetenv("RCLONE_CONFIG");
  }

  // Starts the server (the first time: its keys, folders and the rclone
  // configuration too) and waits until it answers. "" or what went wrong.
  std::string Start() {
    namespace fs = std::filesystem;
    if (port_ == 0) {
      port_ = FreePort();
      fs::create_directories(scratch_ / "data");
      std::string why = Prepare();
      if (!why.empty()) return why;
    }
    switch (kind_) {
      case Kind::kLocal: return {};
      case Kind::kSftp:
        fs::create_directories("/run/sshd");
        return Launch({"/usr/sbin/sshd", "-D", "-e", "-f", scratch_ / "sshd_config"});
      case Kind::kS3:
        return Launch({"/usr/bin/node", S3ServerPath(), "-d", scratch_ / "data", "-a", "127.0.0.1",
                       "-p", std::to_string(port_), "-s", "--configure-bucket", "backups"});
      case Kind::kWebdav:
        return Launch({"/usr/sbin/lighttpd", "-D", "-f", scratch_ / "lighttpd.conf"});
    }
    return "unknown kind";
  }

  // Ends the server and everything it started, at once.
  void Kill() {
    if (pid_ <= 0) return;
    std::vector<pid_t> tree = Descendants(pid_);
    tree.push_back(pid_);
    for (pid_t p : tree) ::kill(p, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // The rclone path of the backup folder, with characters that a shell or
  // a careless parser would stumble over.
  std::string Location() const {
    const std::string folder = "Sich\xC3\xA9rung 'n; \"1\"";
    switch (kind_) {
      case Kind::kLocal: return "rlocal:" + (scratch_ / "data") + "/" + folder;
      case Kind::kSftp: return "rsftp:" + (scratch_ / "data") + "/" + folder;
      case Kind::kS3: return "rs3:backups/" + folder;
      case Kind::kWebdav: return "rdav:" + folder;
    }
    return {};
  }

  std::string ConfigPath() const { return scratch_ / "rclone.conf"; }
  const std::string& Scratch() const { return scratch_.Path(); }
  Kind kind() const { return kind_; }

  // Runs rclone (from the test, through a shell) and returns what it printed.
  testing::CommandResult Rclone(const std::string& arguments) const {
    return testing::RunCommand("env -u AWS_CA_BUNDLE RCLONE_CONFIG=" + testing::Quote(ConfigPath()) +
                               " /usr/bin/rclone --ask-password=false " + arguments + " </dev/null");
  }

  // The names in the backup folder.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    testing::CommandResult r = Rclone("lsf --files-only -- " + testing::Quote(Location()));
    size_t start = 0;
    while (start < r.output.size()) {
      size_t end = r.output.find('\n', start);
      if (end == std::string::npos) end = r.output.size();
      if (end > start && r.exitCode == 0) names.insert(r.output.substr(start, end - start));
      start = end + 1;
    }
    return names;
  }

 private:
  static int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port = ntohs(address.sin_port);
    ::close(fd);
    return port;
  }

  static bool Answers(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
  }

  static std::vector<pid_t> Descendants(pid_t root) {
    std::vector<pid_t> found;
    std::vector<pid_t> parents = {root};
    while (!parents.empty()) {
      pid_t parent = parents.back();
      parents.pop_back();
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        int ppid = 0;
        char state = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
        if (ppid == parent) {
          pid_t child = static_cast<pid_t>(std::stoi(name));
          found.push_back(child);
          parents.push_back(child);
        }
      }
    }
    return found;
  }

  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }

  std::string Prepare() {
    const std::string data = scratch_ / "data";
    const std::string port = std::to_string(port_);
    std::string config;
    switch (kind_) {
      case Kind::kLocal:
        config = "[rlocal]\ntype = local\n";
        break;
      case Kind::kSftp: {
        const std::string keygen = "/usr/bin/ssh-keygen -q -N '' -t ed25519 -f ";
        if (testing::RunCommand(keygen + testing::Quote(scratch_ / "host_key")).exitCode != 0 ||
            testing::RunCommand(keygen + testing::Quote(scratch_ / "client_key")).exitCode != 0)
          return "ssh-keygen failed";
        std::filesystem::copy_file(scratch_ / "client_key.pub", scratch_ / "authorized_keys");
        Write(scratch_ / "known_hosts",
              "[127.0.0.1]:" + port + " " + testing::ReadFile(scratch_ / "host_key.pub"));
        Write(scratch_ / "sshd_config",
              "Port " + port + "\nListenAddress 127.0.0.1\nHostKey " + (scratch_ / "host_key") +
                  "\nPidFile none\nAuthorizedKeysFile " + (scratch_ / "authorized_keys") +
                  "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                  "PubkeyAuthentication yes\nPermitRootLogin prohibit-password\nStrictModes no\n"
                  "UsePAM no\nSubsystem sftp internal-sftp\nLogLevel ERROR\n");
        config = "[rsftp]\ntype = sftp\nhost = 127.0.0.1\nport = " + port + "\nuser = root\n" +
                 "key_file = " + (scratch_ / "client_key") + "\nknown_hosts_file = " +
                 (scratch_ / "known_hosts") + "\nshell_type = none\ndisable_hashcheck = true\n";
        break;
      }
      case Kind::kS3:
        config = "[rs3]\ntype = s3\nprovider = Other\naccess_key_id = S3RVER\n"
                 "secret_access_key = S3RVER\nendpoint = http://127.0.0.1:" + port +
                 "\nforce_path_style = true\n";
        break;
      case Kind::kWebdav:
        std::filesystem::create_directories(scratch_ / "uploads");
        Write(scratch_ / "lighttpd.conf",
              "server.modules = (\"mod_webdav\")\nserver.document-root = \"" + data +
                  "\"\nserver.port = " + port + "\nserver.bind = \"127.0.0.1\"\n"
                  "server.upload-dirs = (\"" + (scratch_ / "uploads") + "\")\n"
                  "server.errorlog = \"" + (scratch_ / "lighttpd.log") + "\"\n"
                  "webdav.activate = \"enable\"\nwebdav.is-readonly = \"disable\"\n");
        config = "[rdav]\ntype = webdav\nurl = http://127.0.0.1:" + port + "/\nvendor = other\n";
        break;
    }
    Write(ConfigPath(), config);
    return {};
  }

  // Starts `argv` under `timeout` (the server's lifetime bound) and waits
  // until its port answers.
  std::string Launch(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"/usr/bin/timeout", "-s", "KILL", "600"});
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const std::string log = scratch_ / "server.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int rc = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      pid_ = -1;
      return "cannot start " + argv[4];
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Answers(port_)) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return argv[4] + " ended: " + testing::ReadFile(log);
      }
      if (std::chrono::steady_clock::now() > deadline) return argv[4] + " does not answer";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }

  Kind kind_;
  testing::ScratchDir scratch_{"stowline-rclone"};
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace stowline
