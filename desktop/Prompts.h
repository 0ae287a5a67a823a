// Every question the program asks the user passes through here, so tests can
// answer it without a window blocking: modal dialogs, message boxes and the
// folder chooser.
#pragma once

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QUrl;
class QWidget;

namespace stowline {

class Prompts {
 public:
  // Gets the dialog ready to be shown; returns the result it would end with.
  using DialogHandler = std::function<int(QDialog& dialog)>;
  // Gets the chooser's title and start folder; returns the chosen folder or "".
  using FolderHandler = std::function<QString(const QString& title, const QString& start)>;

  // Shows `dialog` modally (or hands it to the handler) and returns its result.
  static int Exec(QDialog& dialog);

  // A message box; the answer is a QMessageBox::StandardButton.
  static int Message(QWidget* parent, const QString& text, const QString& caption,
                     QMessageBox::Icon icon,
                     QMessageBox::StandardButtons buttons = QMessageBox::Ok);
  static void Error(QWidget* parent, const QString& text) {
    Message(parent, text, QCoreApplication::translate("Prompts", "Error"), QMessageBox::Critical);
  }

  // The folder chooser; empty when cancelled. `firstPlaces` lead its list of
  // places.
  static QString ChooseFolder(QWidget* parent, const QString& title, const QString& start,
                              const QStringList& firstPlaces = {});

  // Opens an address (web page, mail, local file) in the desktop's program for it.
  using UrlHandler = std::function<bool(const QUrl& url)>;
  static bool OpenUrl(const QUrl& url);

  static void SetDialogHandler(DialogHandler handler);
  static void SetUrlHandler(UrlHandler handler);
  static void SetFolderHandler(FolderHandler handler);
};

}  // namespace stowline
