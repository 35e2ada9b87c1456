/*
 * Converts between CP1251 files and lists of lines, and between a line's tagged element and its
 * bare value. Reading strips the line ends that writing adds, so callers handle plain lines in
 * both directions.
 */
#include "app/TaggedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/Cp1251.h"
#include "common/SafeFile.h"
#include "common/SystemErrors.h"
#include "service/Tags.h"

namespace tv::tagged {

bool readLines(const QString& path, QStringList* lines, QString* error) {
  lines->clear();
  if (error) error->clear();
  QFile f(path);
  if (!f.exists()) return false;
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = fileErrorText(f);
    return false;
  }
  const QString text = cp1251::decode(f.readAll());
  QStringList parts = text.split(u'\n');
  // "a\r\nb\r\n" splits into "a\r", "b\r" and "", and the last part is dropped. An empty file
  // yields a single empty part, so it gives no lines.
  if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();  // after the last line end
  for (QString& line : parts)
    if (line.endsWith(u'\r')) line.chop(1);
  *lines = parts;
  return true;
}

QString value(const QString& line, const QString& tag) {
  return myfunc::FindTag2(u'<' + tag + u'>', QStringLiteral("</") + tag + u'>', line);
}

QString element(const QString& tag, const QString& value) {
  return u'<' + tag + u'>' + value + QStringLiteral("</") + tag + u'>';
}

bool writeLines(const QString& path, const QStringList& lines, QString* error) {
  // The program's own files: readable by the user only, replaced whole (see SafeFile.h).
  if (!safefile::makeFolder(QFileInfo(path).absolutePath())) {
    if (error) *error = QStringLiteral("Не удалось создать папку %1").arg(QFileInfo(path).absolutePath());
    return false;
  }
  QByteArray bytes;
  // An empty list makes an empty file, which readLines() turns back into an empty list.
  for (const QString& line : lines) bytes += cp1251::encode(line) + "\r\n";
  return safefile::writeAtomic(path, bytes, safefile::kPrivateFile, error);
}

}  // namespace tv::tagged
