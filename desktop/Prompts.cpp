#include "desktop/Prompts.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QUrl>

namespace stowline {
namespace {

Prompts::DialogHandler& DialogHook() {
  static Prompts::DialogHandler handler;
  return handler;
}

Prompts::FolderHandler& FolderHook() {
  static Prompts::FolderHandler handler;
  return handler;
}

Prompts::UrlHandler& UrlHook() {
  static Prompts::UrlHandler handler;
  return handler;
}

}  // namespace

bool Prompts::OpenUrl(const QUrl& url) {
  if (UrlHook()) return UrlHook()(url);
  return QDesktopServices::openUrl(url);
}

void Prompts::SetUrlHandler(UrlHandler handler) { UrlHook() = std::move(handler); }

int Prompts::Exec(QDialog& dialog) {
  if (DialogHook()) return DialogHook()(dialog);
  return dialog.exec();
}

int Prompts::Message(QWidget* parent, const QString& text, const QString& caption,
                     QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, caption, text, buttons, parent);
  if (buttons & QMessageBox::No) box.setDefaultButton(QMessageBox::Yes);
  int result = Exec(box);
  return result;
}

QString Prompts::ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
  if (FolderHook()) return FolderHook()(title, start);
  return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

void Prompts::SetDialogHandler(DialogHandler handler) { DialogHook() = std::move(handler); }
void Prompts::SetFolderHandler(FolderHandler handler) { FolderHook() = std::move(handler); }

}  // namespace stowline
