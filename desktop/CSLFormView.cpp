/*
 * Behaviour shared by all pages. It keeps the document and the page's dialog number. It ignores
 * change signals until MarkLoaded sets initialised_, so filling controls with their defaults never
 * marks the document modified. WatchValueControls routes the change signal of each numbered
 * control to OnControlChanged, and HintLoaded makes every page refresh its dependent controls.
 */
#include "desktop/CSLFormView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QSlider>

#include "desktop/CStowlineDoc.h"
#include "desktop/ControlId.h"

namespace stowline {

CSLFormView::CSLFormView(CStowlineDoc* document, int dialogId, QWidget* parent)
    : QWidget(parent), document_(document), dialogId_(dialogId) {}

void CSLFormView::OnInitialUpdate() {
  SetDefaults();
  MarkLoaded();
}

void CSLFormView::OnUpdate(ViewHint hint, const HintArgument&) {
  // After a configuration is loaded, each page re-evaluates its dependent controls.
  if (hint == HintLoaded) UpdateControlStates();
}

// By default a page has no custom-valued controls.
bool CSLFormView::CustomValue(int, QString&) const { return false; }
bool CSLFormView::SetCustomValue(int, const QString&) { return false; }

void CSLFormView::MarkLoaded() {
  initialised_ = true;
  UpdateControlStates();
}

void CSLFormView::OnControlChanged() {
  // Changes made during construction or SetDefaults, before MarkLoaded, are ignored.
  if (!initialised_) return;
  document_->SetModifiedFlag(true);
  UpdateControlStates();
}

bool CSLFormView::IsWizardMode() const { return document_->IsWizardMode(); }

void CSLFormView::WatchValueControls() {
  for (QWidget* w : findChildren<QWidget*>()) {
    // Controls without a number (id 0) are not watched.
    if (ControlId(w) == 0) continue;
    // QCheckBox is tested before QAbstractButton because it is one; other buttons are connected
    // only when checkable, so push buttons are skipped.
    if (auto* c = qobject_cast<QCheckBox*>(w)) {
      connect(c, &QCheckBox::stateChanged, this, &CSLFormView::OnControlChanged);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      if (b->isCheckable()) connect(b, &QAbstractButton::toggled, this, &CSLFormView::OnControlChanged);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      connect(e, &QLineEdit::textChanged, this, &CSLFormView::OnControlChanged);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      connect(c, &QComboBox::currentIndexChanged, this, &CSLFormView::OnControlChanged);
      if (c->isEditable()) connect(c, &QComboBox::editTextChanged, this, &CSLFormView::OnControlChanged);
    } else if (auto* d = qobject_cast<QDateTimeEdit*>(w)) {
      connect(d, &QDateTimeEdit::dateTimeChanged, this, &CSLFormView::OnControlChanged);
    } else if (auto* s = qobject_cast<QSlider*>(w)) {
      connect(s, &QSlider::valueChanged, this, &CSLFormView::OnControlChanged);
    }
  }
}

}  // namespace stowline
