// Reads a password from where the user chose to give it: the terminal
// (without echo), standard input or a file. Never from the command line,
// where every user of the machine could read it in the process list.
#pragma once

#include <istream>
#include <optional>
#include <string>

namespace stowline {

class PasswordReader {
 public:
  // The first line of the stream (all of it when it has no line feed).
  static std::optional<std::string> FromStream(std::istream& in);
  // The first line of the file; nullopt with `error` when it cannot be read.
  static std::optional<std::string> FromFile(const std::string& path, std::string& error);
  // Asks on the controlling terminal with echo off; nullopt with `error`
  // when there is no terminal.
  static std::optional<std::string> FromTerminal(const std::string& prompt, std::string& error);
};

}  // namespace stowline
