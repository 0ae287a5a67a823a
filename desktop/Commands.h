// Command numbers of the main window, and the codes of the messages posted to it.
#pragma once

namespace stowline {

enum Command : int {
  CmdNew = 57600,
  CmdOpen = 57601,
  CmdSave = 57603,
  CmdExit = 57665,
  CmdRunBackup = 32774,
  CmdCancel = 32775,
  CmdRestore = 32778,
  CmdSwitchMode = 32781,
  CmdHelp = 57670,
  CmdHomepage = 32782,
  CmdSupport = 32784,
  CmdAbout = 57664,
  CmdNextTab = 32776,
  CmdPreviousTab = 32777,
  CmdNextPane = 57680,
  CmdPreviousPane = 57681,
  CmdResetSelection = 32768,
  // The files of the restore page's date, to restore some of them.
  CmdBrowseFiles = 32790,
};

enum FrameMessage : int {
  WM_RUN_STATUS = 1031,
  WM_SERVICE_RESTART = 1033,
  WM_RESTORE_LISTED = 1047,
  WM_RESTORE_DONE = 1048,
  WM_BACKUP_DONE = 1050,
  WM_START_RESTORE = 1052,
  WM_START_BACKUP = 1053,
  WM_LIST_ARCHIVES = 1055,
  WM_UPDATE_AVAILABLE = 1057,
};

// Answers of message boxes and of the "File exists" dialog.
enum DialogResult : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDYES = 6,
  IDNO = 7,
  IDYESTOALL = 1184,
  IDNOTOALL = 1186,
};

}  // namespace stowline
