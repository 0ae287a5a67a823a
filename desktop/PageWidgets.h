// Small builders for the numbered widgets the pages share: groups, push
// buttons, report-style lists and read-only log panes.
#pragma once

#include <QString>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace stowline {

QGroupBox* NumberedGroup(const QString& title, int id, QWidget* parent);
QPushButton* NumberedButton(const QString& text, int id, QWidget* parent);
// A list of rows: single selection, whole rows, no tree lines.
QTreeWidget* NewReportList(int id, QWidget* parent);
// Fills `group` with a read-only log pane.
QPlainTextEdit* NewLogPane(QGroupBox* group, int id);
// Gives `row` (or nothing, when null) the focus and the only selection.
void FocusListRow(QTreeWidget* list, QTreeWidgetItem* row);

}  // namespace stowline
