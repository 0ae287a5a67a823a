// What the desktop program and slctl ask of rclone outside a run: the
// remotes the user has configured, the folders of one, and whether a
// folder can be listed and written. Each call runs rclone commands and
// waits for them, so callers keep it off a window's thread.
#pragma once

#include <string>
#include <vector>

namespace stowline {

// The remotes of rclone's configuration, each as "name:".
bool ListRcloneRemotes(std::vector<std::string>& remotes, std::string& error);

// The folder names directly in `location` ("remote:" or "remote:path"),
// sorted; a missing folder has none.
bool ListRcloneFolders(const std::string& location, std::vector<std::string>& folders,
                       std::string& error);

// Lists `location`, then writes a small file there and removes it again.
// False with a "Failure - ..." text that ends with rclone's own words.
bool TestRcloneFolder(const std::string& location, std::string& error);

}  // namespace stowline
