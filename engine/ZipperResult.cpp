// The recorded result of an operation: keys in the configuration, the run
// log beside it, and the caller's result text.
#include "config/AppFolder.h"
#include "config/ConfigFile.h"
#include "engine/CZipperImplementation.h"
#include "engine/RunLog.h"
#include "platform/FileUtil.h"
#include "platform/Utf.h"

namespace stowline {

// The order of steps matters: the configuration's result keys and the run log come first, then the
// failure count, then the caller's RunControl. A configuration file that no longer exists gets no
// keys and no log, but the failure count and the caller's result are still updated.
void CZipperImplementation::RecordResult(const std::string& status) {
  const bool exists = PathExists(configurationPath_);
  if (exists) {
    // Only backup runs write their result into the configuration. Other modes still get a run log.
    if (ModeIs(ModeBackup)) ConfigFile::WriteResult(configurationPath_, startTime_, status);

    RunLogContent log;
    log.mode = mode_;
    log.configurationName = config_.name;
    log.startTime = startTime_;
    log.restoreDate = restoreDate_;
    log.restoreFolder = restoreFolder_;
    log.targetPath = targetFolder_;
    log.filesConsidered = filesConsidered_;
    log.filesArchived = filesArchived_;
    log.filesFailed = filesFailed_;
    log.filesSkipped = filesSkipped_;
    log.foldersArchived = foldersArchived_;
    log.foldersFailed = foldersFailed_;
    log.archivesRemoved = archivesRemoved_;
    // A restore reports how far it got through the file map. Each entry whose restoreState has the
    // kRestoreDone bit set is counted, so a map of 10 entries with 7 marked done logs 7 of 10.
    if (fileMap_ && ModeIs(ModeRestore)) {
      log.hasFileMap = true;
      log.mapTotal = static_cast<int>(fileMap_->size());
      for (const auto& [name, info] : *fileMap_)
        if (info.restoreState & kRestoreDone) ++log.mapRestored;
    }
    log.status = status;
    // Written piece by piece: a run over a million files has a million lines.
    WritePrivateFile(LogPath(configurationPath_, !ModeIs(ModeBackup)),
                     [&](const std::function<bool(std::string_view)>& write) {
                       // The && chain stops at the first write that returns false. A failed head
                       // skips the lines and the tail, and the lambda returns that failure.
                       return write(FormatRunLogHead(log)) &&
                              logLines_.ForEach([&write](const char* data, size_t size) {
                                return write(std::string_view(data, size));
                              }) &&
                              write(FormatRunLogTail(log));
                     });
  }

  // When NextFailureCount gives no value, the count stays as it is. A new value is kept in memory
  // in every mode, but it is written to the file only for a backup whose configuration exists.
  if (auto next = ConfigFile::NextFailureCount(failureCount_, status)) {
    failureCount_ = *next;
    if (exists && ModeIs(ModeBackup)) ConfigFile::WriteFailureCount(configurationPath_, failureCount_);
  }

  if (runControl_) {
    std::u16string wide = Utf8ToUtf16(status);
    // The cap counts UTF-16 units, not bytes. A status of 5000 Cyrillic characters keeps 4095
    // characters, about 8190 UTF-8 bytes.
    if (wide.size() > 4095) wide.resize(4095);
    runControl_->resultText = Utf16ToUtf8(wide);
    // Any status that begins with "Success" in any ASCII case counts, including "Success - No new
    // files or folders to backup".
    runControl_->succeeded = StartsWithIgnoreAsciiCase(status, "Success");
  }
}

}  // namespace stowline
