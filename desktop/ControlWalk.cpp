/*
 * Saves and loads a form view's numbered controls. CollectControls walks the view's widgets and
 * turns each numbered one into a pair of its number and its value, both as UTF-16 text.
 * ApplyControls walks the same way and sets each widget from the "Settings" entry under its
 * number. Both ask the view about custom controls first, and only then go by widget kind. Password
 * edits pass through the scrambler, and numbers are written as decimal text.
 */
#include "desktop/ControlWalk.h"

#include <QDateTimeEdit>
#include <QSlider>
#include <algorithm>
#include <climits>
#include <functional>
#include <optional>

#include "config/Scrambler.h"
#include "desktop/CQdButton.h"
#include "desktop/CQdComboBox.h"
#include "desktop/CQdEdit.h"
#include "desktop/CQdRadioButton.h"
#include "desktop/CSLFormView.h"
#include "desktop/ControlId.h"
#include "platform/ProfileNumber.h"

namespace stowline {
namespace {

// Decimal text, e.g. 1204 becomes u"1204".
std::u16string Number(int64_t value) { return QString::number(value).toStdU16String(); }

// The file's button states are 0 clear, 1 checked, 2 indeterminate; Qt numbers
// checked and partially checked the other way round.
int64_t StoredState(Qt::CheckState state) {
  if (state == Qt::Checked) return 1;
  return state == Qt::PartiallyChecked ? 2 : 0;
}

Qt::CheckState StateOf(int64_t stored) {
  // Only 0 and 2 are special; 1 or any other value reads as checked.
  if (stored == 2) return Qt::PartiallyChecked;
  return stored == 0 ? Qt::Unchecked : Qt::Checked;
}

// Visits the widgets below `parent` depth first: each widget, then its
// children, then the next sibling. Nested views are not entered.
void Visit(const QObject* parent, const std::function<void(QWidget*)>& visit) {
  for (QObject* child : parent->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // Children that are not widgets are skipped, as is a nested form view together with everything
    // below it.
    if (widget == nullptr || qobject_cast<CSLFormView*>(widget) != nullptr) continue;
    visit(widget);
    // The recursion runs even for widgets the visitor ignores, so numbered controls inside
    // unnumbered containers are still reached.
    Visit(widget, visit);
  }
}

std::optional<std::u16string> ValueOf(const CSLFormView& view, QWidget* w, const Scrambler& s) {
  int id = ControlId(w);
  QString custom;
  // A custom control with a null value writes nothing (a list without a focused row).
  if (view.CustomValue(id, custom)) {
    if (custom.isNull()) return std::nullopt;
    return custom.toStdU16String();
  }
  if (auto* b = qobject_cast<CQdButton*>(w)) return Number(StoredState(b->checkState()));
  if (auto* r = qobject_cast<CQdRadioButton*>(w)) return Number(r->isChecked() ? 1 : 0);
  if (auto* e = qobject_cast<CQdEdit*>(w)) {
    std::u16string text = e->text().toStdU16String();
    // Password fields are stored scrambled; any other edit is stored as typed.
    return e->echoMode() == QLineEdit::Password ? s.Scramble(text) : text;
  }
  if (auto* c = qobject_cast<CQdComboBox*>(w))
    return c->isEditable() ? c->currentText().toStdU16String() : Number(c->currentIndex());
  // Stored as seconds since 1970.
  if (auto* d = qobject_cast<QDateTimeEdit*>(w)) return Number(d->dateTime().toSecsSinceEpoch());
  if (auto* sl = qobject_cast<QSlider*>(w)) return Number(sl->value());
  // A numbered widget of any other kind writes no entry.
  return std::nullopt;
}

void SetValue(CSLFormView& view, QWidget* w, const std::u16string& value, const Scrambler& s) {
  int id = ControlId(w);
  QString text = QString::fromStdU16String(value);
  // True from SetCustomValue means the view has taken the value itself.
  if (view.SetCustomValue(id, text)) return;
  bool empty = value.empty();
  int64_t number = ParseProfileNumber(text.toStdString());
  if (auto* e = qobject_cast<CQdEdit*>(w)) {
    e->setText(e->echoMode() == QLineEdit::Password ? QString::fromStdU16String(s.Unscramble(value))
                                                     : text);
  } else if (auto* c = qobject_cast<CQdComboBox*>(w)) {
    // An empty value leaves a fixed combo's selection as it was.
    if (c->isEditable()) c->setEditText(text);
    else if (!empty) c->setCurrentIndex(int(number));
  } else if (empty) {
    // An empty value leaves buttons, radio buttons, date fields and sliders unchanged, while edits
    // and editable combos are set to empty text.
    return;
  } else if (auto* b = qobject_cast<CQdButton*>(w)) {
    // A stored 2 on a two-state button makes it tristate first, so the partial state can be shown.
    if (number == 2 && !b->isTristate()) b->setTristate(true);
    // The value is clamped first, e.g. 7 gives 2 (partial) and -1 gives 0 (clear).
    b->setCheckState(StateOf(std::clamp<int64_t>(number, 0, 2)));
  } else if (auto* r = qobject_cast<CQdRadioButton*>(w)) {
    // Setting a radio button off would leave its group with none chosen.
    if (number != 0) r->setChecked(true);
  } else if (auto* d = qobject_cast<QDateTimeEdit*>(w)) {
    d->setDateTime(QDateTime::fromSecsSinceEpoch(number));
  } else if (auto* sl = qobject_cast<QSlider*>(w)) {
    // The value is clamped to the int range before the cast so it cannot wrap, e.g. 5000000000
    // becomes INT32_MAX; QSlider then limits it to its own range.
    sl->setValue(int(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX)));
  }
}

}  // namespace

std::vector<std::pair<std::u16string, std::u16string>> CollectControls(const CSLFormView& view,
                                                                       const Scrambler& scrambler) {
  std::vector<std::pair<std::u16string, std::u16string>> values;
  Visit(&view, [&](QWidget* w) {
    int id = ControlId(w);
    // Unnumbered widgets are neither saved nor loaded.
    if (id == 0) return;
    // Pairs come in visiting order, keyed by the decimal control number.
    if (auto value = ValueOf(view, w, scrambler)) values.emplace_back(Number(id), std::move(*value));
  });
  return values;
}

void ApplyControls(CSLFormView& view, const ProfileDocument& settings, const Scrambler& scrambler) {
  Visit(&view, [&](QWidget* w) {
    int id = ControlId(w);
    if (id == 0) return;
    auto value = settings.Get(u"Settings", Number(id));
    // A control with no saved entry keeps its current value.
    if (!value) return;
    if (value->size() > 1023) value->resize(1023);  // as the profile reader cuts it
    SetValue(view, w, *value, scrambler);
  });
}

}  // namespace stowline
