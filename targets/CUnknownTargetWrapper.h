// Stands in for a target kind this build does not know, so that the engine
// always holds a usable target and the run ends with a clear failure.
#pragma once

#include <cstdint>

#include "targets/CTargetWrapper.h"

namespace stowline {

class CUnknownTargetWrapper : public CTargetWrapper {
 public:
  explicit CUnknownTargetWrapper(int64_t kind) : kind_(kind) {}
  bool PreparePath(std::string& path, std::string& host, std::string& error) override;

 private:
  int64_t kind_;
};

}  // namespace stowline
