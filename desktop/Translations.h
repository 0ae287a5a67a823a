// The program's texts in the user's language: Qt's catalogues for the
// locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG as usual), looked for beside
// the installed program and in the build tree. Texts that are stored or read
// by other programs never pass through them.
#pragma once

#include <QLocale>
#include <QString>

namespace stowline {

class Translations {
 public:
  // Loads the program's catalogue and Qt's own for `locale` into the
  // application; English needs none. True when the program's was found.
  static bool Install(const QLocale& locale = QLocale::system());
  // Takes them out again (tests switch languages).
  static void Remove();
  // Where the program's catalogues were looked for, first hit wins.
  static QStringList Folders();
};

}  // namespace stowline
