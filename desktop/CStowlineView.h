// The main view: hosts the pages. In classic mode they sit behind the tabs
// of CQdOptionsTab.
#pragma once

#include <vector>

#include "desktop/CSLFormView.h"

namespace stowline {

class CQdOptionsTab;
class COutputView;
class CFilterView;
class CBackupView;
class CRestoreView;

class CStowlineView : public CSLFormView {
  Q_OBJECT
 public:
  // Page indexes, also the tab order.
  enum Page { kOptions = 0, kFilters = 1, kManager = 2, kRestore = 3 };

  explicit CStowlineView(CStowlineDoc* document, QWidget* parent = nullptr);

  // Creates the pages and registers them with the document after this view.
  void CreatePages();
  void OnUpdate(ViewHint hint, const HintArgument& argument) override;

  CQdOptionsTab* Tabs() const { return tabs_; }
  void ShowPage(Page page);
  COutputView* Options() const { return options_; }
  CFilterView* Filters() const { return filters_; }
  CBackupView* Manager() const { return manager_; }
  CRestoreView* Restore() const { return restore_; }

 private:
  CQdOptionsTab* tabs_;
  COutputView* options_ = nullptr;
  CFilterView* filters_ = nullptr;
  CBackupView* manager_ = nullptr;
  CRestoreView* restore_ = nullptr;
};

}  // namespace stowline
