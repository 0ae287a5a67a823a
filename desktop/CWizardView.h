// The wizard's home page: the tasks the user can start, and the program's
// own links (exit, about, help).
#pragma once

#include <vector>

#include "desktop/CSLFormView.h"

class QGridLayout;

namespace stowline {

class CQdStatic;

class CWizardView : public CSLFormView {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 112;
  // Link number of the hidden switch to the classic window.
  static constexpr int kSwitchLink = 6;

  explicit CWizardView(CStowlineDoc* document, QWidget* parent = nullptr);

  void OnInitialUpdate() override;
  void OnUpdate(ViewHint hint, const HintArgument& argument) override;

  // What a click on a task's title, description or picture does.
  void StartTask(int task);
  // True when the links of task `task` are shown.
  bool IsTaskShown(int task) const;

 private:
  struct Link {
    int action;  // a task number, or one of the program links below
    std::vector<CQdStatic*> parts;
  };
  enum ProgramLink { kSwitch = 100, kExit, kAbout, kHelp };

  void AddLink(QGridLayout* grid, int row, int action, const char* icon, int pictureId,
               int titleId, const QString& title, int descriptionId, const QString& description);
  void OnLink(int action);
  bool SavedConfigurationExists() const;

  std::vector<Link> links_;
};

}  // namespace stowline
