// The main view: hosts the pages. In classic mode they sit behind the tabs
// of CQdOptionsTab; in wizard mode one page (or one group of it) is shown at
// a time on a white panel, with the step's explanation above it and Back,
// Next and Cancel below.
#pragma once

#include <QImage>
#include <vector>

#include "desktop/CSLFormView.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace stowline {

class CBackupView;
class CFilterView;
class COutputView;
class CQdOptionsTab;
class CQdStatic;
class CRestoreView;
class CRunView;
class CWizardView;

class CStowlineView : public CSLFormView {
  Q_OBJECT
 public:
  // Page indexes: the tab order, and the pages' identity in the wizard.
  enum Page { kOptions = 0, kFilters = 1, kManager = 2, kRestore = 3, kHome = 4, kTree = 5, kRun = 6 };
  // The client size of the wizard's window.
  static constexpr int kWidth = 750;
  static constexpr int kHeight = 600;

  explicit CStowlineView(CStowlineDoc* document, QWidget* parent = nullptr);

  // Creates the pages and registers them with the document after this view.
  // In wizard mode the source tree `tree` becomes page 5.
  void CreatePages(CSLFormView* tree);
  void OnUpdate(ViewHint hint, const HintArgument& argument) override;

  CQdOptionsTab* Tabs() const { return tabs_; }
  void ShowPage(Page page);
  COutputView* Options() const { return options_; }
  CFilterView* Filters() const { return filters_; }
  CBackupView* Manager() const { return manager_; }
  CRestoreView* Restore() const { return restore_; }
  CWizardView* Home() const { return home_; }
  CRunView* RunPage() const { return run_; }

  // The wizard's buttons.
  void Next();
  void Back();
  void Cancel();
  QPushButton* NextButton() const { return next_; }
  QPushButton* BackButton() const { return back_; }
  QPushButton* CancelButton() const { return cancel_; }
  QString Explanation() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildWizardControls();
  void PlaceWizardControls();
  void ShowStep();
  void Advance();
  void GoTo(int index);
  QImage DrawBackground(QSize size) const;

  CQdOptionsTab* tabs_;
  COutputView* options_ = nullptr;
  CFilterView* filters_ = nullptr;
  CBackupView* manager_ = nullptr;
  CRestoreView* restore_ = nullptr;
  CWizardView* home_ = nullptr;
  CSLFormView* tree_ = nullptr;
  CRunView* run_ = nullptr;
  std::vector<CSLFormView*> wizardPages_;  // wizard mode: every page, by index

  QLabel* header_ = nullptr;
  QGroupBox* information_ = nullptr;
  CQdStatic* explanation_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;
  QImage background_;
};

}  // namespace stowline
