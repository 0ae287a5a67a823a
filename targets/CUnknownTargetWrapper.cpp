/*
 * Fails path preparation on every call, naming the unrecognized kind number in the error.
 */
#include "targets/CUnknownTargetWrapper.h"

namespace stowline {

bool CUnknownTargetWrapper::PreparePath(std::string&, std::string&, std::string& error) {
  error = "Failure - Unknown target kind (" + std::to_string(kind_) + ")";
  return false;
}

}  // namespace stowline
