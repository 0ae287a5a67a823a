/*
 * Builds the widgets that the pages share. Each one gets its number through SetControlId and
 * belongs to its Qt parent, so callers keep only the returned pointers.
 */
#include "desktop/PageWidgets.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "desktop/ControlId.h"

namespace stowline {

QGroupBox* NumberedGroup(const QString& title, int id, QWidget* parent) {
  auto* group = new QGroupBox(title, parent);
  SetControlId(group, id);
  return group;
}

QPushButton* NumberedButton(const QString& text, int id, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  SetControlId(button, id);
  return button;
}

QTreeWidget* NewReportList(int id, QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  SetControlId(list, id);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setAllColumnsShowFocus(true);
  return list;
}

QPlainTextEdit* NewLogPane(QGroupBox* group, int id) {
  // The layout belongs to the group, so the pane fills it; the pane also takes the group's title
  // as its accessible name.
  auto* box = new QVBoxLayout(group);
  auto* pane = new QPlainTextEdit(group);
  SetControlId(pane, id);
  pane->setReadOnly(true);
  pane->setAccessibleName(group->title());
  box->addWidget(pane);
  return pane;
}

void FocusListRow(QTreeWidget* list, QTreeWidgetItem* row) {
  // Clearing first makes `row` the only selected row; with null, the list ends with no current row
  // and no selection.
  list->clearSelection();
  list->setCurrentItem(row);
  if (row != nullptr) row->setSelected(true);
}

}  // namespace stowline
