/*
 * Maps a configuration's target kind to a new target wrapper: folder, FTP, cloud or rclone, with
 * an unknown-target wrapper that keeps any other number. Only the FTP and cloud wrappers receive
 * the application folder.
 */
#include "targets/TargetFactory.h"

#include "targets/CFTPWrapper.h"
#include "targets/CFileSystemWrapper.h"
#include "targets/CMegaWrapper.h"
#include "targets/CRcloneWrapper.h"
#include "targets/CUnknownTargetWrapper.h"

namespace stowline {

namespace {

TargetFactoryFunction& TestFactory() {
  static TargetFactoryFunction factory;
  return factory;
}

}  // namespace

void SetTargetFactoryForTesting(TargetFactoryFunction factory) { TestFactory() = std::move(factory); }

std::unique_ptr<CTargetWrapper> CreateTarget(int64_t kind, const std::string& appFolder) {
  (void)appFolder;
  // An installed test factory takes every kind, the cloud and folder kinds alike, and is not given
  // appFolder.
  if (TestFactory()) return TestFactory()(kind);
  switch (kind) {
    case kTargetFolder:
      return std::make_unique<CFileSystemWrapper>();
    case kTargetFtp:
      return std::make_unique<CFTPWrapper>(appFolder);
    case kTargetCloud:
      return std::make_unique<CMegaWrapper>(appFolder);
    case kTargetRclone:
      return std::make_unique<CRcloneWrapper>();
    default:
      return std::make_unique<CUnknownTargetWrapper>(kind);
  }
}

}  // namespace stowline
