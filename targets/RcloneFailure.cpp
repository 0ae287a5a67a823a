/*
 * Sorts a failed rclone command into a kind by its exit code and by phrases found in its
 * lowercased error line, then builds the status text from that kind. The checks run in a fixed
 * order: locked configuration, missing configuration, authentication, full, network, then missing.
 * A line with phrases of several kinds gets the earliest kind. Network, missing and other failures
 * get the phase's text; the rest get a text that says what the user can do. Every text ends with
 * rclone's error line, or with the exit code when that line is empty.
 */
#include "targets/RcloneFailure.h"

#include <cctype>
#include <cstdio>
#include <initializer_list>

namespace stowline {

namespace {

// rclone's exit code for errors that retrying may mend.
constexpr int kRcloneTemporaryError = 5;
// These are rclone's exit codes for a missing directory and a missing file.
constexpr int kRcloneDirectoryNotFound = 3;
constexpr int kRcloneFileNotFound = 4;

// The match is a plain substring search and is case-sensitive, so callers pass lowercased text.
bool HasAny(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

// The cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string WithCode(const char* format, int code) {
  char text[96];
  std::snprintf(text, sizeof text, format, code);
  return text;
}

// For example, kUpload with code 5 gives "Failure - Couldn't upload file part (5)". The last
// return is reached only for a value outside the enum.
std::string PhaseText(RclonePhase phase, int code) {
  switch (phase) {
    case RclonePhase::kConnect:
      return WithCode("Failure - Couldn't establish connection (%d)", code);
    case RclonePhase::kOpen:
      return WithCode("Failure - Couldn't open remote file (%d)", code);
    case RclonePhase::kUpload:
      return WithCode("Failure - Couldn't upload file part (%d)", code);
    case RclonePhase::kClose:
      return WithCode("Failure - Couldn't close remote file (%d)", code);
    case RclonePhase::kDelete:
      return WithCode("Failure - Couldn't delete remote file (%d)", code);
  }
  return "Failure - rclone failed";
}

}  // namespace

RcloneFailureKind ClassifyRcloneFailure(int exitCode, const std::string& errorLine) {
  const std::string line = Lower(errorLine);
  if (HasAny(line, {"unable to decrypt configuration", "not allowed to ask for password",
                    "couldn't decrypt configuration", "password command"}))
    return RcloneFailureKind::kConfigLocked;
  if (HasAny(line, {"didn't find section in config file", "config file not found"}))
    return RcloneFailureKind::kNotConfigured;
  if (HasAny(line, {"unable to authenticate", "invalid_grant", "token expired", "expired token",
                    "couldn't fetch token", "unauthorized", "status 401", "401 ", "403 forbidden",
                    "accessdenied", "access denied", "invalidaccesskeyid", "signaturedoesnotmatch",
                    "authentication failed", "permission denied (publickey"}))
    return RcloneFailureKind::kAuthentication;
  if (HasAny(line, {"quota", "no space left", "insufficient storage", "507 ", "disk full",
                    "storage full", "not enough space", "insufficient_space"}))
    return RcloneFailureKind::kFull;
  // Exit code 5 counts as a network failure even when no phrase matches. The earlier checks still
  // win, so "quota" with code 5 is classed as full.
  if (exitCode == kRcloneTemporaryError ||
      HasAny(line, {"connection refused", "no such host", "network is unreachable",
                    "no route to host", "i/o timeout", "connection reset", "broken pipe", "eof",
                    "timeout", "dial tcp", "tls handshake", "server misbehaving",
                    "connection lost", "502 ", "503 ", "504 "}))
    return RcloneFailureKind::kNetwork;
  // "not found" also matches "config file not found", but that line has already returned
  // kNotConfigured above.
  if (exitCode == kRcloneDirectoryNotFound || exitCode == kRcloneFileNotFound ||
      HasAny(line, {"not found"}))
    return RcloneFailureKind::kMissing;
  return RcloneFailureKind::kOther;
}

std::string RcloneFailureText(RclonePhase phase, const RcloneResult& result) {
  std::string head;
  switch (ClassifyRcloneFailure(result.exitCode, result.errorLine)) {
    case RcloneFailureKind::kNotConfigured:
      head = "Failure - The rclone remote is not configured (see \"rclone config\")";
      break;
    case RcloneFailureKind::kConfigLocked:
      head = "Failure - rclone's configuration is encrypted and no password is set "
             "(RCLONE_CONFIG_PASS or --password-command)";
      break;
    case RcloneFailureKind::kAuthentication:
      head = "Failure - The rclone remote refused the login (see \"rclone config reconnect\")";
      break;
    case RcloneFailureKind::kFull:
      head = "Failure - The rclone remote is full";
      break;
    case RcloneFailureKind::kNetwork:
    case RcloneFailureKind::kMissing:
    case RcloneFailureKind::kOther:
      head = PhaseText(phase, result.exitCode);
      break;
  }
  // For example, an empty line with exit code 1 ends the text with ": rclone ended with exit code
  // 1".
  const std::string cause = result.errorLine.empty()
                                ? "rclone ended with exit code " + std::to_string(result.exitCode)
                                : result.errorLine;
  return head + ": " + cause;
}

}  // namespace stowline
