// The wizard's tasks: each a fixed sequence of steps that starts and ends at
// the home step. A step is one page, or one group of controls of a page.
#pragma once

#include <vector>

namespace stowline {

enum WizardTask : int {
  TaskCreate = 0,
  TaskModify = 1,
  TaskDelete = 2,
  TaskStatus = 3,
  TaskRestore = 4,
  TaskExecute = 5,
};

enum WizardStep : int {
  StepHome = 0,
  StepList = 1,
  StepSource = 2,
  StepNameFilter = 4,  // then the date, size and attribute filters (5 to 7)
  StepBackupType = 8,
  StepBackupFile = 9,
  StepSchedule = 10,
  StepName = 11,
  StepRun = 12,
  StepBackupLog = 13,
  StepRestorePoint = 14,
  StepRestoreTarget = 15,
  StepRestoreLog = 16,
  StepRestoreSource = 17,
};

inline const std::vector<int>& TaskSteps(int task) {
  static const std::vector<std::vector<int>> kTasks = {
      {0, 2, 9, 10, 11, 12, 13, 0},      // create
      {0, 1, 2, 9, 10, 12, 13, 0},       // modify
      {0, 1, 0},                         // delete
      {0, 1, 13, 16, 0},                 // status
      {0, 1, 17, 14, 15, 12, 16, 0},     // restore
      {0, 1, 12, 13, 0},                 // execute
  };
  static const std::vector<int> kHomeOnly = {0};
  return task >= 0 && task < int(kTasks.size()) ? kTasks[size_t(task)] : kHomeOnly;
}

}  // namespace stowline
