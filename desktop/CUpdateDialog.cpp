/*
 * Builds the "Update is available" dialog from the two version strings and the server's change
 * list. Each caption is tied to its value by buddy and accessible name, and every control gets a
 * number through SetControlId, so FindControl can reach it by that number. The Yes and No buttons
 * end the dialog with IDYES or IDNO. reject turns Esc and the window's close button into IDNO, so
 * exec never returns anything else.
 */
#include "desktop/CUpdateDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "desktop/Commands.h"
#include "desktop/ControlId.h"

namespace stowline {

namespace {

// Every label is plain text, so a version string or caption holding "<" is shown as typed and
// never read as rich text.
QLabel* Label(QWidget* parent, int id, const QString& text) {
  auto* label = new QLabel(text, parent);
  SetControlId(label, id);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

CUpdateDialog::CUpdateDialog(const QString& yourVersion, const QString& latestVersion,
                             const QString& changes, QWidget* parent)
    : QDialog(parent) {
  SetControlId(this, kDialogId);
  setWindowTitle(tr("Update is available"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label(this, 1202, tr("New version is available.")));

  auto* versions = new QGridLayout;
  QLabel* yours = Label(this, kYourVersionId, yourVersion);
  QLabel* latest = Label(this, kLatestVersionId, latestVersion);
  // Only the latest version can be selected with the mouse, so it can be copied.
  latest->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QLabel* yoursCaption = Label(this, 1203, tr("Your version:"));
  QLabel* latestCaption = Label(this, 1205, tr("The latest version:"));
  yoursCaption->setBuddy(yours);
  latestCaption->setBuddy(latest);
  // The caption's text becomes the value's accessible name, so a screen reader announces a version
  // together with what it is.
  yours->setAccessibleName(yoursCaption->text());
  latest->setAccessibleName(latestCaption->text());
  versions->addWidget(yoursCaption, 0, 0);
  versions->addWidget(yours, 0, 1);
  versions->addWidget(latestCaption, 1, 0);
  versions->addWidget(latest, 1, 1);
  versions->setColumnStretch(1, 1);
  layout->addLayout(versions);

  QLabel* changesCaption =
      Label(this, 1207, tr("List of changes since your version has been released:"));
  layout->addWidget(changesCaption);
  auto* list = new QTextEdit(this);
  SetControlId(list, kChangesId);
  list->setReadOnly(true);
  list->setAcceptRichText(false);
  // The server's text is shown as it is, never read as markup.
  list->setPlainText(changes);
  changesCaption->setBuddy(list);
  list->setAccessibleName(changesCaption->text());
  // Stretch 1 gives the change list all extra height when the dialog grows.
  layout->addWidget(list, 1);

  QLabel* question = Label(
      this, 1208,
      tr("Do you want to download and install the current version? Update is recommended."));
  question->setWordWrap(true);
  layout->addWidget(question);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // QT_TRANSLATE_NOOP only marks the texts for the translation tools under the class's qualified
  // name; tr(text) below translates them at run time, which works only while that context matches
  // the class.
  const std::pair<const char*, int> kButtons[] = {{QT_TRANSLATE_NOOP("stowline::CUpdateDialog", "&Yes"), IDYES}, {QT_TRANSLATE_NOOP("stowline::CUpdateDialog", "&No"), IDNO}};
  for (const auto& [text, id] : kButtons) {
    auto* button = new QPushButton(tr(text), this);
    SetControlId(button, id);
    // Auto-default is off on both buttons, so Enter always means Yes (the default) and not
    // whichever button has focus.
    button->setAutoDefault(false);
    if (id == IDYES) button->setDefault(true);
    const int result = id;
    // `result` is captured by value, so each button ends the dialog with its own code: 6 for Yes,
    // 7 for No.
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  // At least 440 by 360, and larger when the content asks for more.
  resize(sizeHint().expandedTo(QSize(440, 360)));
}

// QDialog::reject would end with 0; done(IDNO) lets the caller test only for IDYES and IDNO.
void CUpdateDialog::reject() { done(IDNO); }

}  // namespace stowline
