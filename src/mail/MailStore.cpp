/*
 * Stores letters in the database and their attachments in dated folders under the data folder.
 * insertLetter adds the row with MailDown 0, and the id it returns ties the attachment rows to it;
 * finishLetter then sets MailDown to 1. Files go through saveAttachment, which picks a name that
 * does not overwrite different content. Given a batch, it leaves the files waiting there, and
 * commitAttachments must follow to put them in place. Errors come back as text for the user, with
 * the reason taken from errno where a file or folder failed.
 */
#include "mail/MailStore.h"

#include <sys/stat.h>

#include <cerrno>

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

// The usual Linux limit for one file name, counted in bytes: a Cyrillic letter takes two in UTF-8,
// so about 127 of them fit.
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
    // A surrogate pair is measured and copied as one character. For example, "абв" cut to 5 bytes
    // gives "аб": the third letter would bring the total to 6.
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
  // With a limit of 255, a name of 300 Latin letters plus ".xlsx" keeps 250 letters and the 5
  // bytes of the extension.
  if (name.toUtf8().size() <= bytes) return name;
  // A dot in first place starts no extension, so a name such as ".profile" is treated as all stem.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  QString ext = dot > 0 ? name.mid(dot) : QString();
  // An extension longer than half the limit is not kept whole; the name is then cut as plain text.
  if (ext.toUtf8().size() > bytes / 2) ext.clear();
  const QString stem = ext.isEmpty() ? name : name.left(dot);
  return cutUtf8(stem, bytes - static_cast<int>(ext.toUtf8().size())) + ext;
}

// Sizes are compared first, so a file of another length is not read. A file that cannot be opened
// counts as different.
bool sameBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  if (f.size() != bytes.size()) return false;
  return f.readAll() == bytes;
}

// Creates the folder and every missing folder above it, the user's alone.
bool makeFolder(const QString& root, const QString& folder) {
  // `folder` must lie under `root`, since the path is rebuilt from `root` one part at a time. This
  // way each missing level is made by safefile::makeFolder, not just the last one.
  if (QFileInfo(folder).isDir()) return true;
  const QString rel = QDir(root).relativeFilePath(folder);
  QString at = root;
  if (!tv::safefile::makeFolder(root)) return false;
  for (const QString& part : rel.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    at += QLatin1Char('/') + part;
    if (QFileInfo(at).isDir()) continue;
    if (!tv::safefile::makeFolder(at)) return false;
  }
  return true;
}

// Why a file or folder could not be made, as the user reads it.
QString reasonOf(int error) {
  // The value must come from the call that failed; callers set errno to 0 beforehand, so an older
  // error is not reported as the reason. Zero and unlisted codes give the general text.
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("на диске нет места");
    case EACCES:
    case EPERM:
    case EROFS:
      return QStringLiteral("нет права записи в папку");
    case ENOTDIR:
    case EEXIST:
      return QStringLiteral("на месте папки стоит файл");
    case ENAMETOOLONG:
      return QStringLiteral("слишком длинное имя");
    default:
      return QStringLiteral("ошибка записи");
  }
}

bool writeFile(const QString& path, const QByteArray& bytes, tv::safefile::Batch* batch, QString* error) {
  QString detail;
  errno = 0;
  // With a batch the bytes are handed to it and wait for commitAttachments; without one the file
  // is written now.
  const bool ok = batch ? batch->write(path, bytes, tv::safefile::kPrivateFile, &detail)
                        : tv::safefile::writeAtomic(path, bytes, tv::safefile::kPrivateFile, &detail);
  if (!ok && error)
    *error = QStringLiteral("Не удалось сохранить файл вложения «") + QFileInfo(path).fileName() +
             QStringLiteral("»: ") + reasonOf(errno);
  return ok;
}

QString sqlError(const QSqlQuery& q) { return QStringLiteral("Ошибка базы почты: ") + q.lastError().text(); }

}  // namespace

QString mailDateText(const QDateTime& date) {
  // The column gets a readable date even for a letter without one, and dateFolderName turns this
  // value into "1899.12.30", its own fallback.
  if (!date.isValid()) return QStringLiteral("1899-12-30 00:00:00");
  return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString dateFolderName(const QString& dateMail) {
  // The full form is tried first, then the day alone, so "2024-03-05 09:07:01" and "2024-03-05"
  // both give "2024.03.05".
  QDateTime d = QDateTime::fromString(dateMail.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!d.isValid()) d = QDateTime::fromString(dateMail.left(10), QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) return QStringLiteral("1899.12.30");
  return d.toString(QStringLiteral("yyyy.MM.dd"));
}

QString mailDataFolder() { return DataRoot::documentsFolder() + shell().start.pathuser; }

QString safeFileName(const QString& name) {
  QString n = name;
  // Both kinds of slash end a folder part, whatever system the sender used: "C:\docs\price.xls"
  // gives "price.xls" and "../../a.txt" gives "a.txt".
  const qsizetype cut = std::max(n.lastIndexOf(QLatin1Char('/')), n.lastIndexOf(QLatin1Char('\\')));
  if (cut >= 0) n = n.mid(cut + 1);
  QString clean;
  for (QChar c : n)
    if (c.unicode() >= 0x20 && c.unicode() != 0x7f && c.category() != QChar::Other_Control) clean += c;
  clean = clean.trimmed();
  // Checked after trimming, so " .. " is refused too. An empty result means there is no usable
  // name, and saveAttachment then fails.
  if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String("..")) return {};
  return fitName(clean, kMaxNameBytes);
}

// The id becomes part of a folder name, so it must not hold a separator, ".." or a zero character.
// An empty id passes.
bool safeOwnerId(const QString& id) {
  return !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\')) &&
         !id.contains(QLatin1String("..")) && !id.contains(QChar(0));
}

// Post "12" with a letter of 5 March 2024 gives "/Mail/idpost12/2024.03.05" under the data folder.
// A client letter without an owner goes to "Other", together with letters of the Other kind.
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

// `fileName` has to be the name under which the file was saved, which saveAttachment may have
// changed to a copy name.
QString attachmentPath(const QString& dataFolder, LetterKind kind, const QString& ownerId,
                       const QString& dateMail, const QString& fileName) {
  return attachmentFolder(dataFolder, kind, ownerId, dateMail) + QLatin1Char('/') + fileName;
}

// "price.xls" with 7 becomes "price.xls(Копия)7.xls": the extension is repeated at the end, so the
// file type is still recognised. The tail is measured first and the name is cut to the room left.
QString copyName(const QString& fileName, int n) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString ext = dot >= 0 ? fileName.mid(dot + 1) : QString();
  const QString tail = QStringLiteral("(Копия)") + QString::number(n) + QLatin1Char('.') + ext;
  const int room = kMaxNameBytes - static_cast<int>(tail.toUtf8().size());
  return cutUtf8(fileName, std::max(room, 0)) + tail;
}

bool saveAttachment(const QString& dataFolder, LetterKind kind, const QString& ownerId,
                    const QString& dateMail, const QString& name, const QByteArray& bytes,
                    SavedAttachment* saved, QString* error, tv::safefile::Batch* batch) {
  const QString plain = safeFileName(name);
  if (plain.isEmpty()) {
    if (error) *error = QStringLiteral("Нет имени файла вложения");
    return false;
  }
  // Letters of the Other kind skip this check because their owner id is not used in the path.
  if (kind != LetterKind::Other && !safeOwnerId(ownerId)) {
    if (error)
      *error = QStringLiteral("Не удалось сохранить файл вложения «") + plain +
               QStringLiteral("»: код отправителя не годится для имени папки: ") + ownerId;
    return false;
  }
  const QString folder =
      attachmentFolder(dataFolder, kind, kind == LetterKind::Other ? QString() : ownerId, dateMail);
  errno = 0;
  if (!makeFolder(dataFolder, folder)) {
    if (error)
      *error = QStringLiteral("Не удалось создать папку вложений ") + QDir(dataFolder).relativeFilePath(folder) +
               QStringLiteral(": ") + reasonOf(errno);
    return false;
  }
  // Files of this letter still waiting in the batch count as if they were in the folder.
  const auto taken = [&](const QString& n) {
    const QString p = folder + QLatin1Char('/') + n;
    return (batch && batch->pending(p)) || QFileInfo::exists(p);
  };
  const auto holds = [&](const QString& n) {
    const QString p = folder + QLatin1Char('/') + n;
    if (const QByteArray* waiting = batch ? batch->pending(p) : nullptr) return *waiting == bytes;
    return sameBytes(p, bytes);
  };
  QString chosen = plain;
  // A free name, or one that already holds these bytes, is used as it is. Fetching the same
  // attachment again therefore adds no copy.
  if (taken(plain) && !holds(plain)) {
    chosen.clear();
    // An earlier copy with the same bytes is the same file fetched again.
    QStringList copies = QDir(folder).entryList(QDir::Files);
    if (batch) copies += batch->pendingNames(folder);
    // copyName may have cut the end of a long name, so copies are looked for by its first 200
    // bytes.
    const QString prefix = cutUtf8(plain, 200);
    for (const QString& c : copies)
      if (c.startsWith(prefix) && c.contains(QStringLiteral("(Копия)")) && holds(c)) {
        chosen = c;
        break;
      }
    // A random number first, as the old copies were named; counted on once those run out.
    for (int i = 0; chosen.isEmpty() && i < 300; ++i) {
      // bounded(1, 100) gives 1 to 99.
      const QString c = copyName(plain, QRandomGenerator::global()->bounded(1, 100));
      if (!taken(c)) chosen = c;
    }
    // Counting starts above the random range and goes on until a name is free.
    for (int n = 100; chosen.isEmpty(); ++n) {
      const QString c = copyName(plain, n);
      if (!taken(c)) chosen = c;
    }
  }
  const QString path = folder + QLatin1Char('/') + chosen;
  if (!writeFile(path, bytes, batch, error)) return false;
  // Filled in after a successful write. With a batch, the path names a file that appears after the
  // commit.
  if (saved) {
    saved->fileName = chosen;
    saved->path = path;
  }
  return true;
}

bool commitAttachments(tv::safefile::Batch& batch, QString* error) {
  errno = 0;
  if (batch.commit()) return true;
  if (error) *error = QStringLiteral("Не удалось сохранить файлы вложений: ") + reasonOf(errno);
  return false;
}

// Returns the new row's id, or -1 on failure. Letters of the Other kind share the client table and
// get a NULL owner.
qint64 insertLetter(QSqlDatabase& db, const LetterRow& row, QString* error) {
  QSqlQuery q(db);
  const QString owner = row.kind == LetterKind::Post ? QStringLiteral("IdPost") : QStringLiteral("IdClient");
  q.prepare(
      QStringLiteral("INSERT INTO ") + letterTable(row.kind) +
      QStringLiteral(" (UID, Email, DateIn, TemaMail, DateMail, ") + owner +
      QStringLiteral(
          ", TextMail, NameMail, MailDown, ReadMail, DeleteMail) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0)"));
  // Eight values follow the column order in the statement. DateIn is the time of storing, DateMail
  // the letter's own date.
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

// Marks the letter as complete, so it belongs after its attachments are stored. An id without a
// row is not reported as an error.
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

// Looks in both tables, since the sender's kind is not given. An empty UID counts as known. False
// with `error` filled means that the lookup failed, not that the letter is new.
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

// `letterId` must come from insertLetter with the same kind, because the kind picks the attachment
// table and its key column.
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
