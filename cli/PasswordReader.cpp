/*
 * Reads a password from a stream, a file or the controlling terminal, keeping only the first line
 * without its line end. Each reader returns nullopt on failure; the file and terminal readers also
 * fill `error`.
 */
#include "cli/PasswordReader.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileUtil.h"
#include "platform/UniqueFd.h"

namespace stowline {

namespace {

// Cuts at the first newline and drops one trailing carriage return, so "pw\r\nmore" gives "pw".
std::string FirstLine(std::string text) {
  size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

}  // namespace

std::optional<std::string> PasswordReader::FromStream(std::istream& in) {
  std::string line;
  // nullopt only at end of input with nothing read; a last line without a newline is still
  // returned.
  if (!std::getline(in, line) && line.empty()) return std::nullopt;
  return FirstLine(line);
}

std::optional<std::string> PasswordReader::FromFile(const std::string& path, std::string& error) {
  auto bytes = ReadFileBytes(path);
  if (!bytes) {
    error = "cannot read the password file " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return FirstLine(*bytes);
}

std::optional<std::string> PasswordReader::FromTerminal(const std::string& prompt, std::string& error) {
  UniqueFd tty(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
  termios saved{};
  if (!tty.Valid() || ::tcgetattr(tty.Get(), &saved) != 0) {
    error = "no terminal to ask for the password on: use --password-stdin or --password-file";
    return std::nullopt;
  }
  termios quiet = saved;
  // Echo is off, while ECHONL still echoes the final newline, so the cursor moves on after the
  // hidden entry.
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;
  WriteAll(tty.Get(), prompt);
  ::tcsetattr(tty.Get(), TCSAFLUSH, &quiet);
  std::string line;
  char c = 0;
  ssize_t n = 0;
  while ((n = ::read(tty.Get(), &c, 1)) == 1 && c != '\n') line += c;
  ::tcsetattr(tty.Get(), TCSAFLUSH, &saved);
  // A read of 0 bytes, end of input, keeps what was typed; only a failed read counts as giving up.
  if (n < 0) {
    // Ctrl+C interrupts the read: the user gave up.
    error = "no password was entered";
    return std::nullopt;
  }
  return FirstLine(line);
}

}  // namespace stowline
