/*
 * Builds the "File exists" question: a question icon, the path as selectable plain text, and a row
 * of five buttons. Each button closes the dialog with its own result number, and Ask hands that
 * number back through Prompts::Exec. Esc and closing the window go through reject, which also ends
 * with IDCANCEL, so every way out gives one of the five numbers.
 */
#include "desktop/COverwriteDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "desktop/Commands.h"
#include "desktop/ControlId.h"
#include "desktop/Prompts.h"

namespace stowline {

COverwriteDialog::COverwriteDialog(const QString& path, QWidget* parent) : QDialog(parent) {
  SetControlId(this, kDialogId);
  setWindowTitle(tr("File exists"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* picture = new QLabel(this);
  // The icon takes the style's message box icon size, so it matches the platform's own message
  // boxes.
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  picture->setPixmap(
      style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(size, size));
  picture->setAlignment(Qt::AlignTop);
  top->addWidget(picture);
  auto* texts = new QVBoxLayout;
  texts->addWidget(new QLabel(
      tr("There is already a file with the same name in this location"), this));
  auto* file = new QLabel(path, this);
  SetControlId(file, kPathId);
  file->setWordWrap(true);
  // Plain text, so a file name containing markup characters is shown as it is rather than
  // rendered.
  file->setTextFormat(Qt::PlainText);
  file->setTextInteractionFlags(Qt::TextSelectableByMouse);
  texts->addWidget(file);
  texts->addWidget(new QLabel(tr("Do you want to replace this file?"), this));
  top->addLayout(texts, 1);
  layout->addLayout(top);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // QT_TRANSLATE_NOOP only marks the labels for extraction; tr(text) in the loop translates them,
  // under the same context.
  const std::pair<const char*, int> kButtons[] = {{QT_TRANSLATE_NOOP("stowline::COverwriteDialog", "Yes"), IDYES},
                                                  {QT_TRANSLATE_NOOP("stowline::COverwriteDialog", "Yes to all"), IDYESTOALL},
                                                  {QT_TRANSLATE_NOOP("stowline::COverwriteDialog", "No"), IDNO},
                                                  {QT_TRANSLATE_NOOP("stowline::COverwriteDialog", "No to all"), IDNOTOALL},
                                                  {QT_TRANSLATE_NOOP("stowline::COverwriteDialog", "Cancel"), IDCANCEL}};
  for (const auto& [text, id] : kButtons) {
    auto* button = new QPushButton(tr(text), this);
    SetControlId(button, id);
    // No button becomes the default just by taking focus; only No is the default, so pressing
    // Enter never replaces a file.
    button->setAutoDefault(false);
    if (id == IDNO) button->setDefault(true);
    // The number is copied into a plain variable so the lambda captures a value rather than the
    // structured binding.
    const int result = id;
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  setAccessibleDescription(path);
}

void COverwriteDialog::reject() { done(IDCANCEL); }

int COverwriteDialog::Ask(QWidget* parent, const QString& path) {
  COverwriteDialog dialog(path, parent);
  return Prompts::Exec(dialog);
}

}  // namespace stowline
