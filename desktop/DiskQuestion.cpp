/*
 * Asks through Prompts, in a Yes/No question box titled Stowline, whether backups go from now on
 * to the disk that holds `target`.
 */
#include "desktop/DiskQuestion.h"

#include <QCoreApplication>

#include "desktop/Prompts.h"

namespace stowline {

bool AskToUseNewDisk(QWidget* parent, const QString& target) {
  const QString text =
      QCoreApplication::translate("DiskQuestion",
                                  "The target folder %1 is on another disk than before.\n"
                                  "Back up to this disk from now on?")
          .arg(target);
  // Only Yes gives true; No or a box closed without an answer gives false.
  return Prompts::Message(parent, text, QStringLiteral("Stowline"), QMessageBox::Question,
                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace stowline
