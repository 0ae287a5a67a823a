#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>

namespace stowline {

namespace {

// Faults of the storage or the way to it rather than of what was asked:
// space and quota run out and are freed, disks and shares come back.
// Refusals (permissions, a read-only file system, a name that cannot be)
// stay until someone changes something, so they are not.
bool IsTransient(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case ENODEV:
    case ENXIO:
    case ENOENT:
    case ESTALE:
    case ENOMEDIUM:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNRESET:
    case ECONNREFUSED:
    case ECONNABORTED:
    case ENOTCONN:
    case ENOLINK:
    case ECOMM:
    case EREMOTEIO:
    case EAGAIN:
    case EBUSY:
    case EINTR:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
      return true;
    default:
      return false;
  }
}

}  // namespace

SystemErrorCause DescribeSystemError(int error) {
  SystemErrorCause cause;
  char buffer[256];
  // The GNU strerror_r returns its text, which need not be in `buffer`.
  cause.words = error == 0 ? "Unknown error" : strerror_r(error, buffer, sizeof buffer);
  cause.transient = IsTransient(error);
  return cause;
}

}  // namespace stowline
