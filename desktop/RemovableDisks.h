// The mounted removable disks: where a folder target usually goes.
#pragma once

#include <QStringList>

#include "platform/MountTable.h"

namespace stowline {

class RemovableDisks {
 public:
  // Local file systems that the desktop mounted for a plugged-in disk
  // (under /media/ or /run/media/), in name order.
  static QStringList From(const MountPoints& mounts);
  // The same from the current mount table.
  static QStringList Mounted() { return From(ReadMountPoints()); }
};

}  // namespace stowline
