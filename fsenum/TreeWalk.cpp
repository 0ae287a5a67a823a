#include "fsenum/TreeWalk.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "fsenum/LongPath.h"

namespace stowline {

class TreeWalk::Folder {
 public:
  // The path of a root, else the name in its parent.
  std::string name;
  Folder* parent = nullptr;
  // The parent's open folder, until this one is open.
  std::shared_ptr<UniqueFd> parentFolder;
  // Its place among its parent's subfolders, or among the roots.
  size_t index = 0;
  // Its subfolders go to the front of the queue when it was taken from
  // there (the reader's folders, and the first ones before the reader
  // begins), else to the back: the queue stays roughly in walk order.
  bool nearFront = true;
  // Set to kListed once the first part is there; from then on everything
  // below belongs to the reader.
  std::atomic<State> state{State::kQueued};
  // Set when the reader will never visit it: a worker listing it stops.
  std::atomic<bool> dropped{false};
  bool handedOut = false;                   // the reader has had the first part
  std::shared_ptr<UniqueFd> open;           // while parts remain to be read
  std::unique_ptr<DirectoryReader> rest;    // reads the parts after the first
  std::vector<Entry> entries;               // the current part
  std::vector<std::unique_ptr<Folder>> subfolders;  // numbered as listed; visited ones are gone
  size_t queuedSubfolders = 0;              // subfolders[0, this) were queued
  int error = 0;                            // why entries are missing, as errno
};

TreeWalk::TreeWalk(unsigned workers, bool recurse) : recurse_(recurse) {
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

TreeWalk::~TreeWalk() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

TreeWalk::Folder* TreeWalk::Root(const std::string& path) {
  auto root = std::make_unique<Folder>();
  root->name = path;
  std::lock_guard<std::mutex> lock(mutex_);
  root->index = roots_.size();
  queued_.push_back(root.get());
  roots_.push_back(std::move(root));
  work_.notify_one();
  return roots_.back().get();
}

const std::vector<TreeWalk::Entry>* TreeWalk::Next(Folder* folder) {
  readerStarted_.store(true, std::memory_order_relaxed);
  if (folder->state.load(std::memory_order_acquire) != State::kListed) Obtain(*folder);
  if (!folder->handedOut) {
    folder->handedOut = true;
  } else {
    const size_t dropped = folder->entries.size();
    folder->entries.clear();
    if (Release(dropped, 0)) Wake();
    if (!folder->rest) return nullptr;
    if (!ReadPart(*folder, *folder->rest)) Finish(*folder);
    heldEntries_ += folder->entries.size();
    if (folder->queuedSubfolders < folder->subfolders.size()) {
      std::lock_guard<std::mutex> lock(mutex_);
      QueueSubfolders(*folder);
    }
  }
  return folder->entries.empty() ? nullptr : &folder->entries;
}

void TreeWalk::Obtain(Folder& folder) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (folder.state == State::kQueued) {
    // The reader needs the first folder in walk order: at the queue's front.
    auto queued = std::find(queued_.begin(), queued_.end(), &folder);
    if (queued != queued_.end()) queued_.erase(queued);
    folder.state = State::kListing;
    folder.nearFront = true;
    lock.unlock();
    if (!readerOfReader_) readerOfReader_ = std::make_unique<DirectoryReader>();
    ListFirstPart(folder, readerOfReader_);
    lock.lock();
    Listed(folder);
    return;
  }
  listed_.wait(lock, [&folder] { return folder.state == State::kListed; });
}

void TreeWalk::Done(Folder* folder) {
  bool visitedAll = folder->state.load(std::memory_order_acquire) == State::kListed;
  for (const auto& subfolder : folder->subfolders) visitedAll = visitedAll && subfolder == nullptr;
  if (visitedAll) {
    // The usual end: nothing below is queued or being listed, so no lock.
    const size_t entries = folder->entries.size();
    folder->entries.clear();
    Finish(*folder);
    if (Release(entries, 1)) Wake();
  } else {
    std::unique_lock<std::mutex> lock(mutex_);
    Drop(lock, *folder);
    std::erase_if(queued_, [](const Folder* f) { return f->dropped.load(); });
    work_.notify_all();
  }
  // The folder goes, and with it what lies below: the reader is past it.
  auto& owners = folder->parent ? folder->parent->subfolders : roots_;
  owners[folder->index].reset();
}

UniqueFd TreeWalk::OpenFolder(const Folder& folder) {
  if (folder.parentFolder) {
    return UniqueFd(::openat(folder.parentFolder->Get(), folder.name.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (folder.parent == nullptr && !folder.name.empty() && folder.name[0] == '/') {
    return OpenLongPath(folder.name, O_RDONLY | O_DIRECTORY);
  }
  errno = EINVAL;
  return UniqueFd();
}

int TreeWalk::Error(const Folder* folder) { return folder->error; }

void TreeWalk::ListFirstPart(Folder& folder, std::unique_ptr<DirectoryReader>& reader) {
  UniqueFd opened = OpenFolder(folder);
  if (!opened.Valid()) folder.error = errno;
  folder.parentFolder.reset();  // the last subfolder to open closes its parent
  if (!opened.Valid()) return;
  folder.open = std::make_shared<UniqueFd>(std::move(opened));
  reader->SetFolderDetails(false);  // folders are only entered
  reader->Reset(folder.open->Get());
  if (ReadPart(folder, *reader)) {
    // The folder keeps this reader's records for its later parts.
    folder.rest = std::move(reader);
    reader = std::make_unique<DirectoryReader>();
  } else {
    Finish(folder);
  }
}

bool TreeWalk::ReadPart(Folder& folder, DirectoryReader& reader) {
  while (folder.entries.size() < kPartEntries) {
    if (ending_ || folder.dropped) return false;
    std::optional<FileEntry> next = reader.NextEntry("*");
    if (!next) {
      folder.error = reader.Error();
      return false;
    }
    if (next->IsDots()) continue;
    Entry entry{std::move(*next)};
    if (recurse_ && entry.entry.IsDirectory()) {
      auto subfolder = std::make_unique<Folder>();
      subfolder->name = entry.entry.name;
      subfolder->parent = &folder;
      subfolder->parentFolder = folder.open;
      subfolder->index = folder.subfolders.size();
      entry.subfolder = subfolder.get();
      folder.subfolders.push_back(std::move(subfolder));
    }
    folder.entries.push_back(std::move(entry));
  }
  return true;
}

void TreeWalk::Finish(Folder& folder) {
  folder.rest.reset();
  folder.open.reset();
}

void TreeWalk::Listed(Folder& folder) {
  heldEntries_ += folder.entries.size();
  ++heldFolders_;
  QueueSubfolders(folder);
  folder.state.store(State::kListed, std::memory_order_release);
  listed_.notify_all();
}

void TreeWalk::QueueSubfolders(Folder& folder) {
  const size_t from = folder.queuedSubfolders, to = folder.subfolders.size();
  if (from == to) return;
  if (folder.nearFront) {
    for (size_t i = to; i > from; --i) queued_.push_front(folder.subfolders[i - 1].get());
  } else {
    for (size_t i = from; i < to; ++i) queued_.push_back(folder.subfolders[i].get());
  }
  folder.queuedSubfolders = to;
  work_.notify_all();
}

bool TreeWalk::Release(size_t entries, size_t folders) {
  const size_t entriesBefore = heldEntries_.fetch_sub(entries);
  const size_t foldersBefore = heldFolders_.fetch_sub(folders);
  return (entriesBefore >= kHeldEntries && entriesBefore - entries < kHeldEntries) ||
         (foldersBefore >= kHeldFolders && foldersBefore - folders < kHeldFolders);
}

void TreeWalk::Wake() {
  if (workers_.empty()) return;
  // Under the lock, so that a worker that has just found no room is already
  // waiting when this reaches it.
  std::lock_guard<std::mutex> lock(mutex_);
  work_.notify_all();
}

void TreeWalk::Drop(std::unique_lock<std::mutex>& lock, Folder& folder) {
  folder.dropped = true;  // taken out of the queue by the caller
  if (folder.state != State::kQueued) {
    listed_.wait(lock, [&folder] { return folder.state != State::kListing; });
    Release(folder.entries.size(), 1);
  }
  // A folder listed meanwhile has queued its subfolders: they go too.
  for (auto& subfolder : folder.subfolders) {
    if (subfolder) Drop(lock, *subfolder);
  }
  folder.entries.clear();
  Finish(folder);
  folder.parentFolder.reset();
}

bool TreeWalk::MayTakeWork() const {
  return !queued_.empty() && heldEntries_ < kHeldEntries && heldFolders_ < kHeldFolders;
}

void TreeWalk::Work() {
  auto reader = std::make_unique<DirectoryReader>();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return ending_ || MayTakeWork(); });
    if (ending_) return;
    // Until the reader begins, the first folders in walk order: it finds
    // them listed when it does. Then the last: the reader gets there last.
    const bool fromFront = !readerStarted_.load(std::memory_order_relaxed);
    Folder* folder = fromFront ? queued_.front() : queued_.back();
    if (fromFront) queued_.pop_front();
    else queued_.pop_back();
    // Dropped while the reader waited in Drop: it is about to go.
    if (folder->dropped) continue;
    folder->state = State::kListing;
    folder->nearFront = fromFront;
    lock.unlock();
    ListFirstPart(*folder, reader);
    lock.lock();
    Listed(*folder);
  }
}

}  // namespace stowline
