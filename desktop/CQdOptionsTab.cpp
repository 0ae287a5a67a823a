/*
 * A tab widget that holds the pages under control id 1063 and never replaces a page already in
 * place. The page order is set by the index each caller gives. Ctrl+Tab style stepping wraps at
 * both ends and moves the focus to the tab row.
 */
#include "desktop/CQdOptionsTab.h"

#include <QTabBar>

#include "desktop/CSLFormView.h"
#include "desktop/ControlId.h"

namespace stowline {

CQdOptionsTab::CQdOptionsTab(QWidget* parent) : QTabWidget(parent) {
  SetControlId(this, 1063);
  setAccessibleName(QStringLiteral("Pages"));
}

void CQdOptionsTab::AddPage(CSLFormView* page, const QString& title, int index) {
  // With 2 pages, index 1 is ignored and index 2 is inserted. An index past the end is simply
  // appended, as insertTab does.
  if (index < count()) return;
  insertTab(index, page, title);
}

void CQdOptionsTab::SelectNext() {
  if (count() == 0) return;
  // With 3 pages, index 2 steps to 0.
  setCurrentIndex((currentIndex() + 1) % count());
  tabBar()->setFocus(Qt::ShortcutFocusReason);
}

void CQdOptionsTab::SelectPrevious() {
  if (count() == 0) return;
  // Adding count() keeps the left side non-negative, so index 0 of 3 gives (0 + 3 - 1) % 3 = 2.
  setCurrentIndex((currentIndex() + count() - 1) % count());
  tabBar()->setFocus(Qt::ShortcutFocusReason);
}

}  // namespace stowline
