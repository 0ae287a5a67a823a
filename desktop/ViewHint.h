// Notifications the document broadcasts to its views, and their argument.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/BackupTypes.h"

namespace stowline {

class CStowlineDoc;

enum ViewHint : int {
  HintSettingsLoaded = 1026,
  HintCollect = 1027,
  HintSaveNamed = 1028,
  HintAskName = 1029,
  HintShowManager = 1030,
  HintStatus = 1031,
  HintRunEnded = 1032,
  HintLoaded = 1034,
  HintWriteSelection = 1035,
  HintReadSelection = 1036,
  HintResetSelection = 1037,
  HintWizardStep = 1040,
  HintWizardNext = 1041,
  HintWizardAdvance = 1042,
  HintSuggestName = 1043,
  HintRunStarted = 1044,
  HintRunStopped = 1045,
  HintConfigPath = 1049,
  HintConfigSelected = 1051,
  HintProgress = 1054,
  HintArchivesListed = 1056,
  // The running operation's overall figures (text).
  HintRunFigures = 1071,
};

// The optional argument of a notification; each hint uses the member its
// table entry names (text, number, selection map or archive list).
struct HintArgument {
  QString text;
  int64_t number = 0;
  std::map<std::string, std::string> selection;  // path -> "3" or "2"
  std::vector<CArchiveInfo> archives;
  CStowlineDoc* document = nullptr;

  static HintArgument Text(const QString& text) {
    HintArgument a;
    a.text = text;
    return a;
  }
  static HintArgument Number(int64_t number) {
    HintArgument a;
    a.number = number;
    return a;
  }
};

}  // namespace stowline
