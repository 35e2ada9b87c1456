#include "mail/MailStore.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "app/ShellGlobals.h"
#include "common/SafeFile.h"
#include "common/Seams.h"

namespace tv::mail {

namespace {

constexpr int kMaxNameBytes = 255;

QString letterTable(LetterKind kind) {
  return kind == LetterKind::Post ? QStringLiteral("ReadMailPost") : QStringLiteral("ReadMailClient");
}

// Cuts the text so that its UTF-8 form holds at most `bytes` bytes, never inside a
// character (nor between the halves of a surrogate pair).
QString cutUtf8(const QString& text, int bytes) {
  QString out;
  int used = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size();
    const QString ch = pair ? text.mid(i, 2) : text.mid(i, 1);
    const int n = static_cast<int>(ch.toUtf8().size());
    if (used + n > bytes) break;
    out += ch;
    used += n;
    if (pair) ++i;
  }
  return out;
}

// Keeps the extension whole and cuts the part before it.
QString fitName(const QString& name, int bytes) {
  if (name.toUtf8().size() <= bytes) return name;
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  QString ext = dot > 0 ? name.mid(dot) : QString();
  if (ext.toUtf8().size() > bytes / 2) ext.clear();
  const QString stem = ext.isEmpty() ? name : name.left(dot);
  return cutUtf8(stem, bytes - static_cast<int>(ext.toUtf8().size())) + ext;
}

bool sameBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  if (f.size() != bytes.size()) return false;
  return f.readAll() == bytes;
}

// Creates the folder and every missing folder above it, the user's alone.
bool makeFolder(const QString& root, const QString& folder) {
  return safefile::makeFolder(root) && safefile::makeFolder(folder);
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
  QString why;
  if (!safefile::writeAtomic(path, bytes, safefile::kPrivateFile, &why)) {
    if (error) *error = QStringLiteral("Не удалось сохранить файл вложения ") + path + QStringLiteral(": ") + why;
    return false;
  }
  return true;
}

QString sqlError(const QSqlQuery& q) { return QStringLiteral("Ошибка базы почты: ") + q.lastError().text(); }

}  // namespace

QString mailDateText(const QDateTime& date) {
  if (!date.isValid()) return QStringLiteral("1899-12-30 00:00:00");
  return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString dateFolderName(const QString& dateMail) {
  QDateTime d = QDateTime::fromString(dateMail.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!d.isValid()) d = QDateTime::fromString(dateMail.left(10), QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) return QStringLiteral("1899.12.30");
  return d.toString(QStringLiteral("yyyy.MM.dd"));
}

QString mailDataFolder() { return DataRoot::documentsFolder() + shell().start.pathuser; }

QString safeFileName(const QString& name) {
  QString n = name;
  const qsizetype cut = std::max(n.lastIndexOf(QLatin1Char('/')), n.lastIndexOf(QLatin1Char('\\')));
  if (cut >= 0) n = n.mid(cut + 1);
  QString clean;
  for (QChar c : n)
    if (c.unicode() >= 0x20 && c.unicode() != 0x7f && c.category() != QChar::Other_Control) clean += c;
  clean = clean.trimmed();
  if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String("..")) return {};
  return fitName(clean, kMaxNameBytes);
}

bool safeOwnerId(const QString& id) {
  return !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\')) &&
         !id.contains(QLatin1String("..")) && !id.contains(QChar(0));
}

QString attachmentFolder(const QString& dataFolder, LetterKind kind, const QString& ownerId,
                         const QString& dateMail) {
  QString owner;
  if (kind == LetterKind::Post)
    owner = QStringLiteral("idpost") + ownerId;
  else if (kind == LetterKind::Client && !ownerId.isEmpty())
    owner = QStringLiteral("idclient") + ownerId;
  else
    owner = QStringLiteral("Other");
  return dataFolder + QStringLiteral("/Mail/") + owner + QLatin1Char('/') + dateFolderName(dateMail);
}

QString attachmentPath(const QString& dataFolder, LetterKind kind, const QString& ownerId,
                       const QString& dateMail, const QString& fileName) {
  return attachmentFolder(dataFolder, kind, ownerId, dateMail) + QLatin1Char('/') + fileName;
}

QString copyName(const QString& fileName, int n) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString ext = dot >= 0 ? fileName.mid(dot + 1) : QString();
  const QString tail = QStringLiteral("(Копия)") + QString::number(n) + QLatin1Char('.') + ext;
  const int room = kMaxNameBytes - static_cast<int>(tail.toUtf8().size());
  return cutUtf8(fileName, std::max(room, 0)) + tail;
}

bool saveAttachment(const QString& dataFolder, LetterKind kind, const QString& ownerId,
                    const QString& dateMail, const QString& name, const QByteArray& bytes,
                    SavedAttachment* saved, QString* error) {
  const QString plain = safeFileName(name);
  if (plain.isEmpty()) {
    if (error) *error = QStringLiteral("Нет имени файла вложения");
    return false;
  }
  if (kind != LetterKind::Other && !safeOwnerId(ownerId)) {
    if (error) *error = QStringLiteral("Недопустимый код отправителя: ") + ownerId;
    return false;
  }
  const QString folder =
      attachmentFolder(dataFolder, kind, kind == LetterKind::Other ? QString() : ownerId, dateMail);
  if (!makeFolder(dataFolder, folder)) {
    if (error) *error = QStringLiteral("Не удалось создать папку ") + folder;
    return false;
  }
  QString chosen = plain;
  if (QFileInfo::exists(folder + QLatin1Char('/') + plain) &&
      !sameBytes(folder + QLatin1Char('/') + plain, bytes)) {
    chosen.clear();
    // An earlier copy with the same bytes is the same file fetched again.
    const QStringList copies = QDir(folder).entryList(QDir::Files);
    const QString prefix = cutUtf8(plain, 200);
    for (const QString& c : copies)
      if (c.startsWith(prefix) && c.contains(QStringLiteral("(Копия)")) &&
          sameBytes(folder + QLatin1Char('/') + c, bytes)) {
        chosen = c;
        break;
      }
    // A random number first, as the old copies were named; counted on once those run out.
    for (int i = 0; chosen.isEmpty() && i < 300; ++i) {
      const QString c = copyName(plain, QRandomGenerator::global()->bounded(1, 100));
      if (!QFileInfo::exists(folder + QLatin1Char('/') + c)) chosen = c;
    }
    for (int n = 100; chosen.isEmpty(); ++n) {
      const QString c = copyName(plain, n);
      if (!QFileInfo::exists(folder + QLatin1Char('/') + c)) chosen = c;
    }
  }
  const QString path = folder + QLatin1Char('/') + chosen;
  if (!writeFile(path, bytes, error)) return false;
  if (saved) {
    saved->fileName = chosen;
    saved->path = path;
  }
  return true;
}

qint64 insertLetter(QSqlDatabase& db, const LetterRow& row, QString* error) {
  QSqlQuery q(db);
  const QString owner = row.kind == LetterKind::Post ? QStringLiteral("IdPost") : QStringLiteral("IdClient");
  q.prepare(
      QStringLiteral("INSERT INTO ") + letterTable(row.kind) +
      QStringLiteral(" (UID, Email, DateIn, TemaMail, DateMail, ") + owner +
      QStringLiteral(
          ", TextMail, NameMail, MailDown, ReadMail, DeleteMail) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0)"));
  q.addBindValue(row.uid);
  q.addBindValue(row.email);
  q.addBindValue(mailDateText(QDateTime::currentDateTime()));
  q.addBindValue(row.subject);
  q.addBindValue(mailDateText(row.date));
  q.addBindValue(row.kind == LetterKind::Other ? QVariant(QMetaType(QMetaType::QString))
                                               : QVariant(row.ownerId));
  q.addBindValue(row.text);
  q.addBindValue(row.name.left(255));
  if (!q.exec()) {
    if (error) *error = sqlError(q);
    return -1;
  }
  return q.lastInsertId().toLongLong();
}

bool finishLetter(QSqlDatabase& db, LetterKind kind, qint64 id, QString* error) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("UPDATE ") + letterTable(kind) + QStringLiteral(" SET MailDown = 1 WHERE Id = ?"));
  q.addBindValue(id);
  if (!q.exec()) {
    if (error) *error = sqlError(q);
    return false;
  }
  return true;
}

bool letterKnown(QSqlDatabase& db, const QString& uid, QString* error) {
  if (uid.isEmpty()) return true;
  for (const char* table : {"ReadMailPost", "ReadMailClient"}) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM ") + QLatin1String(table) +
              QStringLiteral(" WHERE UID = ? LIMIT 1"));
    q.addBindValue(uid);
    if (!q.exec()) {
      if (error) *error = sqlError(q);
      return false;
    }
    if (q.next()) return true;
  }
  return false;
}

qint64 insertAttachment(QSqlDatabase& db, LetterKind kind, qint64 letterId, const QString& fileName,
                        bool executeFile, const QString& koments, QString* error) {
  QSqlQuery q(db);
  if (kind == LetterKind::Post)
    q.prepare(
        QStringLiteral("INSERT INTO MailPostAttach (FileName, MailDown, IdReadMailPost, ExecuteFile, "
                       "Koments) VALUES (?, 1, ?, ?, ?)"));
  else
    q.prepare(
        QStringLiteral("INSERT INTO MailClientAttach (FileName, MailDown, IdReadClientPost, ExecuteFile, "
                       "Koments) VALUES (?, 1, ?, ?, ?)"));
  q.addBindValue(fileName);
  q.addBindValue(letterId);
  q.addBindValue(executeFile ? 1 : 0);
  q.addBindValue(koments);
  if (!q.exec()) {
    if (error) *error = sqlError(q);
    return -1;
  }
  return q.lastInsertId().toLongLong();
}

}  // namespace tv::mail
