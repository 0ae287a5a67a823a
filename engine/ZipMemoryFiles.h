// In-memory files behind a ZipFileFunctions table, for tests and the fuzzer:
// archives are written into and read from a map of named byte strings.
//
//   ZipMemoryFiles files;
//   files.Put("a.zip", bytes);
//   ZipReader::Open("a.zip", files.Functions(), &reader);
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "targets/ZipFileFunctions.h"

namespace stowline {

class ZipMemoryFiles {
 public:
  ZipMemoryFiles() {
    table_.Open = &OpenFile;
    table_.Read = &ReadFile;
    table_.Write = &WriteFile;
    table_.Tell = &TellFile;
    table_.Seek = &SeekFile;
    table_.Close = &CloseFile;
    table_.TestError = &TestFile;
    table_.Opaque = this;
  }
  ZipMemoryFiles(const ZipMemoryFiles&) = delete;
  ZipMemoryFiles& operator=(const ZipMemoryFiles&) = delete;

  const ZipFileFunctions& Functions() const { return table_; }
  void Put(const std::string& name, std::string data) { files_[name] = std::move(data); }
  std::string* Find(const std::string& name) {
    auto it = files_.find(name);
    return it == files_.end() ? nullptr : &it->second;
  }
  void Rename(const std::string& from, const std::string& to) {
    auto it = files_.find(from);
    if (it == files_.end()) return;
    files_[to] = std::move(it->second);
    files_.erase(from);
  }
  // The fuzz input format: pieces separated by kVolumeMarker become the
  // volumes "a.z01", "a.z02", ... and the last piece "a.zip". Without a
  // marker every volume name holds the whole input, so that a member may
  // still cross into "another" volume.
  static constexpr std::string_view kVolumeMarker = "SLVOLUME";
  void PutVolumeSet(std::string_view bytes) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t at; (at = bytes.find(kVolumeMarker, start)) != std::string_view::npos;
         start = at + kVolumeMarker.size()) {
      pieces.emplace_back(bytes.substr(start, at - start));
    }
    pieces.emplace_back(bytes.substr(start));
    if (pieces.size() == 1) pieces.assign(4, pieces[0]);
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof(name), "a.z%02zu", i + 1);
      Put(name, pieces[i]);
    }
    Put("a.zip", pieces.back());
  }

  // Writes fail once this many bytes have been written in all (tests of
  // failing targets); SIZE_MAX means never.
  void FailWritesAfter(size_t bytes) { write_budget_ = bytes; }
  int OpenStreams() const { return open_streams_; }

 private:
  struct Stream {
    std::string* data;
    uint64_t position = 0;
  };

  static ZipMemoryFiles* Self(void* opaque) { return static_cast<ZipMemoryFiles*>(opaque); }
  static Stream* AsStream(void* stream) { return static_cast<Stream*>(stream); }

  static void* OpenFile(void* opaque, const char* name, int mode) {
    ZipMemoryFiles* self = Self(opaque);
    if (name == nullptr) return nullptr;
    std::string* data = nullptr;
    if ((mode & 3) == kZipOpenRead) {
      data = self->Find(name);
      if (data == nullptr) return nullptr;
    } else {
      data = &self->files_[name];
      data->clear();
    }
    ++self->open_streams_;
    return new Stream{data};
  }
  static size_t ReadFile(void*, void* stream, void* buffer, size_t size) {
    Stream* s = AsStream(stream);
    if (s->position >= s->data->size()) return 0;
    size_t n = std::min<uint64_t>(size, s->data->size() - s->position);
    std::memcpy(buffer, s->data->data() + s->position, n);
    s->position += n;
    return n;
  }
  static size_t WriteFile(void* opaque, void* stream, const void* buffer, size_t size) {
    ZipMemoryFiles* self = Self(opaque);
    Stream* s = AsStream(stream);
    size_t n = std::min(size, self->write_budget_);
    self->write_budget_ -= n;
    if (s->data->size() < s->position + n) s->data->resize(s->position + n);
    std::memcpy(s->data->data() + s->position, buffer, n);
    s->position += n;
    return n;
  }
  static uint64_t TellFile(void*, void* stream) { return AsStream(stream)->position; }
  static int SeekFile(void*, void*& stream, int64_t offset, int origin) {
    Stream* s = AsStream(stream);
    int64_t base = origin == kZipSeekSet ? 0
                   : origin == kZipSeekCur ? static_cast<int64_t>(s->position)
                                           : static_cast<int64_t>(s->data->size());
    if (offset < 0 && -offset > base) return -1;
    s->position = static_cast<uint64_t>(base + offset);
    return 0;
  }
  static int CloseFile(void* opaque, void* stream) {
    --Self(opaque)->open_streams_;
    delete AsStream(stream);
    return 0;
  }
  static int TestFile(void*, void*) { return 0; }

  ZipFileFunctions table_;
  std::map<std::string, std::string> files_;
  size_t write_budget_ = SIZE_MAX;
  int open_streams_ = 0;
};

}  // namespace stowline
