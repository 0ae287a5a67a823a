// A small ext4 file system in an image file, mounted through a loop device:
// a backup disk that tests can plug in and out. Needs root; Available() says
// why not otherwise, for the test to skip with.
#pragma once

#include <unistd.h>

#include <string>

#include "tests/TestSupport.h"

namespace stowline::testing {

class LoopImage {
 public:
  // Makes the image (16 MiB, with `uuid` when given); mounts nothing yet.
  LoopImage(std::string image, std::string mountPoint, const std::string& uuid = "")
      : image_(std::move(image)), mountPoint_(std::move(mountPoint)) {
    fs::create_directories(mountPoint_);
    made_ = RunCommand("truncate -s 16M " + Quote(image_) + " && mkfs.ext4 -q -F " +
                       (uuid.empty() ? "" : "-U " + Quote(uuid) + " ") + Quote(image_))
                .exitCode == 0;
  }
  ~LoopImage() { Unmount(); }
  LoopImage(const LoopImage&) = delete;
  LoopImage& operator=(const LoopImage&) = delete;

  // Empty when images can be made and mounted here, else the reason.
  static std::string Unavailable() {
    if (::geteuid() != 0) return "mounting a disk image needs root";
    if (RunCommand("command -v mkfs.ext4 || test -x /usr/sbin/mkfs.ext4 || test -x /sbin/mkfs.ext4").exitCode != 0)
      return "mkfs.ext4 is not installed";
    ScratchDir dir("loopcheck");
    LoopImage probe(dir / "probe.img", dir / "mnt");
    if (!probe.Mount()) return "loop devices cannot be mounted here";
    return "";
  }

  bool Mount() {
    if (!made_) return false;
    if (!mounted_) mounted_ = RunCommand("mount -o loop " + Quote(image_) + " " + Quote(mountPoint_)).exitCode == 0;
    return mounted_;
  }
  bool Unmount() {
    if (mounted_) mounted_ = RunCommand("umount " + Quote(mountPoint_)).exitCode != 0;
    return !mounted_;
  }
  const std::string& MountPoint() const { return mountPoint_; }

 private:
  std::string image_, mountPoint_;
  bool made_ = false;
  bool mounted_ = false;
};

}  // namespace stowline::testing
