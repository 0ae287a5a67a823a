// The words the program shows when a connection fails: the cause in words
// beside its number, so a user can act on it and a helper can look it up.
#pragma once

#include <QString>

namespace stowline {

class ConnectionFailure {
 public:
  // "The server name could not be resolved (error code 12007)"; the bare
  // code for a number without words.
  static QString Cause(int number);
  // A failed cloud login or folder check: Internet error numbers, the
  // service's negative numbers and the client's own numbers.
  static QString CloudCause(int code);
};

}  // namespace stowline
