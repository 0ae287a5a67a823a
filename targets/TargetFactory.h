// Chooses the target class from the configuration's target kind (key 1170).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "targets/CTargetWrapper.h"

namespace stowline {

inline constexpr int64_t kTargetFolder = 0;
inline constexpr int64_t kTargetFtp = 1;
inline constexpr int64_t kTargetCloud = 2;
// Any remote of the user's rclone configuration, through the rclone program.
inline constexpr int64_t kTargetRclone = 3;

// `appFolder` locates Stowline.ini for the targets' settings.
std::unique_ptr<CTargetWrapper> CreateTarget(int64_t kind, const std::string& appFolder);

// Tests hand the engine targets of their own; an empty function restores the default.
using TargetFactoryFunction = std::function<std::unique_ptr<CTargetWrapper>(int64_t kind)>;
void SetTargetFactoryForTesting(TargetFactoryFunction factory);

}  // namespace stowline
