#include "desktop/RemovableDisks.h"

#include <QFile>

namespace stowline {

QStringList RemovableDisks::From(const MountPoints& mounts) {
  QStringList disks;
  for (const std::string& path : mounts.local) {
    // udisks mounts a plugged-in disk at /media/USER/LABEL (Debian) or
    // /run/media/USER/LABEL; a fixed disk is mounted elsewhere.
    if (path.rfind("/media/", 0) == 0 || path.rfind("/run/media/", 0) == 0)
      disks.append(QFile::decodeName(QByteArray::fromStdString(path)));
  }
  return disks;  // the set is already in order
}

}  // namespace stowline
