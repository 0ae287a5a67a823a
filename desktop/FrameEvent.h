// A message posted to the main window: one of the codes of Commands.h with
// its parameters. Workers post these; they never touch widgets.
#pragma once

#include <QEvent>
#include <QString>

namespace stowline {

class FrameEvent : public QEvent {
 public:
  static QEvent::Type EventType() {
    static const int type = QEvent::registerEventType();
    return static_cast<QEvent::Type>(type);
  }

  explicit FrameEvent(int code, int percent = 0, QString text = {})
      : QEvent(EventType()), code_(code), percent_(percent), text_(std::move(text)) {}

  int Code() const { return code_; }
  int Percent() const { return percent_; }
  const QString& Text() const { return text_; }

 private:
  int code_;
  int percent_;
  QString text_;
};

}  // namespace stowline
