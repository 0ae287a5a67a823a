// Standard file streams as a ZIP I/O table: the folder target's archive I/O.
#pragma once

#include "targets/ZipFileFunctions.h"

namespace stowline {

void FillFolderFileFunctions(ZipFileFunctions& table);

}  // namespace stowline
