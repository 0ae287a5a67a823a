// The tab control of classic mode: one tab per page, in the pages' order.
#pragma once

#include <QTabWidget>

namespace stowline {

class CSLFormView;

class CQdOptionsTab : public QTabWidget {
  Q_OBJECT
 public:
  explicit CQdOptionsTab(QWidget* parent = nullptr);

  // Adds `page` at `index` under `title`; nothing when that index has a page.
  void AddPage(CSLFormView* page, const QString& title, int index);
  // Ctrl+Tab and Ctrl+Shift+Tab: the next or previous page, wrapping around;
  // the focus moves to the tab row.
  void SelectNext();
  void SelectPrevious();
};

}  // namespace stowline
