// One kept-alive HTTP or HTTPS connection to a host of the cloud service:
// a libcurl handle that is reused for every POST to the same base address.
// TLS peers are always verified; an extra CA file may add trusted roots.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/CurlHandles.h"
#include "cloud/CurlStop.h"

namespace stowline {

struct ConnectionOptions {
  std::string ca_file;               // extra trusted certificates (PEM), may be empty
  std::vector<std::string> headers;  // "Name: value" lines sent with every request
  std::string referrer;
  long connect_timeout_seconds = 30;
  // A transfer slower than 1 byte/s for this long is abandoned (time-out).
  long stall_timeout_seconds = 60;
  // When set, a transfer ends as soon as the flag is raised.
  StopFlag stop;
};

class CloudConnection {
 public:
  // `base` is "scheme://host[:port]" with an optional path prefix; request
  // paths are appended to it. Only http and https are accepted: addresses
  // come from the service's answers.
  static bool ValidBase(std::string_view base);

  CloudConnection(std::string base, ConnectionOptions options);
  CloudConnection(const CloudConnection&) = delete;
  CloudConnection& operator=(const CloudConnection&) = delete;

  // False when libcurl could not give a handle.
  bool valid() const { return curl_ != nullptr; }
  const std::string& base() const { return base_; }
  // HTTP status of the last answer, 0 when none came.
  long last_status() const { return last_status_; }

  // One POST of `body` to base + `path`. The answer goes to `response`: with
  // `read_all`, all of it up to `max_response` bytes (more is a failure);
  // without, at most `response.size()` bytes (the rest is not read) and
  // `response` is cut to what came. Returns 0, or an Internet error number
  // with `error_text` set. The HTTP status is not examined.
  int Post(const std::string& path, std::string_view body, std::string& response, bool read_all,
           size_t max_response, std::string& error_text);

 private:
  std::string base_;
  ConnectionOptions options_;
  CurlEasyPtr curl_;
  CurlSlistPtr headers_;
  long last_status_ = 0;
};

}  // namespace stowline
