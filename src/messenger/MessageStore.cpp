/*
 * Keeps the message history and moves messages between the database, zip archives and the service.
 * A send writes a tagged text file, packs it with its attachments, chains it by HMAC to the last
 * confirmed message to that peer, stores the row and uploads; the service's time then confirms the
 * row, or the row is deleted. A receipt checks the text, extracts the listed files to a stage
 * folder, writes a journal, inserts the row and only then moves the files, so the next run can
 * finish one that was cut short. These paths share the blockmess table and the messenger() state.
 */
#include "messenger/MessageStore.h"

#include <zip.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>

#include "app/Db.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/WorkstationIdentity.h"
#include "common/Cp1251.h"
#include "common/PlainName.h"
#include "common/SafeFile.h"
#include "common/Seams.h"
#include "common/SystemErrors.h"
#include "common/myfunc.h"
#include "messenger/MessRequest.h"
#include "messenger/MessengerGlobals.h"
#include "service/Tags.h"

namespace tv::mess {

namespace {

const QString kCrlf = QStringLiteral("\r\n");
const QString kBr = QStringLiteral("<br>");

void status(const QString& text) { sendMessage(Target::Main, kMsgShowMainInfo, text); }

QString ownId() { return shell().identity.global_mess; }

// The fields of a stored or received text, with where its names list stands.
struct Layout {
  MessageFields f;
  qsizetype filesFrom = -1;  // first character of the names list
  qsizetype filesTo = -1;    // one past its last character
};

// Strict reading of what composeMessageFile writes: the tags must stand in that order with nothing
// between them. On failure *out stays untouched.
bool parseLayout(const QString& text, Layout* out) {
  static const QString open = QStringLiteral("<TEXTM>");
  static const QString textEnd = QStringLiteral("</TEXTM><DATE>");
  if (!text.startsWith(open)) return false;
  // The last marker ends the text, so a message may quote the marker itself: the text
  // "a</TEXTM><DATE>b" comes back whole. The check below also covers a marker that is not found,
  // where te is -1.
  const qsizetype te = text.lastIndexOf(textEnd);
  if (te < open.size()) return false;
  Layout l;
  l.f.text = text.mid(open.size(), te - open.size());
  // Everything behind the text is ours: the date and the ids hold no tags, and no name
  // of the list can hold "</FILES>" (a plain name has no "/").
  qsizetype p = te + textEnd.size();
  // Reads the value up to its closing tag, which must be followed at once by the next opening tag,
  // and leaves p on the first character of the next value.
  auto take = [&](const QString& close, const QString& nextOpen, QString* value) {
    const qsizetype c = text.indexOf(close + nextOpen, p);
    if (c < 0) return false;
    *value = text.mid(p, c - p);
    p = c + close.size() + nextOpen.size();
    return true;
  };
  if (!take(QStringLiteral("</DATE>"), QStringLiteral("<OUTM>"), &l.f.date)) return false;
  if (!take(QStringLiteral("</OUTM>"), QStringLiteral("<FILES>"), &l.f.sender)) return false;
  // Offsets into the whole text, so that storeArchive can replace the list in place without
  // searching for tags that the message text might also contain.
  l.filesFrom = p;
  if (!take(QStringLiteral("</FILES>"), QStringLiteral("<HMES>"), &l.f.files)) return false;
  l.filesTo = l.filesFrom + l.f.files.size();
  const qsizetype he = text.indexOf(QStringLiteral("</HMES>"), p);
  if (he < 0) return false;
  l.f.hmes = text.mid(p, he - p);
  // Only the line break that reading back adds may follow.
  const QString rest = text.mid(he + 7);
  if (!rest.isEmpty() && rest != kCrlf) return false;
  if (out) *out = l;
  return true;
}

// Hands back the connection even when it is not open, so callers test isOpen() themselves. The
// error is written only in that case.
QSqlDatabase messDb(QString* error) {
  QSqlDatabase db = Db::connection(DbFile::Mess);
  if (!db.isOpen() && error) *error = Db::lastError(DbFile::Mess);
  return db;
}

QString isoNow() { return Clock::now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

// One row of blockmess. outm is the sender and innm the recipient; textm is the whole tagged text,
// not just the message. daten stays empty on a sent row until the service confirms it, and datel
// is the local time of storing.
struct Row {
  QString hashb, daten, datel, textm, outm, innm, hashe, hashmess;
  int readNot = 0;
};

// Inserts the row; its Id, or -1 and *error.
qint64 insertRow(const Row& r, QString* error) {
  QSqlDatabase db = messDb(error);
  if (!db.isOpen()) return -1;
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "INSERT INTO blockmess (hashb, daten, datel, textm, outm, innm, hashe, hashmess, ReadNot) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  // The order must match the column list above, since the values are bound by position; ReadNot
  // follows last.
  for (const QString& v : {r.hashb, r.daten, r.datel, r.textm, r.outm, r.innm, r.hashe, r.hashmess})
    q.addBindValue(v);
  q.addBindValue(r.readNot);
  if (!q.exec()) {
    if (error) *error = q.lastError().text();
    return -1;
  }
  return q.lastInsertId().toLongLong();
}

// "0.000#" with the decimal comma.
QString mibText(qint64 bytes) {
  // Four decimals, less one trailing zero: 1572864 bytes give "1.5000" and then "1,500", while
  // 1234567 bytes give "1,1774".
  QString s = QString::number(double(bytes) / 1048576.0, 'f', 4);
  if (s.endsWith(u'0')) s.chop(1);
  return s.replace(u'.', u',');
}

// Names that are not plain are passed over, because they come from stored message text and are
// joined to a folder path.
void removeFrom(const QString& folder, const QStringList& names) {
  for (const QString& n : names)
    if (isPlainFileName(n)) QFile::remove(folder + u'/' + n);
}

}  // namespace

// ---- formats ------------------------------------------------------------------------

QString hmac(const QString& key, const QString& data) {
  // HMAC-SHA-256 over the UTF-8 bytes, as 64 lowercase hex digits. The results are compared as
  // text, so the case of the digits matters.
  return QString::fromLatin1(
      QMessageAuthenticationCode::hash(data.toUtf8(), key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Turns each line break into CR LF. A CR and LF side by side count as one break in either order,
// so "a\n\rb" has one break and "a\n\nb" has two.
QString crlfBreaks(const QString& text) {
  QString out;
  out.reserve(text.size() + 16);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r' || c == u'\n') {
      const QChar other = c == u'\r' ? u'\n' : u'\r';
      if (i + 1 < text.size() && text[i + 1] == other) ++i;
      out += kCrlf;
    } else {
      out += c;
    }
  }
  return out;
}

// The text as the recipient will read it from the file: in cp1251 and with CR LF breaks. The
// checksum has to be taken over this form, or the recipient's own sum over the decoded file could
// differ.
QString carriedText(const QString& text) { return cp1251::decode(cp1251::encode(crlfBreaks(text))); }

QString composeMessageFile(const QString& text, const QString& date, const QString& sender,
                           const QString& names, const QString& hmes) {
  // parseLayout depends on this exact order of tags; a change here must be made there too.
  return QStringLiteral("<TEXTM>") + text + QStringLiteral("</TEXTM><DATE>") + date +
         QStringLiteral("</DATE><OUTM>") + sender + QStringLiteral("</OUTM><FILES>") + names +
         QStringLiteral("</FILES><HMES>") + hmes + QStringLiteral("</HMES>");
}

// The hour has no leading zero, so it reads 7:05:09 and not 07:05:09; parseDate tries this form
// first.
QString formatDate(const QDateTime& t) { return t.toString(QStringLiteral("dd.MM.yyyy H:mm:ss")); }

// Tries the display forms first, then a bare date, which becomes midnight, then the ISO form that
// isoNow puts into datel. When nothing fits, the result is an invalid QDateTime, which callers
// have to expect.
QDateTime parseDate(const QString& text) {
  const QString s = text.trimmed();
  for (const QString& f : {QStringLiteral("dd.MM.yyyy H:mm:ss"), QStringLiteral("d.M.yyyy H:mm:ss")}) {
    QDateTime t = QDateTime::fromString(s, f);
    if (t.isValid()) return t;
  }
  const QDate d = QDate::fromString(s, QStringLiteral("dd.MM.yyyy"));
  if (d.isValid()) return QDateTime(d, QTime(0, 0));
  QDateTime t = QDateTime::fromString(s, Qt::ISODate);
  if (t.isValid()) return t;
  return QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool parseMessageFile(const QString& f, MessageFields* out) {
  Layout l;
  if (!parseLayout(f, &l)) return false;
  if (out) *out = l.f;
  return true;
}

// An item counts only when "<br>" follows it: "a.txt<br>b.txt<br>" gives two names,
// "a.txt<br>b.txt" gives just the first. Empty items between two breaks are kept.
QStringList splitNames(const QString& list) {
  QStringList items;
  qsizetype from = 0;
  for (;;) {
    const qsizetype e = list.indexOf(kBr, from);
    if (e < 0) break;
    items << list.mid(from, e - from);
    from = e + kBr.size();
  }
  return items;
}

// Exactly 32 uppercase hex digits; lowercase is rejected. Ids become file and folder names here,
// and the pattern in tidyMessFolder expects the same shape.
bool isMessengerId(const QString& id) {
  if (id.size() != 32) return false;
  for (QChar c : id)
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
  return true;
}

bool writeMessageFile(const QString& path, const QString& text, QString* error) {
  QString why;
  if (!safefile::writeAtomic(path, cp1251::encode(text), safefile::kPrivateFile, &why)) {
    if (error) *error = QStringLiteral("Не удалось записать файл сообщения %1: %2").arg(path, why);
    return false;
  }
  return true;
}

// ok tells a file that could not be opened from an empty one, as both give an empty string.
QString readLinesCrlf(const QString& path, bool* ok) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (ok) *ok = false;
    return QString();
  }
  if (ok) *ok = true;
  return linesCrlf(f.readAll());
}

// Each line gets its own CR LF, the last one included: "a\nb" becomes "a\r\nb\r\n", and empty
// input stays empty. Sender and recipient both hash this form, so the added final break has to be
// the same on both sides.
QString linesCrlf(const QByteArray& bytes) {
  const QString text = cp1251::decode(bytes);
  // Lines end at CR LF, LF or CR; a break at the very end makes no empty last line.
  QString out;
  out.reserve(text.size() + 2);
  qsizetype i = 0;
  while (i < text.size()) {
    qsizetype j = i;
    while (j < text.size() && text[j] != u'\r' && text[j] != u'\n') ++j;
    out += QStringView(text).mid(i, j - i);
    out += kCrlf;
    // Steps onto the LF of a CR LF pair, so that the pair does not yield an extra empty line.
    if (j < text.size() && text[j] == u'\r' && j + 1 < text.size() && text[j + 1] == u'\n') ++j;
    i = j + 1;
  }
  return out;
}

// ---- the archive ----------------------------------------------------------------------

bool makeArchive(const QString& zipPath, const QString& textFile, const QString& textName,
                 const QStringList& files, QString* error) {
  // The old archive goes first, because InsertOutMessLocal judges success by whether a file stands
  // at this path afterwards.
  QFile::remove(zipPath);
  // Written under a temporary name of the program's own (found again after a kill) and
  // made the user's before the zip library writes its own copy beside it, which takes
  // that mode.
  const QString temp = safefile::tempFor(zipPath);
  // Common way out of a failure before the commit. The zip handle is null when the library never
  // opened the file; otherwise it is discarded, which frees it without writing.
  auto abandon = [&](zip_t* z, const QString& text) {
    if (error) *error = text;
    if (z) zip_discard(z);
    QFile::remove(temp);
    safefile::release(temp);
    return false;
  };
  {
    // The inner block closes this handle before the zip library opens the same path.
    QFile made(temp);
    if (!made.open(QIODevice::WriteOnly | QIODevice::Truncate, QFile::ReadOwner | QFile::WriteOwner))
      return abandon(nullptr, QStringLiteral("Не удалось создать архив %1").arg(zipPath));
  }
  int err = 0;
  // ZIP_TRUNCATE starts from an empty archive, whatever the file just created holds.
  zip_t* z = zip_open(QFile::encodeName(temp).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return abandon(nullptr, QStringLiteral("Не удалось создать архив %1").arg(zipPath));
  // The writing is a step of its own while the zip library's copy exists.
  zip_register_progress_callback_with_state(
      z, 0.5,
      [](zip_t*, double, void* path) {
        // The state is a pointer to temp, a local of makeArchive that outlives zip_close, during
        // which this callback runs.
        safefile::reportStep(QStringLiteral("zip ") + *static_cast<const QString*>(path));
      },
      nullptr, const_cast<QString*>(&temp));
  auto add = [&](const QString& path, const QString& name) {
    // The source only notes the path; the bytes are read in zip_close, so the text file and the
    // attachments must stay in place until then.
    zip_source_t* src = zip_source_file(z, QFile::encodeName(path).constData(), 0, -1);
    if (!src) return false;
    // Without ZIP_FL_OVERWRITE a second entry of one name is refused.
    const zip_int64_t idx = zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    // A refused source still belongs to the caller and must be freed; once added, it belongs to
    // the archive.
    if (idx < 0) {
      zip_source_free(src);
      return false;
    }
    zip_set_file_compression(z, zip_uint64_t(idx), ZIP_CM_DEFLATE, 0);
    return true;
  };
  bool good = QFileInfo(textFile).isFile() && add(textFile, textName);
  for (const QString& p : files) {
    if (!good) break;
    const QFileInfo fi(p);
    // Entries carry the bare file name, so two attachments such as a/x.pdf and b/x.pdf collide,
    // and the whole archive is abandoned rather than one of them dropped.
    good = fi.isFile() && add(p, fi.fileName());
  }
  if (!good)
    return abandon(z, libraryErrorText("zip", QString::fromUtf8(zip_strerror(z)),
                                       QStringLiteral("Не удалось добавить файл в архив")));
  // This is where the archive gets written. After a failed close the handle is still open, which
  // is why it goes to abandon for discarding.
  if (zip_close(z) != 0)
    return abandon(z, libraryErrorText("zip", QString::fromUtf8(zip_strerror(z)),
                                       QStringLiteral("Не удалось записать архив")));
  QString why;
  if (!safefile::commit(temp, zipPath, safefile::kPrivateFile, &why)) {
    if (error) *error = QStringLiteral("Не удалось записать архив %1: %2").arg(zipPath, why);
    return false;
  }
  return true;
}

namespace {

// Walks the archive's entries whose base name `take` accepts, each to `sink` (which
// gets the name and returns the device to write it to, or null to fail), under the
// limits of extractArchive.
struct EntrySink {
  // unpack calls close once for every successful open, even after a failed read or write. The
  // device stays the sink's own and has to remain usable until that close.
  virtual ~EntrySink() = default;
  virtual QIODevice* open(const QString& name, QString* error) = 0;
  virtual bool close(const QString& name) = 0;
};

// Stops at the first failure, and entries written before it stay with the sink. The invalid flag
// marks an archive that no retry can mend, such as one that is no zip or breaks a limit;
// storeArchive deletes such an archive but keeps it after other extraction errors.
Extraction unpack(const QString& zipPath, const std::function<bool(const QString&)>& take, EntrySink& sink,
                  int maxEntries, qint64 maxBytes) {
  Extraction x;
  int err = 0;
  zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &err);
  if (!z) {
    // A file that is no zip archive at all never becomes one.
    x.invalid = err == ZIP_ER_NOZIP || err == ZIP_ER_INCONS;
    x.error = QStringLiteral("Архив сообщения не читается: %1").arg(zipPath);
    return x;
  }
  const zip_int64_t n = zip_get_num_entries(z, 0);
  // All entries count towards this limit, also those that take would turn down; the byte limit
  // below counts only entries that are unpacked.
  if (n > maxEntries) {
    x.invalid = true;
    x.error = QStringLiteral("В архиве сообщения слишком много файлов: %1").arg(n);
    zip_discard(z);
    return x;
  }
  qint64 total = 0;
  bool good = true;
  for (zip_int64_t i = 0; i < n && good; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      continue;
    QString name = QString::fromUtf8(st.name);
    if (name.endsWith(u'/') || name.endsWith(u'\\')) continue;  // a folder entry
    // Cuts at the last separator of either kind: "docs\a.txt" gives "a.txt". With no separator
    // both searches return -1, and the whole name is kept from position 0.
    name = name.mid(qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    if (!isPlainFileName(name) || !take(name)) continue;
    zip_file_t* zf = zip_fopen_index(z, zip_uint64_t(i), 0);
    if (!zf) {
      good = false;
      x.error = libraryErrorText("zip", QString::fromUtf8(zip_strerror(z)),
                                 QStringLiteral("Не удалось распаковать %1").arg(name));
      break;
    }
    QIODevice* out = sink.open(name, &x.error);
    if (!out) {
      zip_fclose(zf);
      good = false;
      break;
    }
    // A later entry with the same base name replaces the earlier one in both sinks, so the name is
    // listed once.
    x.names.removeAll(name);
    x.names << name;
    char buf[65536];
    for (;;) {
      const zip_int64_t got = zip_fread(zf, buf, sizeof buf);
      if (got < 0) {
        good = false;
        x.error = QStringLiteral("Архив сообщения повреждён: %1").arg(name);
        break;
      }
      if (got == 0) break;
      total += got;
      // Counts the bytes that really come out, not the size the archive states, and checks before
      // writing, so at most maxBytes reach the sink over all entries.
      if (total > maxBytes) {
        good = false;
        x.invalid = true;
        x.error = QStringLiteral("Архив сообщения слишком велик");
        break;
      }
      if (out->write(buf, got) != got) {
        good = false;
        x.error = QStringLiteral("Не удалось записать %1").arg(name);
        break;
      }
    }
    zip_fclose(zf);
    // close stands first in the condition so that it also runs when the copy has failed; an error
    // already recorded is not overwritten.
    if (!sink.close(name) && good) {
      good = false;
      x.error = QStringLiteral("Не удалось записать %1").arg(name);
    }
  }
  zip_discard(z);
  x.ok = good;
  return x;
}

// Entries as files of one folder.
struct FolderSink : EntrySink {
  QString folder;
  bool privateFiles = false;
  QFile file;
  QIODevice* open(const QString& name, QString* error) override {
    // One QFile serves all entries in turn, which works because unpack closes each entry before it
    // opens the next.
    file.setFileName(folder + u'/' + name);
    const bool opened = privateFiles ? file.open(QIODevice::WriteOnly | QIODevice::Truncate,
                                                 QFile::ReadOwner | QFile::WriteOwner)
                                     : file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!opened) {
      *error = QStringLiteral("Не удалось записать %1").arg(file.fileName());
      return nullptr;
    }
    return &file;
  }
  bool close(const QString&) override {
    // Flushed separately because QFile::close returns no result. Private files are also synced, as
    // a receipt may rely on them after its row is stored.
    const bool flushed = file.flush();
    file.close();
    return flushed && (!privateFiles || safefile::syncFile(file.fileName()));
  }
};

// One entry into memory.
struct MemorySink : EntrySink {
  QBuffer buffer;
  QIODevice* open(const QString&, QString*) override {
    // QBuffer ignores setData while it is open, so it is closed first. Starting from empty data
    // lets the last of several equal names win.
    buffer.close();
    buffer.setData(QByteArray());
    buffer.open(QIODevice::WriteOnly);
    return &buffer;
  }
  bool close(const QString&) override {
    buffer.close();
    return true;
  }
};

}  // namespace

// Takes all entries with a plain base name and puts them flat into the folder, whatever folders
// the archive has inside. A folder that cannot be created leaves invalid unset, since the archive
// is not at fault.
Extraction extractArchive(const QString& zipPath, const QString& folder, int maxEntries, qint64 maxBytes) {
  if (!QDir().mkpath(folder)) {
    Extraction x;
    x.error = QStringLiteral("Не удалось создать папку %1").arg(folder);
    return x;
  }
  FolderSink sink;
  sink.folder = folder;
  return unpack(
      zipPath, [](const QString&) { return true; }, sink, maxEntries, maxBytes);
}

// Like extractArchive, but limited to the names in only, and the files are readable by their owner
// alone and synced to disk.
Extraction extractEntries(const QString& zipPath, const QString& folder, const QStringList& only,
                          int maxEntries, qint64 maxBytes) {
  if (!safefile::makeFolder(folder)) {
    Extraction x;
    x.error = QStringLiteral("Не удалось создать папку %1").arg(folder);
    return x;
  }
  FolderSink sink;
  sink.folder = folder;
  sink.privateFiles = true;
  return unpack(
      zipPath, [&](const QString& name) { return only.contains(name); }, sink, maxEntries, maxBytes);
}

Extraction readEntry(const QString& zipPath, const QString& name, QByteArray* bytes, int maxEntries,
                     qint64 maxBytes) {
  MemorySink sink;
  Extraction x = unpack(
      zipPath, [&](const QString& n) { return n == name; }, sink, maxEntries, maxBytes);
  // This case leaves both the error and the names empty, and storeArchive reads that as an archive
  // without a message text.
  if (x.ok && x.names.isEmpty()) x.ok = false;  // no such entry
  if (bytes) *bytes = x.ok ? sink.buffer.data() : QByteArray();
  return x;
}

// ---- paths ----------------------------------------------------------------------------

QString messFolder() { return dataFolder(shell().start.pathuser) + QStringLiteral("/MessFiles"); }

// Names the day folder both when a receipt stores files and when DeleteMessageBase looks for them,
// so a new format would hide the folders already on disk.
QString dayName(const QDateTime& t) { return t.toString(QStringLiteral("yyyy.MM.dd")); }

// Adds a number before the extension: "act.pdf" becomes "act (2).pdf", and "a.tar.gz" becomes
// "a.tar (2).gz". A leading dot starts no extension, so ".cfg" becomes ".cfg (2)". reserved holds
// names already promised to files that are not on disk yet.
QString freeName(const QString& folder, const QString& name, const QStringList& reserved) {
  auto free = [&](const QString& n) {
    return !reserved.contains(n) && !QFileInfo::exists(folder + u'/' + n);
  };
  if (free(name)) return name;
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString stem = dot > 0 ? name.left(dot) : name;
  const QString ext = dot > 0 ? name.mid(dot) : QString();
  for (int k = 2;; ++k) {
    const QString candidate = stem + QStringLiteral(" (%1)").arg(k) + ext;
    if (free(candidate)) return candidate;
  }
}

// ---- the chain ------------------------------------------------------------------------

QString lastChainHash(const QString& column, const QString& id) {
  QSqlDatabase db = messDb(nullptr);
  if (!db.isOpen() || id.isEmpty()) return QString();
  // The column name goes into the SQL text, where it cannot be bound, so it is narrowed to two
  // fixed words; anything but "outm" means "innm".
  const QString col = column == QStringLiteral("outm") ? QStringLiteral("outm") : QStringLiteral("innm");
  QSqlQuery q(db);
  // A send the service never confirmed (no service time) links nothing: the peer may
  // never have had it.
  q.prepare(
      QStringLiteral("SELECT hashe FROM blockmess WHERE %1 = ? AND %1 <> '' AND COALESCE(daten, '') <> '' "
                     "ORDER BY Id DESC LIMIT 1")
          .arg(col));
  q.addBindValue(id);
  if (q.exec() && q.next()) return q.value(0).toString();
  return QString();
}

// Derives the three hashes of a row. Without a previous hash the chain starts from an HMAC of the
// message itself. hashe covers the previous link, the date, the whole tagged text and both ids,
// while hashmess is keyed by the recipient and names the message to the service. Both ends build
// these strings separately, so the order of the parts must not change.
Links chainLinks(const QString& previousHashe, const QString& sender, const QString& recipient,
                 const QString& f, const QString& date, const QString& text) {
  Links l;
  l.hashb = previousHashe.trimmed().isEmpty() ? hmac(sender, f) : previousHashe;
  l.hashe = hmac(sender, l.hashb + date + f + sender + recipient);
  l.hashmess = hmac(recipient, sender + recipient + text);
  return l;
}

// ---- the requests -------------------------------------------------------------------

QString SendMessFile(const QString& archive, const QString& hashmess) {
  // The full reply is returned only when it carries a DATEMESS tag; other outcomes give a notice
  // or an empty string. Callers therefore look for that tag rather than for an empty result.
  if (archive.isEmpty() && hashmess.isEmpty()) return QStringLiteral("Нет отправителя!");
  if (!QFileInfo(archive).isFile()) return QString();
  if (!Connectivity::online()) return QStringLiteral("Нет соединения с интернетом!");
  service::Request r = messRequest({}, 5000, QStringLiteral("utf-8"));
  r.multipart = {
      service::MultipartPart::field(QStringLiteral("SEND_MESS_FILE"), shell().identity.global_ident),
      service::MultipartPart::field(QStringLiteral("HASH_TEXTM"), hashmess),
      service::MultipartPart::file(QStringLiteral("mnf"), archive, QStringLiteral("application/zip"))};
  const service::Result res = runRequest(r);
  if (res.offline) return QStringLiteral("Нет соединения с интернетом!");
  const QString reply = res.ok ? res.body : QString();
  Ui::inform(reply);
  if (!res.ok) return QStringLiteral("Ошибка отправки сообщения:[") + res.error + u']';
  if (reply.isEmpty()) return QStringLiteral("Сервер:[Не вернул ответ]");
  if (!myfunc::FindTag2(QStringLiteral("<DATEMESS>"), QStringLiteral("</DATEMESS>"), reply).isEmpty())
    return reply;
  return QStringLiteral("Ошибка на сервере:[") +
         myfunc::FindTag2(QStringLiteral("<err>"), QStringLiteral("</err>"), reply) + u']';
}

// Success is exactly "DelOk"; anything else, an empty string included, means the message was not
// deleted. The error tag is looked for first, so a reply that holds both tags counts as a failure.
QString DellMessUser(const QString& hashmess, const QString& outm) {
  if (!Connectivity::online()) return QStringLiteral("Нет соединения с интернетом!");
  const service::Result res =
      runRequest(messRequest({QStringLiteral("DELMESSUSER=") + shell().identity.global_ident,
                              QStringLiteral("HASHMESS=") + hashmess, QStringLiteral("HASHOUT=") + outm},
                             10000, QStringLiteral("utf8")));
  if (res.offline) return QStringLiteral("Нет соединения с интернетом!");
  if (!res.ok) {
    const QString text = QStringLiteral("При удаление возникла ошибка![") + res.error + u']';
    status(text);
    return text;
  }
  if (res.body.isEmpty()) return QStringLiteral("Сервер не вернул ответ или неправильный hash!");
  if (res.body.contains(QStringLiteral("<err>")))
    return myfunc::FindTag2(QStringLiteral("<err>"), QStringLiteral("</err>"), res.body);
  if (res.body.contains(QStringLiteral("<DelOk>"))) return QStringLiteral("DelOk");
  return QString();
}

// ---- the operations -------------------------------------------------------------------

ChatRow InsertOutMessLocal(const QString& innmess, const QString& textrich) {
  // A copy, so the attachments of this message stay fixed while the upload below lets other events
  // run.
  const QStringList files = messenger().mess_file_mass;
  if (innmess.trimmed().isEmpty()) return {};
  if (textrich.trimmed().isEmpty() && files.isEmpty()) return {};
  if (!isMessengerId(innmess)) {
    status(QStringLiteral("Неверный получатель сообщения"));
    return {};
  }
  const QString own = ownId();
  const QString date = formatDate(Clock::now());
  // Two lists of the same files: bare names go into the file sent to the peer, full local paths
  // into the stored row, so the sender's history points at the original files.
  QString names, paths;
  for (const QString& p : files) {
    names += QFileInfo(p).fileName() + kBr;
    paths += p + kBr;
  }
  const QString text = carriedText(textrich);
  const QString dir = messFolder();
  safefile::makeFolder(dir);
  // Named after the peer, which is how tidyMessFolder recognises what an interrupted send left
  // behind.
  const QString textFile = dir + u'/' + innmess + QStringLiteral(".txt");
  QString error;
  if (!writeMessageFile(textFile, composeMessageFile(text, date, own, names, hmac(innmess, text)), &error)) {
    Ui::error(error);
    return {};
  }
  const QString zipPath = dir + u'/' + innmess + QStringLiteral(".zip");
  // The result is not tested here. Without an archive SendMessFile returns an empty string, and
  // the row inserted below is deleted again like that of any refused send.
  makeArchive(zipPath, textFile, innmess + QStringLiteral(".txt"), files, &error);
  if (QFileInfo(zipPath).isFile())
    status(QStringLiteral("Архивирование завершено.Файл создан.[") + mibText(QFileInfo(zipPath).size()) +
           QStringLiteral(" Мб]"));
  else
    status(QStringLiteral("Ошибка архивирования файла:[ ") + zipPath + u']');
  if (!QFileInfo(textFile).isFile()) return {};
  bool read = false;
  // Read back from disk, not reused from memory, so that the hashes cover the same text the
  // recipient gets from the archive.
  const QString f = readLinesCrlf(textFile, &read);
  safefile::reportStep(QStringLiteral("remove ") + textFile);
  QFile::remove(textFile);
  MessageFields fields;
  parseMessageFile(f, &fields);
  // Looks up the last confirmed message sent to this peer; the recipient looks up the last one
  // received from this sender, which is the other end of the same chain.
  const Links links =
      chainLinks(lastChainHash(QStringLiteral("innm"), innmess), own, innmess, f, date, fields.text);

  auto dropArchive = [&] {
    safefile::reportStep(QStringLiteral("remove ") + zipPath);
    QFile::remove(zipPath);
  };
  // Stored before it goes: the history holds every message the service may take. The
  // service's time comes when it has taken it.
  Row row;
  row.hashb = links.hashb;
  row.datel = isoNow();
  // Only the local row gets the full paths. The hashes above were taken over the bare names, so
  // they cannot be recomputed from textm.
  row.textm =
      QString(f).replace(QStringLiteral("<FILES>") + names + QStringLiteral("</FILES>"),
                         QStringLiteral("<FILES>") + paths + QStringLiteral("</FILES>"), Qt::CaseInsensitive);
  row.outm = own;
  row.innm = innmess;
  row.hashe = links.hashe;
  row.hashmess = links.hashmess;
  row.readNot = 0;
  safefile::reportStep(QStringLiteral("insert blockmess"));
  const qint64 id = insertRow(row, &error);
  if (id < 0) {
    dropArchive();
    status(QStringLiteral("Сообщение не отправлено: не удалось сохранить его локально:[") + error + u']');
    return {};
  }

  safefile::reportStep(QStringLiteral("upload ") + zipPath);
  const QString reply = SendMessFile(zipPath, links.hashmess);
  const QString daten = myfunc::FindTag2(QStringLiteral("<DATEMESS>"), QStringLiteral("</DATEMESS>"), reply);
  QSqlDatabase db = messDb(nullptr);
  // No service time means the send failed, so the row is taken back. If the program ends before
  // this point, the row stays without daten and lastChainHash passes over it.
  if (daten.isEmpty()) {
    Ui::inform(reply);
    safefile::reportStep(QStringLiteral("delete blockmess"));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM blockmess WHERE Id = ?"));
    q.addBindValue(id);
    q.exec();
    dropArchive();
    return {};
  }
  safefile::reportStep(QStringLiteral("update blockmess"));
  QSqlQuery q(db);
  q.prepare(QStringLiteral("UPDATE blockmess SET daten = ? WHERE Id = ?"));
  q.addBindValue(daten);
  q.addBindValue(id);
  // A successful UPDATE may still touch no row, for instance when the row has gone during the
  // upload, so the count is checked as well.
  const bool confirmed = q.exec() && q.numRowsAffected() == 1;
  if (!confirmed) error = q.lastError().text();
  q.finish();
  dropArchive();
  if (!confirmed) {
    status(QStringLiteral("Сообщение отправлено, но не отмечено отправленным:[") + error + u']');
    return {};
  }
  // Decides whether the open chat belongs to the message's peer. If not, an empty ChatRow is
  // returned although the message was sent, so an empty result does not by itself mean failure.
  bool shown;
  {
    QMutexLocker lock(&chatLock());
    shown = messenger().outmess_innmess == messenger().mess_active;
  }
  status(QStringLiteral("Сообщение успешно отправлено!"));
  if (!shown) return {};
  return {QStringLiteral("<DATEOUT>") + daten + QStringLiteral("</DATEOUT><DATEIN>") +
              Clock::now().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + QStringLiteral("</DATEIN>") +
              row.textm,
          QString::number(id)};
}

Receipt InsertInMessLocal(const QString& filemess, qint64* newId) {
  // The name is joined to the messenger folder, so anything but a plain file name is treated as a
  // missing archive.
  if (!isPlainFileName(filemess)) return Receipt::Missing;
  return storeArchive(messFolder() + u'/' + filemess, newId);
}

namespace {

QString tempFolder() { return messFolder() + QStringLiteral("/Temp"); }

// The journal of a receipt under way: which archive, the row it stores and where its
// files go.
struct Journal {
  QString archive;  // SHA-256 of the archive's bytes
  QString hashe, sender;
  QString target;                        // the day folder
  QList<QPair<QString, QString>> moves;  // staged name, stored name
};

// The journal lies in the stage folder beside the "files" folder, so removing the stage removes
// both.
QString journalPath(const QString& stage) { return stage + QStringLiteral("/receipt"); }

bool writeJournal(const QString& stage, const Journal& j) {
  QJsonArray moves;
  for (const auto& [from, to] : j.moves) moves.append(QJsonArray{from, to});
  const QJsonObject o{{QStringLiteral("archive"), j.archive},
                      {QStringLiteral("hashe"), j.hashe},
                      {QStringLiteral("sender"), j.sender},
                      {QStringLiteral("target"), j.target},
                      {QStringLiteral("moves"), moves}};
  // Written atomically, so that a later run finds a complete journal or none.
  return safefile::writeAtomic(journalPath(stage), QJsonDocument(o).toJson(QJsonDocument::Compact),
                               safefile::kPrivateFile);
}

// Checks all it reads, because the names and the target steer file moves. When it returns false,
// *j may already be partly filled and must not be used.
bool readJournal(const QString& stage, Journal* j) {
  QFile f(journalPath(stage));
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
  j->archive = o.value(QStringLiteral("archive")).toString();
  j->hashe = o.value(QStringLiteral("hashe")).toString();
  j->sender = o.value(QStringLiteral("sender")).toString();
  j->target = o.value(QStringLiteral("target")).toString();
  for (const QJsonValue& m : o.value(QStringLiteral("moves")).toArray()) {
    const QJsonArray pair = m.toArray();
    const QString from = pair.at(0).toString(), to = pair.at(1).toString();
    if (!isPlainFileName(from) || !isPlainFileName(to)) return false;
    j->moves.append({from, to});
  }
  // The target is put together again from the messenger folder, the sender and its own last part,
  // and must come out equal; a target under another root or with further levels fails this.
  return !j->archive.isEmpty() && !j->hashe.isEmpty() && isMessengerId(j->sender) &&
         j->target == messFolder() + u'/' + j->sender + u'/' + QFileInfo(j->target).fileName();
}

// Read as a stream, so large archives are not loaded into memory. An empty result means the file
// could not be read.
QString archiveDigest(const QString& archive) {
  QFile f(archive);
  QCryptographicHash h(QCryptographicHash::Sha256);
  if (!f.open(QIODevice::ReadOnly) || !h.addData(&f)) return QString();
  return QString::fromLatin1(h.result().toHex());
}

// The Id of the received row of that chain hash, -1 when there is none.
qint64 receivedRow(const QString& hashe, const QString& sender) {
  // A hit proves that the insert of a receipt went through, which is what separates finishing it
  // from starting over.
  QSqlDatabase db = messDb(nullptr);
  if (!db.isOpen()) return -1;
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT Id FROM blockmess WHERE hashe = ? AND outm = ? AND innm = ? LIMIT 1"));
  q.addBindValue(hashe);
  q.addBindValue(sender);
  q.addBindValue(ownId());
  return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
}

// The steps after the row: the files into their folder, the archive and the stage gone.
void finishReceipt(const QString& archive, const QString& stage, const Journal& j) {
  // Can be run again after an interruption: moves already made are skipped, and the removals do no
  // harm when repeated.
  if (!j.moves.isEmpty()) safefile::makeFolder(j.target);
  for (const auto& [from, to] : j.moves) {
    const QString source = stage + QStringLiteral("/files/") + from, dest = j.target + u'/' + to;
    // A file moved before a kill is there already; a move that fails is left.
    if (!QFileInfo::exists(source) || QFileInfo::exists(dest)) continue;
    safefile::reportStep(QStringLiteral("rename ") + source + u' ' + dest);
    QFile::rename(source, dest);
  }
  if (!j.moves.isEmpty()) safefile::syncFolder(j.target);
  safefile::reportStep(QStringLiteral("remove ") + archive);
  QFile::remove(archive);
  // The stage goes after the archive. In the other order, a stop in between would leave an archive
  // without its journal, and the next run would store the message a second time.
  safefile::reportStep(QStringLiteral("remove ") + stage);
  QDir(stage).removeRecursively();
}

// A link to a folder is removed as a link; its target's contents are left alone.
bool removeEntry(const QFileInfo& fi) {
  return fi.isDir() && !fi.isSymLink() ? QDir(fi.absoluteFilePath()).removeRecursively()
                                       : QFile::remove(fi.absoluteFilePath());
}

}  // namespace

// Takes one archive into the history. Until the row is inserted, only the stage folder is written,
// so a failure can be undone by clearing it. Refused deletes the archive, Kept leaves it for
// another attempt, and Stored means the row exists.
Receipt storeArchive(const QString& archive, qint64* newId) {
  const QString dir = messFolder();
  if (!QFileInfo(archive).isFile()) return Receipt::Missing;
  // Read now, because the archive is gone by the end. dt becomes daten, from which
  // DeleteMessageBase works out the day folder again, so both values have to name the same day.
  const QDateTime stamp = QFileInfo(archive).lastModified();
  const QString dt = myfunc::GetFileDate(archive);
  const QString day = dayName(stamp);
  const QString own = ownId();
  // Named after the archive, so that a later run on the same archive finds the journal of the
  // earlier one.
  const QString stage = tempFolder() + u'/' + QFileInfo(archive).fileName();
  const QString digest = archiveDigest(archive);
  if (digest.isEmpty()) {
    status(QStringLiteral("Не удалось прочитать архив сообщения:[") + archive + u']');
    return Receipt::Kept;
  }

  // A receipt of this very archive that a kill cut short after its row: finished, not
  // stored again.
  Journal earlier;
  // The digest is compared because another archive may have arrived under the same file name.
  if (readJournal(stage, &earlier) && earlier.archive == digest) {
    const qint64 id = receivedRow(earlier.hashe, earlier.sender);
    if (id >= 0) {
      finishReceipt(archive, stage, earlier);
      if (newId) *newId = id;
      messenger().read_count_mess_user = 1;
      return Receipt::Stored;
    }
  }
  // Whatever is still staged belongs to a receipt without a row, so it is dropped and the work
  // starts from the beginning.
  QDir(stage).removeRecursively();

  // Like keep below, usable only before the row is inserted: both clear the stage, which
  // afterwards holds files that still have to be moved.
  auto refuse = [&](const QString& notice) {
    QDir(stage).removeRecursively();
    QFile::remove(archive);
    status(notice);
    return Receipt::Refused;
  };
  auto keep = [&](const QString& notice) {
    QDir(stage).removeRecursively();
    status(notice);
    return Receipt::Kept;
  };

  // 1 GiB, or 1073741824 bytes, for the text and the attachments together: the attachments get
  // what the text has left.
  const qint64 limit = qint64(1) << 30;
  QByteArray textBytes;
  const Extraction t = readEntry(archive, own + QStringLiteral(".txt"), &textBytes, 1000, limit);
  if (!t.ok) {
    if (t.invalid) return refuse(QStringLiteral("Сообщение отклонено: ") + t.error);
    if (t.error.isEmpty() || t.names.isEmpty())
      return refuse(QStringLiteral("Сообщение отклонено: в архиве нет текста сообщения"));
    return keep(t.error);
  }
  const QString f = linesCrlf(textBytes);
  Layout l;
  // The recipient's id is the key of this sum, so a text packed for another id does not pass.
  if (!parseLayout(f, &l) || hmac(own, l.f.text) != l.f.hmes)
    return refuse(QStringLiteral("Сообщение отклонено: неверная контрольная сумма"));
  const QString sender = l.f.sender;
  if (!isMessengerId(sender)) return refuse(QStringLiteral("Сообщение отклонено: неверный отправитель"));

  // Only what the message lists leaves the archive.
  QStringList listed;
  // A name listed twice is kept once; names that are not plain are left out.
  for (const QString& item : splitNames(l.f.files))
    if (isPlainFileName(item) && !listed.contains(item)) listed << item;
  Extraction x;
  x.ok = true;
  if (!listed.isEmpty()) {
    x = extractEntries(archive, stage + QStringLiteral("/files"), listed, 1000, limit - textBytes.size());
    if (!x.ok) {
      if (x.invalid) return refuse(QStringLiteral("Сообщение отклонено: ") + x.error);
      return keep(x.error);
    }
  }

  // Computed over the text as received, with the sender's bare names, before the list is replaced
  // by the stored names.
  const Links links =
      chainLinks(lastChainHash(QStringLiteral("outm"), sender), sender, own, f, l.f.date, l.f.text);

  // Where each attachment goes: a listed name the archive holds, under a name that no
  // earlier message of that sender and day uses.
  Journal j;
  j.archive = digest;
  j.hashe = links.hashe;
  j.sender = sender;
  j.target = dir + u'/' + sender + u'/' + day;
  QString storedList;
  for (const QString& item : listed) {
    // A listed file that the archive lacks does not stop the receipt; it is just missing from the
    // stored list.
    if (!x.names.contains(item)) continue;
    QStringList reserved;
    // Names chosen for earlier items are not on disk yet, so they are reserved. If "a.txt" is
    // taken and becomes "a (2).txt", a second item that is itself called "a (2).txt" becomes "a
    // (2) (2).txt".
    for (const auto& m : j.moves) reserved << m.second;
    const QString to = freeName(j.target, item, reserved);
    j.moves.append({item, to});
    storedList += to + kBr;
  }
  Row row;
  row.hashb = links.hashb;
  row.daten = dt;
  row.datel = isoNow();
  // Spliced by position, so text in the message that looks like a names list is left as it is.
  row.textm = f.left(l.filesFrom) + storedList + f.mid(l.filesTo);
  row.outm = sender;
  row.innm = own;
  row.hashe = links.hashe;
  row.hashmess = links.hashmess;
  QString active;
  {
    QMutexLocker lock(&chatLock());
    active = messenger().mess_active;
  }
  const bool fromShown = sender.trimmed() == active.trimmed();
  // Counts as unread unless the sender's chat is the active one.
  row.readNot = fromShown ? 0 : 1;
  // The journal has to be on disk before the row. A row without a journal would leave nothing to
  // say where the staged files belong, whereas a journal without a row is simply thrown away by
  // the next run.
  if (!safefile::makeFolder(stage) || !writeJournal(stage, j))
    return keep(QStringLiteral("Не удалось сохранить полученное сообщение:[") + stage + u']');
  QString error;
  safefile::reportStep(QStringLiteral("insert blockmess"));
  const qint64 id = insertRow(row, &error);
  if (id < 0) return keep(QStringLiteral("Не удалось сохранить полученное сообщение:[") + error + u']');
  if (newId) *newId = id;
  finishReceipt(archive, stage, j);

  // The form the chat view receives: the row's id and both times in front of the tagged text.
  // datel is turned from its ISO form into the display form.
  const QString chat = QStringLiteral("<IDM>") + QString::number(id) + QStringLiteral("</IDM><DATEOUT>") +
                       dt + QStringLiteral("</DATEOUT><DATEIN>") + formatDate(parseDate(row.datel)) +
                       QStringLiteral("</DATEIN>") + row.textm;
  auto& m = messenger();
  if (!fromShown) {
    m.read_count_mess_user = 1;
  } else {
    sendMessage(Target::Main, kMsgNewMessHead, qint64(m.mess_count.lowerToZero()));
    sendMessage(Target::Main, kMsgMyLoadMessUser, chat);
  }
  return Receipt::Stored;
}

void tidyTempFolder() {
  const QString dir = messFolder();
  const QDir temp(tempFolder());
  if (!temp.exists()) return;
  for (const QFileInfo& fi :
       temp.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    // A receipt cut short after its row is finished here (its files moved, its archive
    // gone); one cut short before its row goes, and its archive is stored again.
    if (fi.isDir() && !fi.isSymLink()) {
      const QString stage = fi.absoluteFilePath();
      // The stage carries only the archive's file name, so the archive is looked for in the
      // Pending folder first and then in the messenger folder itself.
      QString archive = dir + QStringLiteral("/Pending/") + fi.fileName();
      if (!QFileInfo(archive).isFile()) archive = dir + u'/' + fi.fileName();
      // A fresh journal for each stage, because readJournal appends to the moves already in it.
      Journal j;
      if (QFileInfo(archive).isFile() && readJournal(stage, &j) && j.archive == archiveDigest(archive) &&
          receivedRow(j.hashe, j.sender) >= 0) {
        finishReceipt(archive, stage, j);
        messenger().read_count_mess_user = 1;
        continue;
      }
    }
    // Reached by loose files, links and stages that cannot be finished; a finished stage has
    // already left through continue.
    removeEntry(fi);
  }
}

// Clears what interrupted sends and receipts left. It must not run during a send, whose text file
// and archive match the same pattern and would be deleted.
void tidyMessFolder() {
  const QDir dir(messFolder());
  if (!dir.exists()) return;
  // A send's message file and archive are named after the peer, the zip library's copy
  // of an archive has six letters more.
  static const QRegularExpression sendFile(
      QStringLiteral("^[0-9A-F]{32}\\.(?:txt|zip|zip\\.[A-Za-z0-9]{6})$"));
  for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
    if (sendFile.match(fi.fileName()).hasMatch()) QFile::remove(fi.absoluteFilePath());
  safefile::removeStaleTemps(dir.path());
  tidyTempFolder();
}

bool DeleteMessageBase(const QString& idmess) {
  if (idmess.isEmpty()) return false;
  QString peer;
  {
    // The lock covers just the copy of the peer's id and is not held across the request to the
    // service.
    QMutexLocker lock(&chatLock());
    peer = messenger().outmess_innmess;
  }
  bool numeric = false;
  const qint64 id = idmess.toLongLong(&numeric);
  // The peer's id becomes part of a folder path below, so it must have the proper form.
  if (!numeric || !isMessengerId(peer)) return false;
  Row row;
  bool found = false;
  {
    QSqlDatabase db = messDb(nullptr);
    if (db.isOpen()) {
      QSqlQuery q(db);
      q.prepare(
          QStringLiteral("SELECT hashmess, outm, innm, textm, daten FROM blockmess WHERE Id = ? AND (outm = "
                         "? OR innm = ?)"));
      q.addBindValue(id);
      q.addBindValue(peer);
      q.addBindValue(peer);
      if (q.exec() && q.next()) {
        found = true;
        row.hashmess = q.value(0).toString();
        row.outm = q.value(1).toString();
        row.innm = q.value(2).toString();
        row.textm = q.value(3).toString();
        row.daten = q.value(4).toString();
      }
    }
  }
  // The service comes first: unless it confirms, the local row and files stay as they are.
  const QString r = DellMessUser(row.hashmess, row.outm);
  if (r != QStringLiteral("DelOk")) {
    Ui::inform(QStringLiteral("Произошла ошибка сообщение не удалено![") + r + u']');
    return false;
  }
  // Only received messages have files in the day folder. In a sent row the list holds paths of the
  // user's own originals, which must stay.
  if (found && row.innm == ownId()) {
    MessageFields fields;
    if (parseMessageFile(row.textm, &fields)) {
      // The same folder that storeArchive filled, worked out again from the stored time. The names
      // in the row are the final ones, numbers such as " (2)" included.
      const QString folder = messFolder() + u'/' + peer + u'/' + dayName(parseDate(row.daten));
      QStringList names = splitNames(fields.files);
      std::reverse(names.begin(), names.end());
      removeFrom(folder, names);
    }
  }
  if (found) {
    QSqlDatabase db = messDb(nullptr);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM blockmess WHERE Id = ?"));
    q.addBindValue(id);
    q.exec();
  }
  Ui::inform(QStringLiteral("Сообщение удалено!"));
  return found;
}

}  // namespace tv::mess
