// Lists a tree of folders on worker threads ahead of a reader that walks it
// depth first, so that the kernel's part of a scan (listing folders and a
// status call per file) runs on every processor while the reader still sees
// folders and entries in the order a walk on one thread gives.
//
//   TreeWalk walk(workers, /*recurse=*/true);
//   Visit(walk, walk.Root("/home/ann"));
//
//   void Visit(TreeWalk& walk, TreeWalk::Folder* folder) {
//     while (const auto* entries = walk.Next(folder)) {
//       for (const TreeWalk::Entry& e : *entries) {
//         if (e.subfolder) Visit(walk, e.subfolder); else Use(e.entry);
//       }
//     }
//     walk.Done(folder);
//   }
//
// Entries are what CQnwFileFind lists, without "." and "..": files and links
// with every detail, folders with their name and directory bit alone. A
// folder that cannot be opened or read lists what it could and says why
// (Error), so that nothing is left out unnoticed.
// Subfolders are opened through their parent's open folder with O_NOFOLLOW,
// so a folder replaced by a link after it was listed is never followed.
//
// The reader lists the folders it reaches that nobody has begun. Workers take
// the last folder of the queue, which is kept roughly in walk order, so they
// list large subtrees far from the reader and from each other, and the
// reader finds their folders listed without taking a lock. Before the
// reader's first call (a caller may begin a walk, then do other work),
// workers take the first folders instead, which the reader needs first.
//
// A listing comes in parts of at most kPartEntries entries (the parts after
// a folder's first are read by the reader as it goes on), and workers pause
// while kHeldEntries entries or kHeldFolders folders wait for the reader.
// Folders stay open while subfolders of theirs wait to be opened: about two
// per level of depth. With no workers the reader lists every folder when it
// gets there.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fsenum/DirectoryReader.h"
#include "fsenum/FileEntry.h"
#include "platform/UniqueFd.h"

namespace stowline {

class TreeWalk {
 public:
  static constexpr size_t kPartEntries = 4096;
  static constexpr size_t kHeldEntries = 64 * 1024;
  static constexpr size_t kHeldFolders = 16 * 1024;

  class Folder;
  struct Entry {
    FileEntry entry;
    // The folder to visit, for a folder when the walk recurses.
    Folder* subfolder = nullptr;
  };

  TreeWalk(unsigned workers, bool recurse);
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;
  // Stops the workers; folders they were listing are left unfinished.
  ~TreeWalk();

  // The folder at the absolute `path`, to visit first; a path that is not
  // absolute lists nothing. Workers begin on it at once.
  Folder* Root(const std::string& path);
  // The next part of `folder`'s entries, in listing order; nullptr after the
  // last one, or when the folder could not be opened. Lists it here when no
  // worker has begun; waits when one has. The part before is dropped.
  const std::vector<Entry>* Next(Folder* folder);
  // The reader is through with `folder` and everything below it; its
  // subfolders that were never visited are dropped.
  void Done(Folder* folder);
  // Why `folder` was not listed whole, once Next has given nullptr: the
  // errno of opening it, of reading it, or of an entry's status call; 0
  // when every entry came. A root is a folder like any other here.
  static int Error(const Folder* folder);

 private:
  enum class State { kQueued, kListing, kListed };
  static UniqueFd OpenFolder(const Folder& folder);
  // Opens `folder` and reads its first part with `reader`, which stays with
  // the folder when more parts remain (the caller gets a fresh one).
  void ListFirstPart(Folder& folder, std::unique_ptr<DirectoryReader>& reader);
  // Reads up to kPartEntries entries; true when the folder may hold more.
  bool ReadPart(Folder& folder, DirectoryReader& reader);
  // Nothing more is read from `folder`: its reader and descriptor go.
  static void Finish(Folder& folder);
  // Publishes a listed first part and queues its subfolders. Lock held.
  void Listed(Folder& folder);
  void QueueSubfolders(Folder& folder);
  // Lists `folder` on the reader's thread, or waits for the worker listing it.
  void Obtain(Folder& folder);
  // The reader has let go of `entries` entries and `folders` folders; true
  // when that makes room for the workers, who then need a Wake.
  bool Release(size_t entries, size_t folders);
  void Wake();
  // Marks a folder and everything below it dropped and lets go of their
  // entries, waiting for a worker still listing one of them (it stops at its
  // next entry); the caller takes them out of the queue. Lock held.
  void Drop(std::unique_lock<std::mutex>& lock, Folder& folder);
  bool MayTakeWork() const;
  void Work();

  const bool recurse_;
  std::mutex mutex_;
  std::condition_variable work_;    // a folder was queued, room was made, or the walk ends
  std::condition_variable listed_;  // a folder's first part was listed
  std::deque<Folder*> queued_;  // not yet begun, roughly in walk order
  std::vector<std::unique_ptr<Folder>> roots_;
  std::atomic<size_t> heldEntries_{0};  // listed, not yet let go by the reader
  std::atomic<size_t> heldFolders_{0};
  std::atomic<bool> ending_{false};
  std::atomic<bool> readerStarted_{false};
  std::unique_ptr<DirectoryReader> readerOfReader_;  // the reader thread's buffer
  std::vector<std::thread> workers_;
};

}  // namespace stowline
