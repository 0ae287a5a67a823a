// Starts the desktop program's main window on the display Qt is given
// (QT_QPA_PLATFORM, WAYLAND_DISPLAY, DISPLAY) and waits until the
// compositor shows it. Prints the platform and exits 0 when it appeared.
//   StowlineWindowCheck [--wizard]
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdio>

#include "desktop/CMainFrame.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/Commands.h"
#include "desktop/Translations.h"

using namespace stowline;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Translations::Install();
  const bool wizard = QApplication::arguments().contains(QStringLiteral("--wizard"));
  QTemporaryDir scratch;
  const QString appFolder = scratch.path() + "/Quenwick/Stowline/";
  QDir().mkpath(appFolder);
  CStowlineDoc doc(appFolder.toStdString(), wizard);
  CMainFrame frame(&doc, wizard);
  doc.NewDocument();
  if (wizard) doc.UpdateAllViews(HintWizardStep);
  frame.show();
  QDeadlineTimer deadline(20000);
  while (!(frame.windowHandle() && frame.windowHandle()->isExposed()) && !deadline.hasExpired())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const bool shown = frame.windowHandle() && frame.windowHandle()->isExposed();
  std::printf("platform %s: window %s (%dx%d)\n", qPrintable(QApplication::platformName()),
              shown ? "shown" : "NOT shown", frame.width(), frame.height());
  return shown ? 0 : 1;
}
