#include "app/TaggedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "common/Cp1251.h"
#include "service/Tags.h"

namespace tv::tagged {

bool readLines(const QString& path, QStringList* lines, QString* error) {
  lines->clear();
  if (error) error->clear();
  QFile f(path);
  if (!f.exists()) return false;
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = f.errorString();
    return false;
  }
  const QString text = cp1251::decode(f.readAll());
  QStringList parts = text.split(u'\n');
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
  QDir().mkpath(QFileInfo(path).absolutePath());
  QByteArray bytes;
  for (const QString& line : lines) bytes += cp1251::encode(line) + "\r\n";
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) {
    if (error) *error = f.errorString();
    return false;
  }
  if (f.write(bytes) != bytes.size()) {
    if (error) *error = f.errorString();
    f.cancelWriting();
    return false;
  }
  if (!f.commit()) {
    if (error) *error = f.errorString();
    return false;
  }
  return true;
}

}  // namespace tv::tagged
