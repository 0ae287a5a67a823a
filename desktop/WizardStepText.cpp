/*
 * Gives the explanatory text the wizard shows for a step, chosen by the step and, on the list, run
 * and restore-point steps, by the task or by the archive flag. Each text passes through
 * QCoreApplication::translate under the context "WizardStepText". The English text is the lookup
 * key, so changing a wording without updating the catalogues shows the new English instead of the
 * translation. A step or task without a case here gives an empty string, which the header
 * documents as meaning the step has no text.
 */
#include "desktop/WizardStepText.h"

#include <QCoreApplication>

#include "desktop/WizardTasks.h"

#include <QCoreApplication>

namespace stowline {

QString WizardStepText(int step, int task, bool restoreFromArchive) {
  switch (step) {
    // The list step's wording depends on the task. Create has no text here because its step
    // sequence in TaskSteps never includes the list step.
    case StepList:
      switch (task) {
        case TaskModify:
          return QCoreApplication::translate("WizardStepText", "Please select a backup configuration to be modified and press the 'Next' button.");
        case TaskDelete:
          return QCoreApplication::translate("WizardStepText", "Please select a backup configuration to be deleted and press the 'Next' button.");
        case TaskStatus:
          // The label shows the text as it is: one "&".
          return QCoreApplication::translate("WizardStepText", 
              "You can see status of all scheduled backups on this page. Please see help for all possible "
              "status messages. Please select a backup configuration and press the 'Next' button to see "
              "backup & restore logs.");
        case TaskRestore:
          return QCoreApplication::translate("WizardStepText", 
              "Please select a backup configuration to be restored and press the 'Next' button to proceed. "
              "If your configuration has been lost then please select the last option on the list.");
        case TaskExecute:
          return QCoreApplication::translate("WizardStepText", 
              "Please select a backup configuration to be executed and press the 'Next' button to proceed.");
        default:
          return {};
      }
    // Only the source step itself has text; the filter steps 4 to 7 and the backup-type step 8
    // have no case and fall to the empty default.
    case StepSource:
      return QCoreApplication::translate("WizardStepText", 
          "Please select at least one directory you would like to backup. Check box on white background will "
          "backup selected directory and all subfolders. Check box on gray background will backup only "
          "selected directory and zero or more subfolders (but not all).");
    // The storage choices named here are the user's options for where backups go, and the whole
    // string is one catalogue entry.
    case StepBackupFile:
      return QCoreApplication::translate("WizardStepText",
          "Please choose where the backups are stored: a folder, an FTP server, your MEGA cloud account (its "
          "e-mail address and password) or an rclone remote set up with \"rclone config\".");
    // One sentence covers both the schedule and the removal of old backup sets, so translators see
    // them together.
    case StepSchedule:
      return QCoreApplication::translate(
          "WizardStepText",
          "Please choose when the backup runs, and how often a new full backup begins a backup set: older "
          "sets are removed after each successful backup once no keep rule keeps them.");
    case StepName:
      return QCoreApplication::translate("WizardStepText", 
          "Please enter the name of the configuration. This name will be shown in the Status of backups window.");
    // The run step appears in the create, modify, restore and execute tasks. Only restore reaches
    // it as a wait while work is done; every other task gets the question about running now.
    case StepRun:
      if (task == TaskRestore) return QCoreApplication::translate("WizardStepText", "Please wait while the application restores saved backup archive.");
      return QCoreApplication::translate("WizardStepText", 
          "If you want to execute the saved backup configuration now, please select the 'Yes' radio button and "
          "then press the 'Next' button.");
    case StepBackupLog:
      return QCoreApplication::translate("WizardStepText", "Detailed log information from the last backup operation is displayed below.");
    // The restore task reaches this step after the restore-source step. restoreFromArchive picks
    // between choosing an archive file and choosing a date.
    case StepRestorePoint:
      if (restoreFromArchive)
        return QCoreApplication::translate("WizardStepText", 
            "Please choose archive from which backup will be restored. If your backups were incremental, all "
            "archives created prior to the selected file will also be restored.");
      return QCoreApplication::translate("WizardStepText", "Please choose date from which backup will be restored.");
    // The example path shows that the target is the parent of the folder that was backed up, not
    // the folder itself.
    case StepRestoreTarget:
      return QCoreApplication::translate("WizardStepText", 
          "Please choose the folder where backup will be restored. Please note - if you selected "
          "/home/john/Documents folder for backup then now select /home/john folder.");
    case StepRestoreLog:
      return QCoreApplication::translate("WizardStepText", "Detailed log information from the last restore operation is displayed below.");
    case StepRestoreSource:
      return QCoreApplication::translate("WizardStepText", "Please enter directory where backup archives are stored.");
    // The home step 0 and steps 4 to 8 land here and show no text.
    default:
      return {};
  }
}

}  // namespace stowline
