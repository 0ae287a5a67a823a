/*
 * Turns statx records into FileEntry values and bounds file times by their local year. Both time
 * functions go through localtime_r and mktime, so their results follow the process time zone.
 */
#include "fsenum/FileEntry.h"

#include <ctime>
#include <utility>

namespace stowline {

namespace {

int64_t Fallback() {
  std::tm fields{};
  fields.tm_year = 70;
  // tm_mon counts from 0, so 1 is February, and tm_isdst -1 lets mktime decide daylight saving.
  fields.tm_mon = 1;
  fields.tm_mday = 1;
  fields.tm_hour = 1;
  fields.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&fields));
}

}  // namespace

int64_t ClampFileTime(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return Fallback();
  int year = local.tm_year + 1900;
  // Year 1970 itself falls outside this range, so a January 1970 time is also moved to February.
  if (year > 1970 && year < 3000) return seconds;  // the common case stays exact
  local.tm_year = 70;
  local.tm_mon = 1;
  local.tm_isdst = -1;
  std::time_t clamped = std::mktime(&local);
  // When mktime returns -1 it cannot represent the adjusted fields, and the fixed fallback time is
  // used instead.
  return clamped == static_cast<std::time_t>(-1) ? Fallback() : static_cast<int64_t>(clamped);
}

FileEntry EntryFromStatx(std::string name, const struct statx& st) {
  FileEntry e;
  e.name = std::move(name);
  const bool directory = S_ISDIR(st.stx_mode);
  e.attributes |= directory ? kAttrDirectory : kAttrArchive;
  if ((st.stx_mode & S_IWUSR) == 0) e.attributes |= kAttrReadOnly;
  // A name such as ".x" is hidden, while "." (length 1) and ".." are not.
  if (e.name.size() > 1 && e.name[0] == '.' && e.name != "..") e.attributes |= kAttrHidden;
  if (st.stx_attributes & STATX_ATTR_COMPRESSED) e.attributes |= kAttrCompressed;
  e.mode = st.stx_mode;
  e.size = directory ? 0 : st.stx_size;
  e.lastWriteTime = st.stx_mtime.tv_sec;
  e.lastWriteNanoseconds = st.stx_mtime.tv_nsec;
  e.lastAccessTime = st.stx_atime.tv_sec;
  e.lastAccessNanoseconds = st.stx_atime.tv_nsec;
  // The birth time is used only when stx_mask says the file system supplied it.
  const struct statx_timestamp& created = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime;
  e.creationTime = created.tv_sec;
  e.creationNanoseconds = created.tv_nsec;
  return e;
}

}  // namespace stowline
