// Stowline: the desktop program.
#include <QApplication>
#include <QCommandLineParser>

#include "desktop/CStowlineApp.h"
#include "desktop/Translations.h"

int main(int argc, char** argv) {
  // The application object must exist before any widget and before the parser processes the
  // arguments.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Stowline"));
  QApplication::setOrganizationName(QStringLiteral("Quenwick"));
  // setApplicationVersion gives the text that --version prints; the names are what Qt reports as
  // the application and organization.
  QApplication::setApplicationVersion(QStringLiteral("1.6"));
  QApplication::setDesktopFileName(QStringLiteral("com.quenwick.Stowline"));
  // Translations are installed before the parser's texts are translated below.
  stowline::Translations::Install();

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QCoreApplication::translate("main", "Stowline backs up folders into ZIP archives."));
  parser.addHelpOption();
  parser.addVersionOption();
  QCommandLineOption classic(QStringLiteral("classic"),
                             QCoreApplication::translate("main", "Start in the classic window and keep that mode."));
  QCommandLineOption wizard(QStringLiteral("wizard"),
                            QCoreApplication::translate("main", "Start in wizard mode and keep that mode."));
  parser.addOption(classic);
  parser.addOption(wizard);
  // process() ends the program itself for --help, --version or an unknown option.
  parser.process(app);
  // When both options are given, --classic wins; the mode is stored before the application object
  // is built, and with neither option nothing is stored.
  if (parser.isSet(classic)) stowline::CStowlineApp::StoreWizardMode(false);
  else if (parser.isSet(wizard)) stowline::CStowlineApp::StoreWizardMode(true);

  stowline::CStowlineApp stowline;
  // A failed InitInstance ends with exit code 1 before any window is shown.
  if (!stowline.InitInstance()) return 1;
  stowline.Show();
  return app.exec();
}
