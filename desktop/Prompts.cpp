/*
 * Routes every dialog, folder choice and opened address through a handler that can be replaced, so
 * tests can answer them without a window. Each handler lives in a function-local static; while it
 * is empty, the real Qt dialog or desktop service runs. Message shows its box through Exec, so the
 * dialog handler answers message boxes as well.
 */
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
  // A question that offers No gets Yes as its default button.
  if (buttons & QMessageBox::No) box.setDefaultButton(QMessageBox::Yes);
  int result = Exec(box);
  return result;
}

QString Prompts::ChooseFolder(QWidget* parent, const QString& title, const QString& start,
                              const QStringList& firstPlaces) {
  // A folder handler that has been set receives only the title and the start folder, so
  // `firstPlaces` goes unused.
  if (FolderHook()) return FolderHook()(title, start);
  QFileDialog dialog(parent, title, start);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (!firstPlaces.isEmpty()) {
    // A desktop's own chooser lists the disks by itself; Qt's gets them here.
    QList<QUrl> places;
    for (const QString& place : firstPlaces) places.append(QUrl::fromLocalFile(place));
    // The given places come first, followed by the dialog's own places without repeating any.
    for (const QUrl& place : dialog.sidebarUrls())
      if (!places.contains(place)) places.append(place);
    dialog.setSidebarUrls(places);
  }
  // A cancelled dialog, or one with nothing selected, gives an empty string.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}

void Prompts::SetDialogHandler(DialogHandler handler) { DialogHook() = std::move(handler); }
void Prompts::SetFolderHandler(FolderHandler handler) { FolderHook() = std::move(handler); }

}  // namespace stowline
