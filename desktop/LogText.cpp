/*
 * Reads a log file as UTF-8 and joins its lines with "\n", dropping the final newline and each
 * trailing "\r": "a\r\nb\n" becomes "a\nb".
 */
#include "desktop/LogText.h"

#include <QStringList>

#include "platform/FileUtil.h"

namespace stowline {

QString ReadLogText(const QString& path) {
  std::optional<std::string> bytes = ReadFileBytes(path.toStdString());
  if (!bytes) return {};
  QStringList lines = QString::fromUtf8(bytes->data(), qsizetype(bytes->size())).split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  for (QString& line : lines)
    if (line.endsWith('\r')) line.chop(1);
  return lines.join('\n');
}

}  // namespace stowline
