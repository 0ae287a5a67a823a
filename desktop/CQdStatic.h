// A static text used as a label or as a link. A link shows the hand cursor
// and reports clicks; a text that is an address opens in the browser.
#pragma once

#include <QColor>
#include <QLabel>

namespace stowline {

class CQdStatic : public QLabel {
  Q_OBJECT
 public:
  explicit CQdStatic(const QString& text, int id = 0, QWidget* parent = nullptr);

  // The desktop's font family at `points`, bold or not.
  void SetFont(int points, bool bold);
  void SetTextColor(const QColor& color);
  void SetLink(bool link);
  bool IsLink() const;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void UpdateCursor();

  bool link_ = false;
};

}  // namespace stowline
