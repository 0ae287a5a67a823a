/*
 * Starts rclone with posix_spawn and carries its data both ways. Start looks up the program on
 * PATH and makes a socket pair for standard output, plus one for standard input when the caller
 * feeds data. It puts standard error in a memory file, then spawns with the common flags placed
 * after the subcommand. The owner then Writes and calls CloseInput, Reads until 0 and calls Wait,
 * and only then reads ErrorLine from the memory file. pid_ is -1 once the child is reaped, and
 * status_ keeps the status for later Wait calls.
 */
#include "targets/RcloneProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// The child is given this process's environment as it stands.
extern char** environ;

namespace stowline {

namespace {

// How long a stopped command may take to end before it is killed.
constexpr int kStopGraceMs = 2000;

// Owns the start attributes of one posix_spawn call.
class SpawnPlan {
 public:
  // Whether each init succeeded is recorded, so the destructor destroys only what was set up and
  // Prepare refuses to go on when either failed.
  SpawnPlan() {
    actionsOk_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    attrOk_ = ::posix_spawnattr_init(&attr_) == 0;
  }
  ~SpawnPlan() {
    if (actionsOk_) ::posix_spawn_file_actions_destroy(&actions_);
    if (attrOk_) ::posix_spawnattr_destroy(&attr_);
  }
  SpawnPlan(const SpawnPlan&) = delete;
  SpawnPlan& operator=(const SpawnPlan&) = delete;

  // stdin, stdout and stderr of the child; -1 for stdin means /dev/null.
  bool Prepare(int input, int output, int errors) {
    if (!actionsOk_ || !attrOk_) return false;
    bool ok = input >= 0 ? ::posix_spawn_file_actions_adddup2(&actions_, input, 0) == 0
                         : ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0;
    // Besides mapping the three standard streams, every descriptor from 3 up is closed in the
    // child, so no other socket or file of this process reaches rclone.
    ok = ok && ::posix_spawn_file_actions_adddup2(&actions_, output, 1) == 0 &&
         ::posix_spawn_file_actions_adddup2(&actions_, errors, 2) == 0 &&
         ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
    if (!ok) return false;
    // Its own process group: a terminal's Ctrl-C reaches the caller, which
    // then stops the command itself and cleans up after it.
    sigset_t empty, all;
    // An empty mask and default handling of every signal keep a blocked or ignored signal of the
    // caller from reaching the child.
    sigemptyset(&empty);
    sigfillset(&all);
    return ::posix_spawnattr_setsigmask(&attr_, &empty) == 0 &&
           ::posix_spawnattr_setsigdefault(&attr_, &all) == 0 &&
           ::posix_spawnattr_setpgroup(&attr_, 0) == 0 &&
           ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                  POSIX_SPAWN_SETPGROUP) == 0;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
  bool actionsOk_ = false;
  bool attrOk_ = false;
};

// SOCK_CLOEXEC keeps both ends out of any program started later; the child still gets its end
// because dup2 onto 0 or 1 makes a copy without that flag.
bool SocketPair(UniqueFd& ours, UniqueFd& theirs) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  ours.Reset(fds[0]);
  theirs.Reset(fds[1]);
  return true;
}

// The child's writes went through the same open file and moved its offset, so it is rewound first;
// the read stops a little past 1 MiB, and a failed rewind gives "".
std::string ReadAll(int fd) {
  std::string text;
  if (::lseek(fd, 0, SEEK_SET) != 0) return text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > (1u << 20)) break;
  }
  return text;
}

// Only the separator positions are checked, not the digits; the length test leaves text after the
// 20 stamp characters are erased.
bool StartsWithDate(const std::string& line) {
  // "2026/12/13 18:51:24 " as rclone stamps its log lines.
  return line.size() > 20 && line[4] == '/' && line[7] == '/' && line[10] == ' ' &&
         line[13] == ':' && line[16] == ':' && line[19] == ' ';
}

}  // namespace

// Splits the text into lines, trims trailing CR and spaces, strips the stamp and drops empty
// lines. For "ERROR : a: b" followed by "Failed to copy: c", the answer is "Failed to copy: c".
// With no such line, the last ERROR or CRITICAL line wins, then the last line, and empty text
// gives "".
std::string RcloneErrorLine(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (StartsWithDate(line)) line.erase(0, 20);
    if (!line.empty()) lines.push_back(line);
  }
  // rclone ends a failed command with its summary ("Failed to ...");
  // otherwise the last line it marked as an error says most.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->rfind("Failed to ", 0) == 0) return *it;
  }
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->rfind("ERROR", 0) == 0 || it->rfind("CRITICAL", 0) == 0) return *it;
  }
  return lines.empty() ? std::string() : lines.back();
}

// An unset PATH falls back to the listed defaults; the first absolute folder holding a regular,
// executable file named rclone wins.
std::string RcloneProcess::ProgramPath() {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    start = end + 1;
    // An empty entry or a relative one would make the working folder decide.
    if (folder.empty() || folder[0] != '/') continue;
    std::string candidate = folder + "/rclone";
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

// Start places these after the subcommand and ahead of its arguments, so they come before any "--"
// and are not taken for paths.
std::vector<std::string> RcloneProcess::CommonFlags() {
  // No prompt ever; errors only on standard error; a dead network ends a
  // command within a minute rather than after rclone's default retries.
  return {"--ask-password=false", "--log-level=ERROR", "--stats=0", "--contimeout=20s",
          "--timeout=60s", "--low-level-retries=3", "--retries=1"};
}

std::unique_ptr<RcloneProcess> RcloneProcess::Start(const std::vector<std::string>& args,
                                                    bool feedInput, std::string& error) {
  const std::string program = ProgramPath();
  if (program.empty()) {
    error = kRcloneMissingText;
    return nullptr;
  }
  // Built with new because the constructor is private; on each early return the destructor's Stop
  // does nothing, since pid_ is still -1.
  std::unique_ptr<RcloneProcess> process(new RcloneProcess);
  // These hold the parent's copies of the child's ends and close when Start returns; if they
  // stayed open, Read would never see the end after rclone exits.
  UniqueFd childInput, childOutput;
  if ((feedInput && !SocketPair(process->input_, childInput)) ||
      !SocketPair(process->output_, childOutput)) {
    error = std::string("Couldn't create a socket: ") + std::strerror(errno);
    return nullptr;
  }
  process->errors_.Reset(::memfd_create("rclone-errors", MFD_CLOEXEC));
  if (!process->errors_.Valid()) {
    error = std::string("Couldn't create a memory file: ") + std::strerror(errno);
    return nullptr;
  }

  std::vector<std::string> words;
  words.push_back(program);
  if (!args.empty()) words.push_back(args[0]);
  for (const std::string& flag : CommonFlags()) words.push_back(flag);
  for (size_t i = 1; i < args.size(); ++i) words.push_back(args[i]);
  std::vector<char*> argv;
  // posix_spawn wants non-const char pointers, and `words` must outlive the call.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  SpawnPlan plan;
  if (!plan.Prepare(feedInput ? childInput.Get() : -1, childOutput.Get(), process->errors_.Get())) {
    error = "Couldn't prepare the start of rclone";
    return nullptr;
  }
  int rc = ::posix_spawn(&process->pid_, program.c_str(), plan.actions(), plan.attr(), argv.data(),
                         environ);
  // posix_spawn returns its error number instead of setting errno; pid_ is reset so no signal is
  // sent to an unset pid.
  if (rc != 0) {
    process->pid_ = -1;
    error = "Couldn't start " + program + ": " + std::strerror(rc);
    return nullptr;
  }
  return process;
}

// Output past `outputLimit` is still read and dropped, so rclone never blocks on a full socket.
// The result is true whatever the exit status, and callers check exitCode.
bool RcloneProcess::Run(const std::vector<std::string>& args, RcloneResult& result,
                        std::string& error, size_t outputLimit) {
  std::unique_ptr<RcloneProcess> process = Start(args, false, error);
  if (!process) return false;
  result.output.clear();
  char buffer[65536];
  for (;;) {
    size_t n = process->Read(buffer, sizeof buffer);
    if (n == 0) break;
    if (result.output.size() < outputLimit)
      result.output.append(buffer, std::min(n, outputLimit - result.output.size()));
  }
  result.exitCode = process->Wait();
  result.errorLine = process->ErrorLine();
  return true;
}

RcloneProcess::~RcloneProcess() { Stop(); }

// Loops over partial sends; false when no input socket exists, or when it was closed or the send
// fails.
bool RcloneProcess::Write(const void* buffer, size_t size) {
  if (!input_.Valid()) return false;
  const char* data = static_cast<const char*>(buffer);
  while (size > 0) {
    // MSG_NOSIGNAL: a command that died gives EPIPE, not a SIGPIPE here.
    ssize_t n = ::send(input_.Get(), data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Closing our end gives rclone the end of its standard input.
void RcloneProcess::CloseInput() { input_.Reset(); }

// Only the end or an error gives a short count; the socket is then closed, so later calls return 0
// at once.
size_t RcloneProcess::Read(void* buffer, size_t size) {
  if (!output_.Valid()) return 0;
  char* data = static_cast<char*>(buffer);
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::recv(output_.Get(), data + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      output_.Reset();
      break;
    }
    got += static_cast<size_t>(n);
  }
  return got;
}

// Closing both sockets first lets a command that still waits on its input see the end, and makes
// its further output fail instead of blocking. A normal exit gives its code, a signal 128 plus its
// number, and a failed waitpid -1; later calls return the same.
int RcloneProcess::Wait() {
  if (pid_ < 0) return status_;
  input_.Reset();
  output_.Reset();
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (r < 0) status_ = -1;
  else if (WIFEXITED(status)) status_ = WEXITSTATUS(status);
  else status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  return status_;
}

// After SIGTERM the child is polled every 20 ms up to kStopGraceMs, so 100 times, and then killed
// with SIGKILL and reaped by Wait.
void RcloneProcess::Stop() {
  if (pid_ < 0) return;
  input_.Reset();
  output_.Reset();
  ::kill(pid_, SIGTERM);
  for (int waited = 0; waited < kStopGraceMs; waited += 20) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    // A waitpid failure other than EINTR means there is no child left to wait for, so it counts as
    // ended.
    if (r == pid_ || (r < 0 && errno != EINTR)) {
      pid_ = -1;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + SIGTERM;
      return;
    }
    ::poll(nullptr, 0, 20);
  }
  ::kill(pid_, SIGKILL);
  Wait();
}

// Rereads the whole memory file each call; with no memory file the line is "".
std::string RcloneProcess::ErrorLine() const {
  if (!errors_.Valid()) return {};
  return RcloneErrorLine(ReadAll(errors_.Get()));
}

}  // namespace stowline
