#include "desktop/CQdStatic.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QUrl>

#include "desktop/ControlId.h"
#include "desktop/Prompts.h"

namespace stowline {

CQdStatic::CQdStatic(const QString& text, int id, QWidget* parent) : QLabel(text, parent) {
  // Id 0 means the label gets no control id.
  if (id != 0) SetControlId(this, id);
  // The text may already be an address, so the cursor is set from the start.
  UpdateCursor();
}

void CQdStatic::SetFont(int points, bool bold) {
  QFont f = font();
  f.setPointSize(points);
  f.setBold(bold);
  setFont(f);
}

void CQdStatic::SetTextColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, color);
  setPalette(p);
}

void CQdStatic::SetLink(bool link) {
  link_ = link;
  UpdateCursor();
}

bool CQdStatic::IsLink() const { return link_ || text().startsWith(QLatin1String("http://")); }

void CQdStatic::UpdateCursor() {
  if (IsLink()) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);  // links are reachable from the keyboard
  } else {
    unsetCursor();
  }
}

void CQdStatic::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Only a left release still inside the label activates it, so pressing and dragging off cancels.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  // A link that is only marked by SetLink emits clicked but opens nothing.
  if (text().startsWith(QLatin1String("http://"))) Prompts::OpenUrl(QUrl(text()));
  emit clicked();
}

void CQdStatic::keyPressEvent(QKeyEvent* event) {
  // Space and both Enter keys activate a link as a click would. Other keys, and any key on a plain
  // label, go to QLabel.
  if (IsLink() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                   event->key() == Qt::Key_Enter)) {
    if (text().startsWith(QLatin1String("http://"))) Prompts::OpenUrl(QUrl(text()));
    emit clicked();
    return;
  }
  QLabel::keyPressEvent(event);
}

}  // namespace stowline
