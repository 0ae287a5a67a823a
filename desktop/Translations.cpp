/*
 * Installs the program's translation catalogue and Qt's own into the application, keeping the
 * translators in a function-local static so they outlive the call that installed them. Install
 * first calls Remove, so switching locale replaces the pair instead of stacking another. Qt's
 * catalogue is loaded only after the program's was found, and Remove takes each translator out of
 * the application before destroying it.
 */
#include "desktop/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>
#include <memory>

namespace stowline {
namespace {

// Holds the installed translators, which the application uses but does not own; each must stay
// alive for as long as it is installed.
struct Installed {
  std::unique_ptr<QTranslator> program;
  std::unique_ptr<QTranslator> qt;
};

Installed& Current() {
  static Installed installed;
  return installed;
}

}  // namespace

// The folder beside the installed program comes first and the build-tree folder, when compiled in,
// second, so Install uses an installed catalogue in preference to a built one.
QStringList Translations::Folders() {
  QStringList folders{QCoreApplication::applicationDirPath() +
                      QStringLiteral("/../share/stowline/translations")};
#ifdef STOWLINE_TRANSLATIONS_BUILD_DIR
  folders.append(QStringLiteral(STOWLINE_TRANSLATIONS_BUILD_DIR));
#endif
  return folders;
}

bool Translations::Install(const QLocale& locale) {
  Remove();
  auto program = std::make_unique<QTranslator>();
  bool found = false;
  for (const QString& folder : Folders()) {
    // "stowline_de_AT.qm", then "stowline_de.qm", for each preferred language.
    if (program->load(locale, QStringLiteral("stowline"), QStringLiteral("_"), folder)) {
      found = true;
      break;
    }
  }
  // With no program catalogue, as for English, Qt's catalogue is not loaded either and nothing is
  // installed.
  if (!found) return false;
  QCoreApplication::installTranslator(program.get());
  Current().program = std::move(program);
  // Qt's own texts (standard buttons, the file chooser) when Debian ships them.
  auto qt = std::make_unique<QTranslator>();
  if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qt.get());
    Current().qt = std::move(qt);
  }
  return true;
}

void Translations::Remove() {
  Installed& installed = Current();
  // The translator is removed before reset so the application is not left holding a destroyed
  // translator; an empty slot skips the removal and is only reset.
  for (auto* slot : {&installed.program, &installed.qt}) {
    if (*slot) QCoreApplication::removeTranslator(slot->get());
    slot->reset();
  }
}

}  // namespace stowline
