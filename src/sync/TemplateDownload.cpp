/*
 * Brings the service's client and post templates into the local database, and the posts' workbooks
 * into the template folder. Sync2ClientShablon and Sync2PostShablon fetch a list and compare its
 * records with the local rows: a row with the same global id and owner but another date text is
 * refreshed, and a record whose id no row has is inserted. The client writers are handed their
 * field rows, while the post writers request fields and workbook themselves. Date texts drive the
 * comparison, so storedDate and localDateText must stay in step. Failures end up as lines of the
 * start-up log.
 */
#include "sync/TemplateDownload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QVector>
#include <utility>

#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "common/RuFormat.h"
#include "common/SafeFile.h"
#include "common/Seams.h"
#include "common/SystemErrors.h"
#include "requests/PostTemplates.h"
#include "service/ServiceAddress.h"
#include "service/ServiceRequest.h"
#include "service/Tags.h"

namespace tv::tpldown {

namespace {

// The form in which storedDate writes DateShablon and the first one localDateText tries when
// reading it back.
const QString kStoredForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");

LogLines& syncLog() { return shell().start.LogSync; }
void statusLine(const QString& text) { sendMessage(Target::Main, kMsgShowMainInfo, text); }
void windowLine(const QString& text) { sendMessage(Target::Sync, kMsgShowInfoLoad, text); }

// The owner tag differs between the two lists: "ICL" makes the pair <ICL> and </ICL> for clients,
// "IPT" the same for posts. The file tag is read for posts, as client templates have no workbook
// here.
QVector<ServiceTemplate> readRecords(const QString& reply, const QString& ownerTag, bool withFile) {
  QVector<ServiceTemplate> out;
  for (const QString& r : myfunc::SplitRecords(reply)) {
    ServiceTemplate rec;
    rec.id = myfunc::FindTag(QStringLiteral("<ID>"), QStringLiteral("</ID>"), r);
    rec.name = myfunc::FindTag(QStringLiteral("<SN>"), QStringLiteral("</SN>"), r);
    rec.date = myfunc::FindTag(QStringLiteral("<DN>"), QStringLiteral("</DN>"), r);
    rec.owner = myfunc::FindTag(u'<' + ownerTag + u'>', QStringLiteral("</") + ownerTag + u'>', r);
    if (withFile) rec.file = myfunc::FindTag(QStringLiteral("<FL>"), QStringLiteral("</FL>"), r);
    out.append(rec);
  }
  return out;
}

// The numbers stay text at this point. detailNumbers converts them when a row is written, so a
// malformed number costs that one field and not the whole reply.
QVector<TemplateField> readDetails(const QString& reply) {
  QVector<TemplateField> out;
  for (const QString& r : myfunc::SplitRecords(reply))
    out.append({myfunc::FindTag(QStringLiteral("<IDD>"), QStringLiteral("</IDD>"), r),
                myfunc::FindTag(QStringLiteral("<VLN>"), QStringLiteral("</VLN>"), r),
                myfunc::FindTag(QStringLiteral("<TDS>"), QStringLiteral("</TDS>"), r)});
  return out;
}

// Shared by the list and the field requests. The client requests and the post refresh ask for utf8
// outright; the post list and the fields of a new post template do so when the service address
// uses TLS.
service::Request listRequest(const QStringList& fields, bool utf8) {
  service::Request req;
  req.fields = fields;
  req.readTimeoutMs = 5000;
  req.decoding = service::ReplyDecoding::Text;
  req.acceptCharset = utf8 ? QStringLiteral("utf8") : QString();
  return req;
}

QString ident() { return shell().identity.global_ident; }

// A local template row as the decision rule reads it.
struct LocalRow {
  // The date stays a QVariant so that a null in the column can still be told from a text.
  qint64 id = 0;
  QVariant date;
  QString owner, globalId;
};

// Table and column names cannot be bound, so they are joined in; the callers pass constants. Rows
// are appended to what the vector holds, so a caller that reads again has to clear it first. ORDER
// BY keeps the order of refreshes the same from run to run.
bool readLocal(const QSqlDatabase& db, const QString& table, const QString& ownerColumn,
               QVector<LocalRow>* rows, QString* error) {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT Id, DateShablon, ") + ownerColumn + QStringLiteral(", IdGlobal FROM ") +
              table + QStringLiteral(" ORDER BY Id"))) {
    *error = q.lastError().text();
    return false;
  }
  while (q.next())
    rows->append({q.value(0).toLongLong(), q.value(1), q.value(2).toString(), q.value(3).toString()});
  return true;
}

// The local rows that every record of a service list is compared with. They are read
// again only after a record may have written the table, and each stored date is made
// into its text once: a list of n records over n local rows costs n reads and n date
// parses, not n * n.
class LocalRows {
 public:
  // Reads nothing yet: stale_ starts true, so the first read() goes to the table.
  LocalRows(const QSqlDatabase& db, QString table, QString ownerColumn)
      : db_(db), table_(std::move(table)), ownerColumn_(std::move(ownerColumn)) {}

  // The rows as the table holds them now; false (with the reason) when it cannot be read.
  const QVector<LocalRow>* read(QString* error) {
    // stale_ is cleared after a successful read, so after a failure the next record tries the
    // table again instead of working with an empty list.
    if (stale_) {
      rows_.clear();
      if (!readLocal(db_, table_, ownerColumn_, &rows_, error)) return nullptr;
      stale_ = false;
    }
    // Points into this object, and a later read() may refill the same vector. A caller that writes
    // while it walks the rows needs its own copy, which both synchronisation loops take.
    return &rows_;
  }
  // After a write to the table.
  void changed() { stale_ = true; }
  // localDateText of a stored date.
  QString dateText(const QVariant& stored) {
    if (stored.isNull()) return localDateText(stored);
    const QString text = stored.toString();
    // The key is the stored text and not the row, so rows with equal dates share one parse, and
    // the entries stay right after changed() because a text converts the same way each time.
    auto it = dates_.constFind(text);
    if (it == dates_.constEnd()) it = dates_.insert(text, localDateText(stored));
    return *it;
  }

 private:
  // A copy of the handle, which refers to the same connection as the caller's.
  QSqlDatabase db_;
  QString table_, ownerColumn_;
  bool stale_ = true;
  QVector<LocalRow> rows_;
  QHash<QString, QString> dates_;
};

// A field row's numbers; false (with the reason) when either is not an integer.
bool detailNumbers(const TemplateField& d, int* idd, int* vln, QString* error) {
  // toInt gives 0 on failure, so the flags are needed to tell a real "0" from an empty or broken
  // text. " 12 " is accepted as 12, while "12.5" is refused.
  bool ok1 = false, ok2 = false;
  *idd = d.idd.trimmed().toInt(&ok1);
  *vln = d.vln.trimmed().toInt(&ok2);
  if (ok1 && ok2) return true;
  *error = QStringLiteral("не число: IDD=") + d.idd + QStringLiteral(" VLN=") + d.vln;
  return false;
}

// ---- clients -------------------------------------------------------------------------

// The detail reply of a client template; nothing when the request failed.
std::optional<QVector<TemplateField>> clientDetails(const QString& id) {
  // An empty optional means the request failed, an empty vector that the template has no fields.
  // The caller must keep them apart: the first leaves the template for a later run, the second
  // still stores it.
  const service::Result r = service::serviceRequest(
      listRequest({QStringLiteral("ZAPDETCL=") + ident(), QStringLiteral("CDShablon=") + id}, true));
  if (!r.ok) {
    syncLog().append(QStringLiteral("Ошибка загрузки шаблонов клиента:") + r.error);
    return std::nullopt;
  }
  return readDetails(r.body);
}

// One field row of a stored template; `sql` binds (template id, IdDetails, value, text),
// a failure is logged under `what` ("клиента" / "поста") and the other fields go on.
void insertField(const QSqlDatabase& db, const QString& sql, const QString& what, qint64 templateId,
                 const TemplateField& d) {
  // Both failure paths start with this text: a number that does not convert and a statement the
  // database refuses. Nothing is returned, so the caller's loop carries on with the next field.
  const QString head = QStringLiteral("Ошибка INSERT значений шаблона ") + what + QStringLiteral(":[");
  int idd = 0, vln = 0;
  QString why;
  if (!detailNumbers(d, &idd, &vln, &why)) {
    syncLog().append(head + why + QStringLiteral("] запрос:[") + sql + u']');
    return;
  }
  QSqlQuery q(db);
  q.prepare(sql);
  q.addBindValue(templateId);
  q.addBindValue(idd);
  q.addBindValue(vln);
  q.addBindValue(d.tds);
  if (!q.exec()) syncLog().append(head + q.lastError().text() + QStringLiteral("] запрос:[") + sql + u']');
}

// One field row of a refreshed template; `sql` binds (value, text, template id,
// IdDetails). False with the reason in *why: the row's numbers (*badNumbers set) or the
// database's own words.
bool updateField(const QSqlDatabase& db, const QString& sql, qint64 templateId, const TemplateField& d,
                 QString* why, bool* badNumbers) {
  int idd = 0, vln = 0;
  *badNumbers = !detailNumbers(d, &idd, &vln, why);
  // Returns before a query is made, so *why holds the conversion message here and the database's
  // message below.
  if (*badNumbers) return false;
  QSqlQuery q(db);
  q.prepare(sql);
  q.addBindValue(vln);
  q.addBindValue(d.tds);
  q.addBindValue(templateId);
  q.addBindValue(idd);
  // exec() also succeeds when the WHERE clause matches no row. A field the local template has no
  // row for is therefore passed over without an error and is not added.
  if (q.exec()) return true;
  *why = q.lastError().text();
  return false;
}

// The client table calls its value column ValueDetail and the post table ValueDetails, while both
// spell TextDatail this way; the statements must use the names as they are.
void insertClientField(const QSqlDatabase& db, qint64 templateId, const TemplateField& d) {
  insertField(
      db,
      QStringLiteral("INSERT INTO ShablonsColsClient(IdShablonClient, IdDetails, ValueDetail, TextDatail) "
                     "VALUES (?, ?, ?, ?)"),
      QStringLiteral("клиента"), templateId, d);
}

void clientWriteError(const QString& message) {
  syncLog().append(QStringLiteral("Ошибка записи шаблона клиента:[") + message + u']');
}

}  // namespace

// The template row and its field rows, in one transaction.
bool ShablonNewGlobal(const QSqlDatabase& database, const ServiceTemplate& rec,
                      const QVector<TemplateField>& details) {
  // transaction() and commit() are not const, so a copy of the handle is used; it works on the
  // same connection.
  QSqlDatabase db = database;
  // Checked before the transaction begins, so a date that cannot be read leaves nothing to undo.
  const std::optional<QString> date = storedDate(rec.date);
  if (!date) {
    clientWriteError(QStringLiteral("неверная дата: ") + rec.date);
    return false;
  }
  // False when the database could not begin a transaction, for instance because one is already
  // open. Rollback and commit below are then skipped, so that this function does not end a
  // transaction it did not start.
  const bool tx = db.transaction();
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "INSERT INTO ShablonsClient(ShablonNames, DateShablon, IdClients, IdGlobal) VALUES (?, ?, ?, ?)"));
  q.addBindValue(rec.name);
  q.addBindValue(*date);
  q.addBindValue(rec.owner);
  q.addBindValue(rec.id);
  if (!q.exec()) {
    clientWriteError(q.lastError().text());
    if (tx) db.rollback();
    return false;
  }
  // Must be read before the field rows go in: SQLite keeps one last row id per connection, and the
  // inserts below would move it.
  const qint64 id = q.lastInsertId().toLongLong();
  for (const TemplateField& d : details) insertClientField(db, id, d);
  if (tx && !db.commit()) {
    clientWriteError(db.lastError().text());
    db.rollback();
    return false;
  }
  return true;
}

// Name, date, client and the field rows the template has.
bool ShablonUpGlobal(const QSqlDatabase& database, qint64 localId, const ServiceTemplate& rec,
                     const QVector<TemplateField>& details) {
  QSqlDatabase db = database;
  const std::optional<QString> date = storedDate(rec.date);
  if (!date) {
    clientWriteError(QStringLiteral("неверная дата: ") + rec.date);
    return false;
  }
  const bool tx = db.transaction();
  QSqlQuery q(db);
  // IdGlobal is left out because the caller found the row by it, so it already has the right
  // value.
  q.prepare(QStringLiteral(
      "UPDATE ShablonsClient SET ShablonNames = ?, DateShablon = ?, IdClients = ? WHERE Id = ?"));
  q.addBindValue(rec.name);
  q.addBindValue(*date);
  q.addBindValue(rec.owner);
  q.addBindValue(localId);
  if (!q.exec()) {
    clientWriteError(q.lastError().text());
    if (tx) db.rollback();
    return false;
  }
  const QString sql = QStringLiteral(
      "UPDATE ShablonsColsClient SET ValueDetail = ?, TextDatail = ? WHERE IdShablonClient = ? AND IdDetails "
      "= ?");
  // Each field is its own statement. One that fails gets a log line with the reason and the loop
  // moves on to the next.
  for (const TemplateField& d : details) {
    QString why;
    bool badNumbers = false;
    if (!updateField(db, sql, localId, d, &why, &badNumbers))
      syncLog().append(QStringLiteral("Ошибка INSERT значений шаблона клиента:[") + why +
                       QStringLiteral("] запрос:[") + sql + u']');
  }
  // A failed commit can leave the transaction open, so it is rolled back to free the connection
  // for the next template.
  if (tx && !db.commit()) {
    clientWriteError(db.lastError().text());
    db.rollback();
    return false;
  }
  return true;
}

// ---- posts ---------------------------------------------------------------------------

namespace {

const QString kHyphens58 = QString(58, u'-');

// Expects a bare file name. Callers pass the result of workbookFileName, or a stored name that
// isBareName has accepted, which keeps the path inside the template folder.
QString workbookPath(const QString& fileName) { return posttpl::templateFolder() + u'/' + fileName; }

// Encoding also covers the slash: "a/b.xlsx.5" is requested as "/shablons/a%2Fb.xlsx.5" and so
// cannot point at another folder of the service.
service::Request fileRequest(service::Request::Method method, const QString& fl) {
  service::Request req;
  req.method = method;
  // The served name is one path segment, whatever it holds.
  req.path = QStringLiteral("/shablons/") + QString::fromLatin1(QUrl::toPercentEncoding(fl));
  req.readTimeoutMs = 5000;
  return req;
}

// Makes the address for the log line, with the name unencoded; the requests themselves take their
// path from fileRequest.
QString workbookUrl(const QString& fl) {
  const ServiceAddress a = serviceAddress();
  return a.http_type + a.my_connect + QStringLiteral("/shablons/") + fl;
}

// A downloaded workbook under a temporary name beside its final one (readable by the
// user only). It takes its name in one step, so the folder holds the old workbook or the
// new one at every moment, never neither; a workbook not placed goes with the object.
class StagedWorkbook {
 public:
  StagedWorkbook() = default;
  // Not copyable, because two objects holding one temporary name would both remove and release it.
  StagedWorkbook(const StagedWorkbook&) = delete;
  StagedWorkbook& operator=(const StagedWorkbook&) = delete;
  ~StagedWorkbook() { discard(); }

  bool write(const QString& fileName, const QByteArray& bytes, QString* error) {
    // Drops the file of an earlier write, so the object holds at most one temporary file.
    discard();
    if (!safefile::makeFolder(posttpl::templateFolder())) {
      *error = QStringLiteral("не удалось создать папку шаблонов");
      return false;
    }
    target_ = workbookPath(fileName);
    temp_ = safefile::tempFor(target_);  // made empty and held for this write
    // The byte count and the flush are both checked, because a full disk may show up only when
    // buffered data goes out. A short file is removed here and so cannot be renamed over a good
    // workbook. The error text is taken before the file is closed.
    QFile f(temp_);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()) {
      *error = fileErrorText(f);
      f.close();
      discard();
      return false;
    }
    f.close();
    return true;
  }
  // Renames the workbook over its name (synced first); false when it could not.
  bool place(QString* error) {
    // Nothing is staged: write() was not called, it failed, or the file was already placed or
    // discarded. *error is left untouched in that case.
    if (temp_.isEmpty()) return false;
    // Emptying temp_ first hands the file over to commit, so neither discard() nor the destructor
    // will remove or release that name afterwards.
    const QString temp = std::exchange(temp_, QString());
    if (safefile::commit(temp, target_, safefile::kPrivateFile, error)) return true;
    *error = QStringLiteral("не удалось сохранить файл ") + QFileInfo(target_).fileName();
    return false;
  }
  // May be called repeatedly and does nothing once place() has run. The file is removed before its
  // name is released, so the name is not given up while the file is still there.
  void discard() {
    if (temp_.isEmpty()) return;
    QFile::remove(temp_);
    safefile::release(temp_);
    temp_.clear();
  }

 private:
  QString target_, temp_;
};

// The test also guards the cast: a negative value turned into an unsigned one would become an
// enormously long sleep.
void pause(int ms) {
  if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

// Failures go through a callback because the two callers report in different places: a new
// template in the window and the log, a refresh on the status line and in the log.
std::optional<QVector<TemplateField>> postDetails(const QString& id, bool utf8,
                                                  const std::function<void(const QString&)>& fail) {
  const service::Result r = service::serviceRequest(
      listRequest({QStringLiteral("ZAPDETPOST=") + ident(), QStringLiteral("PTShablon=") + id}, utf8));
  if (!r.ok) {
    fail(r.error);
    return std::nullopt;
  }
  return readDetails(r.body);
}

void insertPostField(const QSqlDatabase& db, qint64 templateId, const TemplateField& d) {
  insertField(
      db,
      QStringLiteral(
          "INSERT INTO ShablonsCols(IdShablonPost, IdDetails, ValueDetails, TextDatail) VALUES (?, ?, ?, ?)"),
      QStringLiteral("поста"), templateId, d);
}

}  // namespace

// The workbook comes first; then the row, its FileExcel and its field rows go in one
// transaction that is committed only once the workbook is in place, so no network wait
// holds the database and a failure leaves nothing behind.
void ShablonNewPostGlobal(const QSqlDatabase& database, const ServiceTemplate& rec, const Hooks& hooks) {
  QSqlDatabase db = database;
  auto& log = syncLog();
  const bool tls = serviceAddress().ssl_true;
  // The fields are requested first, so a failure here ends the work before a file is fetched or a
  // row written.
  const auto details = postDetails(rec.id, tls, [&](const QString& message) {
    const QString line = QStringLiteral("Ошибка запроса шаблона поста:[") + message + u']';
    windowLine(line);
    log.append(line);
  });
  if (!details) return;  // tried again at the next start
  const QString fileName = workbookFileName(rec.file, rec.id);
  log.append(kHyphens58);
  const QString loading = QStringLiteral("Загрузка нового шаблона:[") + rec.file + u']';
  log.append(loading);
  windowLine(loading);
  log.append(QStringLiteral("Ссылка на загрузку:") + workbookUrl(rec.file));
  log.append(QStringLiteral("Файл на сервере:") + fileName);

  // Declared ahead of the early returns below: whichever of them is taken, the destructor removes
  // a workbook that was not placed.
  StagedWorkbook book;
  auto downloadFailed = [&](const QString& message) {
    log.append(QStringLiteral("Ошибка загрузки файла:[") + message + u']');
    book.discard();
    log.append(kHyphens58);
  };
  if (fileName.isEmpty()) {
    downloadFailed(QStringLiteral("недопустимое имя файла шаблона: ") + rec.file);
    return;
  }
  // The announced size feeds the progress bar and the completeness check. A new template is given
  // up when this request fails, whereas a refresh goes on to the download without a size.
  const service::Result head = service::serviceRequest(fileRequest(service::Request::Method::Head, rec.file));
  if (!head.ok) {
    downloadFailed(head.error);
    return;
  }
  // An answer without a length has contentLength -1, which becomes 0 for the bar. For the text,
  // 1572864 bytes / 1048576 gives 1.5 megabytes.
  const qint64 size = qMax<qint64>(0, head.contentLength);
  if (hooks.progressMax) hooks.progressMax(size);
  const QString mb = sizeText(size < 1 ? 0.0 : double(size) / 1048576.0);
  log.append(QStringLiteral("Загрузка файла: ") + rec.file + QStringLiteral(" (") + mb +
             QStringLiteral(" Мб)"));
  windowLine(QStringLiteral("Загрузка нового шаблона файла: ") + rec.file + QStringLiteral(" (") + mb +
             QStringLiteral(" Мб)"));
  pause(hooks.newPauseMs);
  service::Request get = fileRequest(service::Request::Method::Get, rec.file);
  // Capturing hooks by reference is fine because the request runs to its end inside this function.
  if (hooks.progress) get.progress = [&hooks](qint64 received, qint64) { hooks.progress(received); };
  const service::Result body = service::serviceRequest(get);
  QString error;
  if (!body.ok) {
    downloadFailed(body.error);
    return;
  }
  // Compared when the server named a length: with 1000 bytes announced and 990 received the file
  // is refused, while with -1 there is nothing to compare.
  if (head.contentLength >= 0 && body.bytes.size() != head.contentLength) {
    downloadFailed(QStringLiteral("файл получен не полностью"));
    return;
  }
  if (!book.write(fileName, body.bytes, &error)) {
    downloadFailed(error);
    return;
  }
  log.append(kHyphens58);

  const std::optional<QString> date = storedDate(rec.date);
  const bool tx = db.transaction();
  // Not being able to begin does not stop the insert. tx records it, so the later rollback and
  // commit are not called on a transaction that was not begun.
  if (!tx) {
    const QString line = QStringLiteral("Не смог начать транзакцию:[") + db.lastError().text() + u']';
    windowLine(line);
    log.append(line);
  }
  // Undoes both sides together, the open transaction and the staged file.
  auto rollback = [&] {
    if (tx) db.rollback();
    book.discard();
  };
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "INSERT INTO ShablonsPost(ShablonNames, DateShablon, IdPost, IdGlobal) VALUES (?, ?, ?, ?)"));
  q.addBindValue(rec.name);
  q.addBindValue(date ? QVariant(*date) : QVariant());
  q.addBindValue(rec.owner);
  q.addBindValue(rec.id);
  // The date is tested first, so the insert does not run with the null bound above, and the
  // message names the date instead of an empty database error.
  if (!date || !q.exec()) {
    log.append(QStringLiteral("Ошибка инсерта шаблона поста:[") +
               (date ? q.lastError().text() : QStringLiteral("неверная дата: ") + rec.date) + u']');
    rollback();
    return;
  }
  const qint64 id = q.lastInsertId().toLongLong();
  // Zero is what a missing id converts to. The file name and the field rows are tied to this id,
  // so the insert is undone rather than filled with rows that belong to no template.
  if (id <= 0) {
    log.append(QStringLiteral("Ошибка чтения последней вставленной записи шаблона поста:[") +
               q.lastError().text() + u']');
    rollback();
    return;
  }
  QSqlQuery u(db);
  u.prepare(QStringLiteral("UPDATE ShablonsPost SET FileExcel = ? WHERE Id = ?"));
  u.addBindValue(fileName);
  u.addBindValue(id);
  if (!u.exec()) {
    log.append(QStringLiteral("Ошибка UPDATE шаблона поста:[") + u.lastError().text() + u']');
    rollback();
    return;
  }
  for (const TemplateField& d : *details) insertPostField(db, id, d);
  // The rename comes before the commit, so a committed row does not name a workbook that failed to
  // arrive. When the rename fails, the rows are still uncommitted and go with the rollback.
  if (!book.place(&error) || !QFile::exists(workbookPath(fileName))) {
    log.append(QStringLiteral("Ошибка. Не скачен файл:[") + rec.file + QStringLiteral("] Шаблон Удален!"));
    rollback();
    return;
  }
  // The workbook already has its final name and book no longer holds it, so it is deleted here by
  // path; otherwise a file without a template row would stay in the folder.
  if (tx && !db.commit()) {
    log.append(QStringLiteral("Ошибка инсерта шаблона поста:[") + db.lastError().text() + u']');
    db.rollback();
    QFile::remove(workbookPath(fileName));
    return;
  }
  const QString done = QStringLiteral("Новый шаблон загружен:[") + fileName + u']';
  log.append(done);
  windowLine(done);
}

// False when the template was left as it was for this run.
bool ShablonUpPostGlobal(const QSqlDatabase& database, qint64 localId, const ServiceTemplate& rec,
                         const Hooks& hooks) {
  QSqlDatabase db = database;
  auto& log = syncLog();
  auto everywhere = [&](const QString& text) {
    statusLine(text);
    log.append(text);
    windowLine(text);
  };
  // Without the fields nothing is touched. The row keeps its old date, which still differs from
  // the service's at the next run and brings the refresh up again.
  const auto details = postDetails(rec.id, true, [&](const QString& message) {
    const QString line = QStringLiteral("Ошибка обновления шаблона поста:") + message;
    statusLine(line);
    log.append(line);
  });
  if (!details) return false;
  const QString fileName = workbookFileName(rec.file, rec.id);
  statusLine(QStringLiteral("ret_file_post:[") + rec.file + QStringLiteral("]FileName:[") + fileName + u']');

  // A failure here is reported but does not end the refresh: size becomes -1, the completeness
  // check further down is skipped, and the download is tried anyway.
  const service::Result head = service::serviceRequest(fileRequest(service::Request::Method::Head, rec.file));
  if (!head.ok) everywhere(QStringLiteral("Ошибка запроса размера файла:") + head.error);
  const qint64 size = head.ok ? head.contentLength : -1;
  // An unknown or zero size is shown as 1 megabyte here, while a new template shows 0 in that
  // case; the value is used for the text and nothing else.
  const QString mb = sizeText(size < 1 ? 1.0 : double(size) / 1048576.0);
  const QString loading = QStringLiteral("Загрузка файла шаблона: ") + rec.file + QStringLiteral(" (") + mb +
                          QStringLiteral(" Мб)");
  statusLine(loading);
  windowLine(loading);
  pause(hooks.refreshPauseMs);
  const service::Result body = service::serviceRequest(fileRequest(service::Request::Method::Get, rec.file));
  bool fetched = false;
  if (!body.ok) {
    everywhere(QStringLiteral("Ошибка загрузки файла обновления шаблона поста:") + body.error);
  } else {
    QString error;
    // The first reason found is the one reported. It also stops the chain below, so an unusable
    // name or a short body does not reach write().
    if (fileName.isEmpty())
      error = QStringLiteral("недопустимое имя файла шаблона: ") + rec.file;
    else if (head.ok && head.contentLength >= 0 && body.bytes.size() != head.contentLength)
      error = QStringLiteral("файл получен не полностью");
    StagedWorkbook book;
    // The new workbook replaces the old one in one step: whatever ends this run, the
    // template's workbook is on disk.
    fetched = error.isEmpty() && book.write(fileName, body.bytes, &error) && book.place(&error);
    if (!fetched) everywhere(QStringLiteral("Ошибка сохранения файла обновления шаблона поста:") + error);
  }
  const QString loaded = QStringLiteral("Загрузка обновленного шаблона:") + rec.file;
  statusLine(loaded);
  windowLine(loaded);

  if (!fetched) {
    // The workbook did not come. A template whose workbook is still there stays as it
    // was, its date too, so that the next run refreshes it again; one left without any
    // workbook loses its file name.
    QString current;
    {
      // The name stored in the row can differ from the one just derived, since the service may
      // have renamed the workbook. Both are looked for before the template counts as having none.
      QSqlQuery q(db);
      q.prepare(QStringLiteral("SELECT FileExcel FROM ShablonsPost WHERE Id = ?"));
      q.addBindValue(localId);
      if (q.exec() && q.next()) current = q.value(0).toString();
    }
    // The stored name comes from the database and has not passed workbookFileName, so it is
    // checked for being a bare name before it is made into a path.
    auto present = [](const QString& name) {
      return !name.isEmpty() && posttpl::isBareName(name) && QFile::exists(workbookPath(name));
    };
    if (present(fileName) || present(current)) return false;
    const QString line = QStringLiteral("Не загрузился файл шаблона:") + rec.file;
    statusLine(line);
    log.append(line);
    QSqlQuery q(db);
    // DateShablon is left alone, so the dates still differ at the next run and the download is
    // tried again.
    q.prepare(QStringLiteral("UPDATE ShablonsPost SET FileExcel = '' WHERE Id = ?"));
    q.addBindValue(localId);
    q.exec();
    return true;
  }

  // The row and its fields change together, so that a refresh is never half taken: a
  // new date over old fields would never be refreshed again. The row names the workbook
  // just written, also when the service renamed it.
  const std::optional<QString> date = storedDate(rec.date);
  const bool tx = db.transaction();
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "UPDATE ShablonsPost SET ShablonNames = ?, DateShablon = ?, FileExcel = ? WHERE Id = ?"));
  q.addBindValue(rec.name);
  q.addBindValue(date ? QVariant(*date) : QVariant());
  q.addBindValue(fileName);
  q.addBindValue(localId);
  // As with a new template, an unreadable date keeps the statement from running. The new workbook
  // is already in place by now, but the row keeps its old date and the next run repeats the
  // refresh.
  if (!date || !q.exec()) {
    everywhere(QStringLiteral("Ошибка записи обновления шаблона поста:") +
               (date ? q.lastError().text() : QStringLiteral("неверная дата: ") + rec.date));
    if (tx) db.rollback();
    return false;
  }
  const QString sql = QStringLiteral(
      "UPDATE ShablonsCols SET ValueDetails = ?, TextDatail = ? WHERE IdShablonPost = ? AND IdDetails = ?");
  for (const TemplateField& d : *details) {
    QString why;
    bool badNumbers = false;
    if (updateField(db, sql, localId, d, &why, &badNumbers)) continue;
    // A number that does not convert is a matter of the service's data and goes to the log alone;
    // a database error is also shown on the status line and in the window.
    if (badNumbers)
      log.append(QStringLiteral("Ошибка INSERT значений шаблона поста:[") + why + QStringLiteral("] запрос:[") +
                 sql + u']');
    else
      everywhere(QStringLiteral("Ошибка обновления шаблона в базе:[") + why + u']');
  }
  if (tx && !db.commit()) {
    everywhere(QStringLiteral("Ошибка записи обновления шаблона поста:") + db.lastError().text());
    db.rollback();
    return false;
  }
  everywhere(QStringLiteral("Обновленный шаблон загружен: ") + fileName);
  return true;
}

// Turns a stored date into the text form that is compared with the date in the service's list. The
// forms are tried one after another, and a date without a time counts as midnight.
QString localDateText(const QVariant& stored) {
  if (stored.isNull()) return QString();
  const QString text = stored.toString();
  QDateTime dt = QDateTime::fromString(text, kStoredForm);
  if (!dt.isValid()) dt = QDateTime::fromString(text, Qt::ISODate);
  if (!dt.isValid()) {
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
  }
  // A text in none of the forms is returned as it is. Unless it happens to equal the service's
  // text it counts as different, so the template is refreshed and gets a date in the stored form.
  if (!dt.isValid()) return text;
  return ru::formatDateTime(dt);
}

// The day-first forms are tried first: "05.03.2024 9:07:00" becomes "2024-03-05 09:07:00" and
// "05.03.2024" becomes "2024-03-05 00:00:00". Texts that are already year-first are accepted as
// well. Nothing is returned for the rest, such as "2024-13-05", and the callers then refuse to
// write the row.
std::optional<QString> storedDate(const QString& dn) {
  const QString t = dn.trimmed();
  for (const char* form : {"dd.MM.yyyy H:mm:ss", "dd.MM.yyyy"}) {
    const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(form));
    if (dt.isValid()) return dt.toString(kStoredForm);
  }
  QDateTime dt = QDateTime::fromString(t, kStoredForm);
  if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
  if (!dt.isValid()) {
    const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
  }
  if (dt.isValid()) return dt.toString(kStoredForm);
  return std::nullopt;
}

QString workbookFileName(const QString& fl, const QString& id) {
  // With an empty id the search below would look for a bare "." and cut "report.xlsx" down to
  // "report".
  if (id.isEmpty()) return QString();
  // The service's name carries the template id at its end: for "report.xlsx.57" and id "57" the
  // text ".57" is found at 11, which leaves "report.xlsx". Without the id in it the name is
  // refused.
  const qsizetype at = fl.indexOf(u'.' + id);
  if (at < 0) return QString();
  const QString name = fl.left(at);
  // A remainder that is not a bare name gives an empty result, which both post writers treat as a
  // failed download.
  return posttpl::isBareName(name) ? name : QString();
}

// At least one decimal and at most two: 2 keeps one decimal, 1.234 is cut to two.
QString sizeText(double megabytes) { return ru::formatFloat(QStringLiteral("0.0#"), megabytes); }

void Sync2ClientShablon(const QSqlDatabase& db) {
  if (!Connectivity::online()) return;
  auto& log = syncLog();
  const service::Result r =
      service::serviceRequest(listRequest({QStringLiteral("ZAPSHBCL=") + ident()}, true));
  // Being offline ends the run without a log line. Other failures are logged and then treated as
  // an empty reply, so the closing line is still written.
  if (r.offline) return;
  if (!r.ok) log.append(QStringLiteral("Ошибка загрузки шаблонов клиента:") + r.error);
  LocalRows local(db, QStringLiteral("ShablonsClient"), QStringLiteral("IdClients"));
  for (const ServiceTemplate& rec : readRecords(r.ok ? r.body : QString(), QStringLiteral("ICL"), false)) {
    QString error;
    const QVector<LocalRow>* read = local.read(&error);
    // The record is skipped, not inserted: without the local rows it cannot be known whether the
    // template is already there, and an insert could double it.
    if (!read) {
      clientWriteError(error);
      continue;
    }
    const QVector<LocalRow> rows = *read;                          // a write below reads the table again
    // The outer optional says whether the request was made, the inner one whether it succeeded. A
    // failed request is thus remembered too and not repeated for further local rows with the same
    // id.
    std::optional<std::optional<QVector<TemplateField>>> details;  // asked once per record
    auto detailsOnce = [&]() -> const std::optional<QVector<TemplateField>>& {
      if (!details) details = clientDetails(rec.id);
      return *details;
    };
    bool carried = false;
    for (const LocalRow& l : rows) {
      // Set before the other tests, so a row with this id also prevents the insert when its date
      // is equal, its owner differs or its refresh fails.
      if (l.globalId == rec.id) carried = true;
      const QString localDate = local.dateText(l.date);
      // Equality is all that is tested, not which date is later: a service date older than the
      // local one brings a refresh too. Owner and id must both match for the row to be touched.
      if (localDate.compare(rec.date, Qt::CaseInsensitive) == 0 || l.owner != rec.owner ||
          l.globalId != rec.id)
        continue;
      const auto& d = detailsOnce();
      if (!d) continue;
      const bool updated = ShablonUpGlobal(db, l.id, rec, *d);
      // Marked after a failed update as well, since without a transaction part of the write may
      // have stayed in the table.
      local.changed();
      if (!updated) continue;
      log.append(QStringLiteral("Обновлен шаблон клиента:") + rec.name);
      log.append(QStringLiteral("Дата локальная:[") + localDate + QStringLiteral("] Дата глобальная:[") +
                 rec.date + u']');
      log.append(QString(30, u'-'));
    }
    // Past this point no local row has the record's id, so it is inserted. The fields have not
    // been asked for yet, and detailsOnce makes its request now.
    if (carried) continue;
    const auto& d = detailsOnce();
    if (!d) continue;
    const bool added = ShablonNewGlobal(db, rec, *d);
    local.changed();
    if (added) log.append(QStringLiteral("Добавлен новый шаблон клиента:") + rec.name);
  }
  log.append(QStringLiteral("Загрузка шаблонов клиента:Ok"));
}

void Sync2PostShablon(const QSqlDatabase& db, const Hooks& hooks) {
  if (!Connectivity::online()) return;
  auto& log = syncLog();
  const service::Result r = service::serviceRequest(
      listRequest({QStringLiteral("ZAPSHBPOST=") + ident()}, serviceAddress().ssl_true));
  // Tested before ok, so that losing the connection is not reported as a failed load.
  if (r.offline) return;
  if (!r.ok) {
    const QString line = QStringLiteral("Ошибка загрузки шаблонов поста:") + r.error;
    statusLine(line);
    log.append(line);
  }
  const QString reply = r.ok ? r.body : QString();
  const QVector<ServiceTemplate> records = readRecords(reply, QStringLiteral("IPT"), true);
  // An empty reply, which is also what a failed request is turned into, gets no count line.
  if (!reply.isEmpty()) {
    const QString found = QStringLiteral("Найдено шаблонов поста: ") + QString::number(records.size());
    log.append(found);
    windowLine(found);
  }
  LocalRows local(db, QStringLiteral("ShablonsPost"), QStringLiteral("IdPost"));
  int number = 0;
  for (const ServiceTemplate& rec : records) {
    const QString checking = QStringLiteral("Синхронизация и проверка шаблона: ") +
                             QString::number(++number) + QStringLiteral(" название:[") + rec.name + u']';
    log.append(checking);
    windowLine(checking);
    QString error;
    const QVector<LocalRow>* read = local.read(&error);
    // As for clients, a record is left out when the local rows cannot be read, so that a template
    // already present is not inserted again.
    if (!read) {
      log.append(QStringLiteral("Ошибка запроса к шаблону поста:[") + error + u']');
      continue;
    }
    const QVector<LocalRow> rows = *read;  // a write below reads the table again
    bool carried = false;
    for (const LocalRow& l : rows) {
      if (l.globalId == rec.id) carried = true;
      const QString localDate = local.dateText(l.date);
      // The same rule as for clients. The fields and the workbook are requested inside the
      // refresh, so they are fetched once per matching row and not once per record.
      if (localDate.compare(rec.date, Qt::CaseInsensitive) == 0 || l.owner != rec.owner ||
          l.globalId != rec.id)
        continue;
      const bool updated = ShablonUpPostGlobal(db, l.id, rec, hooks);
      local.changed();
      if (!updated) continue;
      log.append(QStringLiteral("Обновлен шаблон поста:[") + rec.name + u']');
      windowLine(QStringLiteral("Обновлен шаблон поста:") + rec.name);
      log.append(QStringLiteral("Дата локальная:") + localDate + QStringLiteral(" серверная:[") + rec.date +
                 u']');
    }
    if (carried) continue;
    log.append(QStringLiteral("Загрузка нового шаблон поста:[") + rec.file + u']');
    ShablonNewPostGlobal(db, rec, hooks);
    // The insert does not report its outcome, so the rows are read again before the next record in
    // either case.
    local.changed();
    log.append(QStringLiteral("Добавлен новый шаблон поста:[") + rec.name + u']');
    windowLine(QStringLiteral("Добавлен новый шаблон поста:") + rec.name);
  }
  log.append(QStringLiteral("Загрузка2 шаблонов поста:Ok"));
}

}  // namespace tv::tpldown
