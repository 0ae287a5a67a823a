/*
 * Formats a run's progress figures in the user's locale, with sizes in SI units to one decimal.
 */
#include "desktop/ProgressFigures.h"

#include <QCoreApplication>
#include <QLocale>

namespace stowline {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("ProgressFigures", text); }

QString Count(uint64_t value) { return QLocale().toString(static_cast<qulonglong>(value)); }

QString Bytes(uint64_t bytes) {
  return QLocale().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeSIFormat);
}

QString TimeLeft(int64_t seconds) {
  if (seconds < 60) return Tr("about %1 s left").arg(seconds);
  // Minutes round to the nearest one: 89 s gives 1 min, 90 s gives 2, and 3725 s gives 62 min,
  // shown as "about 1 h 2 min left".
  const int64_t minutes = (seconds + 30) / 60;
  if (minutes < 60) return Tr("about %1 min left").arg(minutes);
  return Tr("about %1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

}  // namespace

QString ProgressFigures(const RunProgress& p) {
  // Before the totals are known, only the count of files found is shown, or nothing while that
  // count is zero.
  if (!p.totalsKnown) return p.filesFound ? Tr("%1 files found").arg(Count(p.filesFound)) : QString();
  QString text = Tr("%1 / %2 files, %3 / %4")
                     .arg(Count(p.filesDone), Count(p.filesTotal), Bytes(p.bytesDone), Bytes(p.bytesTotal));
  if (p.bytesPerSecond > 0) text += Tr(", %1/s").arg(Bytes(static_cast<uint64_t>(p.bytesPerSecond)));
  // The time left is shown only when it is known and bytes remain to be done.
  if (p.secondsLeft >= 0 && p.bytesDone < p.bytesTotal) text += QStringLiteral(", ") + TimeLeft(p.secondsLeft);
  return text;
}

}  // namespace stowline
