/*
 * Saves post templates to the local database, keeps their workbooks in the template folder and
 * exchanges them with the service. A save collects the column roles of one book from the shared
 * requests state, writes the template with its field rows in one transaction, copies the workbook
 * under a name made from the new row's id, and only then uploads. The upload functions return
 * nothing: they read their input from the shared state, leave the service's id there and report
 * through the log and the status line. A separate pass drops rows without a usable workbook and
 * sweeps unclaimed workbooks from the folder.
 */
#include "requests/PostTemplates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

#include "app/Db.h"
#include "app/LogLines.h"
#include "app/Messages.h"
#include "app/ServiceWait.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/WorkstationIdentity.h"
#include "common/SafeFile.h"
#include "common/Seams.h"
#include "common/myfunc.h"
#include "service/ServiceRequest.h"
#include "sync/TemplateFields.h"

namespace tv::posttpl {

namespace {

// Each list is indexed by book, each code stands for one column role. Codes 10 and 11 have no
// list, so they give nullptr, which setRole ignores and roleColumn reads as 0.
QVector<int>* columnsOf(RequestsGlobals& g, int code) {
  switch (code) {
    case 1:
      return &g.tnv_cl;
    case 2:
      return &g.nam_cl;
    case 3:
      return &g.bre_cl;
    case 4:
      return &g.inf_cl;
    case 5:
      return &g.cou_cl;
    case 6:
      return &g.val_cl;
    case 7:
      return &g.izm_cl;
    case 8:
      return &g.sez_cl;
    case 9:
      return &g.its_cl;
    case 12:
      return &g.fact_cl;
    default:
      return nullptr;
  }
}

// Has to know the same codes as columnsOf: setRole writes nothing when either of the two lists is
// missing.
QStringList* textsOf(RequestsGlobals& g, int code) {
  switch (code) {
    case 1:
      return &g.tnv_txt;
    case 2:
      return &g.nam_txt;
    case 3:
      return &g.bre_txt;
    case 4:
      return &g.inf_txt;
    case 5:
      return &g.cou_txt;
    case 6:
      return &g.val_txt;
    case 7:
      return &g.izm_txt;
    case 8:
      return &g.sez_txt;
    case 9:
      return &g.its_txt;
    case 12:
      return &g.fact_txt;
    default:
      return nullptr;
  }
}

QString stamp(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

void statusLine(const QString& text) { sendMessage(Target::Main, kMsgShowMainInfo, text); }

bool isDigits(const QString& s) { return myfunc::JustDigits(s); }

// The text parts of a template upload: the name and the field list as UTF-8 text, the
// others quoted-printable without a charset of their own.
service::MultipartPart utf8Part(const QString& name, const QString& value) {
  return service::MultipartPart::field(name, myfunc::UTF8ToStrSmart(value),
                                       QStringLiteral("text/plain; charset=utf-8"), QStringLiteral("8bit"));
}
service::MultipartPart plainPart(const QString& name, const QString& value) {
  return service::MultipartPart::field(name, value, QStringLiteral("text/plain"),
                                       QStringLiteral("quoted-printable"));
}

// The workbook part "sbln", or an error text when the workbook cannot be read.
bool workbookPart(const QString& file, service::MultipartPart* part, QString* error) {
  const QString path = resolveWorkbook(templateFolder(), file);
  QFile f(path);
  // An empty path stands for a name that is not bare, a file that is missing and a name that fits
  // several files; all of them give the same error text.
  if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("не удалось прочитать файл шаблона [") + file + u']';
    return false;
  }
  *part = service::MultipartPart::file(QStringLiteral("sbln"), path);
  part->fileName = QFileInfo(path).fileName();
  part->data = f.readAll();
  // An empty workbook is refused here, so both upload functions stop before any request is sent.
  if (part->data.isEmpty()) {
    *error = QStringLiteral("пустой файл шаблона [") + file + u']';
    return false;
  }
  return true;
}

}  // namespace

// The two form values are not kept per book, so the caller passes them in; they have a number but
// no text.
PostLayout layoutOfBook(const RequestsGlobals& g, int book, int countryForm, int currencyForm) {
  PostLayout l;
  for (int code : kColumnCodes) {
    l.col[code] = roleColumn(g, book, code);
    l.txt[code] = roleText(g, book, code);
  }
  l.col[kCountryFormCode] = countryForm;
  l.col[kCurrencyFormCode] = currencyForm;
  return l;
}

void setRole(RequestsGlobals& g, int book, int code, int column, const QString& text) {
  QVector<int>* cols = columnsOf(g, code);
  QStringList* texts = textsOf(g, code);
  // A negative book has to stop here, before it is used as an index below.
  if (!cols || !texts || book < 0) return;
  // The lists grow on demand: setting book 2 in an empty list makes three entries, and books 0 and
  // 1 get column 0 and an empty text, just what roleColumn and roleText return for a book that was
  // never set.
  if (cols->size() <= book) cols->resize(book + 1);
  while (texts->size() <= book) texts->append(QString());
  (*cols)[book] = column;
  (*texts)[book] = text;
}

int roleColumn(const RequestsGlobals& g, int book, int code) {
  // The cast only lets columnsOf serve const callers too; the list is read, not changed.
  const QVector<int>* cols = columnsOf(const_cast<RequestsGlobals&>(g), code);
  // value() gives 0 for a book outside the list, negative ones included, so no range check is
  // needed.
  return cols ? cols->value(book) : 0;
}

QString roleText(const RequestsGlobals& g, int book, int code) {
  const QStringList* texts = textsOf(const_cast<RequestsGlobals&>(g), code);
  return texts ? texts->value(book) : QString();
}

QString fieldList(const PostLayout& l) {
  tplfields::Fields f;
  for (int code : kColumnCodes) f.set(code, l.col[code], l.txt[code]);
  f.set(kCountryFormCode, l.col[kCountryFormCode]);
  f.set(kCurrencyFormCode, l.col[kCurrencyFormCode]);
  return tplfields::fieldList(tplfields::Producer::PostSaver, f);
}

QString templateFolder() { return dataFolder(shell().start.pathuser) + QStringLiteral("/ExcelShablon"); }

bool isBareName(const QString& name) {
  // Two dots are refused anywhere in the name, not just as a path step, so "a..xls" is turned down
  // as well.
  if (name.isEmpty() || name == u"." || name.contains(u'/') || name.contains(u'\\') ||
      name.contains(QChar(0)) || name.contains(QStringLiteral("..")))
    return false;
  if (name.size() >= 2 && name[1] == u':') return false;  // "C:name"
  return true;
}

QString resolveWorkbook(const QString& folder, const QString& fileExcel) {
  if (!isBareName(fileExcel)) return QString();
  const QDir dir(folder);
  // An exact match wins at once. Only without one is the folder searched regardless of letter
  // case, so "Book.xls" finds "book.XLS" on a file system that tells them apart.
  const QFileInfo exact(dir.filePath(fileExcel));
  if (exact.isFile()) return exact.filePath();
  QString found;
  // Hidden and system files are listed too; otherwise a workbook with such an attribute would
  // count as missing.
  const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& n : names) {
    if (n.compare(fileExcel, Qt::CaseInsensitive) != 0) continue;
    if (!found.isEmpty()) return QString();  // ambiguous
    found = dir.filePath(n);
  }
  return found;
}

QString workbookName(const QString& id, const QString& sourcePath) {
  // The row id keeps the workbooks of different templates apart: id 15 gives a name that starts
  // with "exlpost15.". Only the extension comes from the source file.
  return QStringLiteral("exlpost") + id + u'.' + myfunc::ExtFile(QFileInfo(sourcePath).fileName());
}

bool copyWorkbook(const QString& source, const QString& folder, const QString& name, QString* error) {
  // The source is checked before the folder is made, so a missing source leaves no new folder
  // behind.
  if (!QFileInfo(source).isFile()) {
    if (error) *error = QStringLiteral("Не удалось открыть файл: ") + source;
    return false;
  }
  if (!safefile::makeFolder(folder)) {
    if (error) *error = QStringLiteral("Не удалось создать папку: ") + folder;
    return false;
  }
  if (!safefile::copyAtomic(source, QDir(folder).filePath(name), safefile::kSharedFile)) {
    if (error) *error = QStringLiteral("Не удалось сохранить файл: ") + QDir(folder).filePath(name);
    return false;
  }
  return true;
}

SaveResult saveRows(const QSqlDatabase& database, const SaveInput& in, const QDateTime& now) {
  SaveResult res;
  // Without a name or a post nothing is written, and the result goes back as it was constructed.
  if (in.name.isEmpty() || in.postId.isEmpty()) return res;
  // The copy is a second handle to the same connection; transaction(), commit() and rollback()
  // cannot be called on the const one.
  QSqlDatabase db = database;
  if (!db.isOpen() || !db.transaction()) {
    res.kind = SaveResult::Kind::Failed;
    // A connection that is not open has no useful error of its own, so the text comes from Db in
    // that case.
    res.error = db.isOpen() ? db.lastError().text() : Db::lastError(DbFile::Sett);
    return res;
  }
  QSqlQuery q(db);
  // Every failed statement leaves through here. The error text is taken before the rollback, and
  // the id is cleared because its row is undone with the rest.
  auto fail = [&]() {
    res.kind = SaveResult::Kind::Failed;
    res.error = q.lastError().text();
    res.templateId.clear();
    db.rollback();
    return res;
  };
  // Both branches walk the same twelve codes, so an update finds the field rows that an insert
  // made. A code added here has no row in older templates, and the UPDATE below would not create
  // one.
  static constexpr int kOrder[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const auto isForm = [](int code) { return code == kCountryFormCode || code == kCurrencyFormCode; };
  if (in.templateId.isEmpty()) {
    q.prepare(QStringLiteral("INSERT INTO ShablonsPost(ShablonNames,DateShablon,IdPost) VALUES (?,?,?)"));
    q.addBindValue(in.name);
    q.addBindValue(stamp(now));
    q.addBindValue(in.postId);
    if (!q.exec()) return fail();
    // The id has to be read before `q` is prepared again for the field rows, which need it as
    // their IdShablonPost.
    const qint64 id = q.lastInsertId().toLongLong();
    for (int code : kOrder) {
      if (isForm(code)) {
        q.prepare(
            QStringLiteral("INSERT INTO ShablonsCols(IdShablonPost,IdDetails,ValueDetails) VALUES (?,?,?)"));
      } else {
        q.prepare(QStringLiteral(
            "INSERT INTO ShablonsCols(IdShablonPost,IdDetails,ValueDetails,TextDatail) VALUES (?,?,?,?)"));
      }
      q.addBindValue(id);
      q.addBindValue(code);
      q.addBindValue(in.layout.col[code]);
      // The bound values must follow the statement chosen above: three for a form code, which
      // leaves TextDatail out, and four for the others.
      if (!isForm(code)) q.addBindValue(in.layout.txt[code]);
      if (!q.exec()) return fail();
    }
    res.kind = SaveResult::Kind::Inserted;
    res.templateId = QString::number(id);
  } else {
    const qint64 id = in.templateId.toLongLong();
    // Of the template row only the date changes here; the stored name and post stay as they are.
    q.prepare(QStringLiteral("UPDATE ShablonsPost SET DateShablon=? WHERE Id=?"));
    q.addBindValue(stamp(now));
    q.addBindValue(id);
    if (!q.exec()) return fail();
    for (int code : kOrder) {
      if (isForm(code)) {
        q.prepare(
            QStringLiteral("UPDATE ShablonsCols SET ValueDetails=? WHERE IdShablonPost=? AND IdDetails=?"));
        q.addBindValue(in.layout.col[code]);
      } else {
        q.prepare(QStringLiteral(
            "UPDATE ShablonsCols SET ValueDetails=?, TextDatail=? WHERE IdShablonPost=? AND IdDetails=?"));
        q.addBindValue(in.layout.col[code]);
        q.addBindValue(in.layout.txt[code]);
      }
      q.addBindValue(id);
      q.addBindValue(code);
      if (!q.exec()) return fail();
      // numRowsAffected() is -1 when the driver cannot tell, and max() keeps that from lowering
      // the sum. A field row that does not exist adds 0 and is no error.
      res.updatedRows += std::max(0, q.numRowsAffected());
    }
    res.kind = SaveResult::Kind::Updated;
    res.templateId = in.templateId;
  }
  // The result was already filled in as a success, so a failed commit has to overwrite the kind
  // and take the id back.
  if (!db.commit()) {
    res.kind = SaveResult::Kind::Failed;
    res.error = db.lastError().text();
    res.templateId.clear();
    db.rollback();
  }
  return res;
}

bool setFileExcel(const QSqlDatabase& db, const QString& id, const QString& postId, const QString& file,
                  QString* error) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("UPDATE ShablonsPost SET FileExcel=? WHERE Id=? AND IdPost=?"));
  q.addBindValue(file);
  q.addBindValue(id.toLongLong());
  q.addBindValue(postId);
  // True means that the statement ran; a pair of id and post that matches no row gives true as
  // well.
  if (q.exec()) return true;
  if (error) *error = q.lastError().text();
  return false;
}

bool storeGlobalId(const QSqlDatabase& db, const QString& id, const QString& postId, const QString& globalId,
                   const QDateTime& now, QString* error) {
  QSqlQuery q(db);
  // The date is renewed together with the service's id, so it shows the time of the upload rather
  // than that of the local save.
  q.prepare(QStringLiteral("UPDATE ShablonsPost SET IdGlobal=?, DateShablon=? WHERE Id=? AND IdPost=?"));
  q.addBindValue(globalId);
  q.addBindValue(stamp(now));
  q.addBindValue(id.toLongLong());
  q.addBindValue(postId);
  if (q.exec()) return true;
  if (error) *error = q.lastError().text();
  return false;
}

// An empty idshabpost_global leads to an insert, a filled one to an update. False comes back only
// when a local step fails: the rows, the workbook copy, its name or the service's id. A failed
// upload still counts as saved and shows in the log and the status line.
bool savePostShablon(int page, int countryForm, int currencyForm, QWidget* owner) {
  RequestsGlobals& g = requests();
  g.file_excel_post_global.clear();
  const PostLayout layout = layoutOfBook(g, page, countryForm, currencyForm);
  // The field list is made before the check below, so it is current even when there is nothing to
  // save; both upload functions send it from the shared state.
  g.gl_post_text = fieldList(layout);
  if (g.shablon_post_name.isEmpty() || g.idpost_global.isEmpty()) return true;
  QSqlDatabase db = Db::connection(DbFile::Sett);
  SaveInput in;
  in.name = g.shablon_post_name;
  in.postId = g.idpost_global;
  in.templateId = g.idshabpost_global;
  in.layout = layout;
  const SaveResult r = saveRows(db, in, Clock::now());
  if (r.kind == SaveResult::Kind::Failed) {
    Ui::error(r.error, owner);
    return false;
  }
  if (r.kind == SaveResult::Kind::Inserted) {
    // From here on the template is known by its id, so the next save updates this row instead of
    // inserting another.
    g.idshabpost_global = r.templateId;
    if (!g.file_excel_shablon.isEmpty()) {
      // The name needs the id of the new row, which is why the workbook is copied only after
      // saveRows has committed. A failure from here on no longer undoes the row.
      const QString name = workbookName(r.templateId, g.file_excel_shablon);
      QString copyError;
      const bool copied = copyWorkbook(g.file_excel_shablon, templateFolder(), name, &copyError);
      QString dbError;
      // The name is stored even when the copy failed; the copy's error is reported only after
      // that.
      if (!setFileExcel(db, r.templateId, in.postId, name, &dbError)) {
        Ui::error(dbError, owner);
        return false;
      }
      g.file_excel_post_global = name;
      if (!copied) {
        // the next start purges the row, whose workbook is missing
        Ui::error(copyError, owner);
        return false;
      }
    }
    SavePostShablonGlobal();
    // SavePostShablonGlobal clears this id before anything else, so a value found here comes from
    // the upload just made and not from an earlier template.
    if (!g.id_global_post_shablon.isEmpty()) {
      QString dbError;
      if (!storeGlobalId(db, r.templateId, in.postId, g.id_global_post_shablon, Clock::now(), &dbError)) {
        Ui::error(dbError, owner);
        return false;
      }
    }
    Ui::inform(QStringLiteral("Новый шаблон сохранен!(") + g.shablon_post_name + u')', QString(),
               UiIcon::None, owner);
    return true;
  }
  if (r.kind == SaveResult::Kind::Updated) {
    // An update takes the workbook name from the list at Tab_index, while the column roles come
    // from `page`; the workbook itself is not copied again.
    g.file_excel_post_global = g.fileexcel_global.value(g.Tab_index);
    UpdatePostShablonGlobal();
    Ui::inform(QStringLiteral("Шаблон обновлен!(") + g.shablon_post_name + u')', QString(), UiIcon::None,
               owner);
  }
  return true;
}

// Uploads a template as new, or again when id_global_post_shablon_repair is set. The outcome is
// id_global_post_shablon: the service's id on success, empty otherwise.
void SavePostShablonGlobal() {
  RequestsGlobals& g = requests();
  auto& log = shell().start.LogSync;
  // Cleared first, so that each early return below leaves it empty and the caller does not store
  // an old id.
  g.id_global_post_shablon.clear();
  if (g.idpost_global.isEmpty()) {
    statusLine(QStringLiteral("Отсутствует ID Поста!"));
    return;
  }
  if (!Connectivity::online()) {
    statusLine(QStringLiteral("Нет соединения с интернетом!"));
    return;
  }
  service::Request req;
  req.acceptCharset = QStringLiteral("utf-8");
  req.readTimeoutMs = 5000;
  req.multipart << utf8Part(QStringLiteral("ShablonPostAdd"), g.shablon_post_name)
                << plainPart(QStringLiteral("glident"), shell().identity.global_ident)
                << plainPart(QStringLiteral("IdPost"), g.idpost_global)
                << plainPart(QStringLiteral("FileExc"), g.file_excel_post_global)
                << utf8Part(QStringLiteral("TextGlobal"), g.gl_post_text);
  if (!g.id_global_post_shablon_repair.isEmpty())
    req.multipart << plainPart(QStringLiteral("IdGlobal"), g.id_global_post_shablon_repair);
  service::MultipartPart file;
  QString fileError;
  // The workbook is read before the request goes out; if that fails, the service is not called at
  // all.
  if (!workbookPart(g.file_excel_post_global, &file, &fileError)) {
    const QString line = QStringLiteral("Ошибка загрузки шаблона поста:") + fileError;
    log.append(line);
    statusLine(line);
    return;
  }
  req.multipart << file;
  if (g.id_global_post_shablon_repair.isEmpty())
    log.append(QStringLiteral("Требуется загрузить: ") + g.file_excel_post_global);
  // The upload of the workbook runs on a pool thread while the windows paint (in place
  // off the window thread: the start-up worker calls this too).
  const service::Result r = waitOnWorker([req] { return service::serviceRequest(req); });
  QString reply;
  if (!r.ok) {
    const QString line = QStringLiteral("Ошибка загрузки шаблона поста:") + r.error;
    log.append(line);
    statusLine(line);
  } else {
    reply = r.body;
  }
  // A failed request also ends here, as `reply` stays empty and its error is already reported.
  if (reply.isEmpty()) return;
  // The service answers with the bare id. Any other text is logged and dropped, so it never
  // reaches the database as an id.
  if (!isDigits(reply)) {
    log.append(QStringLiteral("сервер: [") + reply + u']');
    return;
  }
  g.id_global_post_shablon = reply;
  // Without a repair id this is a first upload. With one, only a changed id is announced: repair
  // "40" and reply "41" write the lines below, while reply "40" passes in silence.
  if (g.id_global_post_shablon_repair.isEmpty()) {
    const QString line = QStringLiteral("Файл загружен на сервер: ") + g.file_excel_post_global;
    log.append(line);
    statusLine(line);
    sendMessage(Target::Sync, kMsgShowInfoLoad, line);
  } else if (g.id_global_post_shablon_repair != reply) {
    log.append(QStringLiteral("Обновлен шаблон склада:") + g.file_excel_post_global);
    const QString shown = QStringLiteral("Обновлен шаблон склада: ") + g.file_excel_post_global;
    statusLine(shown);
    sendMessage(Target::Sync, kMsgShowInfoLoad, shown);
  }
}

// Replaces the name, field list and workbook of a template that the service already knows. It
// needs id_global_post_shablon set beforehand and, unlike SavePostShablonGlobal, leaves it
// unchanged.
void UpdatePostShablonGlobal() {
  RequestsGlobals& g = requests();
  auto& log = shell().start.LogSync;
  if (g.id_global_post_shablon.isEmpty()) {
    statusLine(QStringLiteral("Отсутствует ID Поста!"));
    return;
  }
  if (!Connectivity::online()) {
    statusLine(QStringLiteral("Нет соединения с интернетом!"));
    return;
  }
  // The same expression as in savePostShablon, so the workbook sent is the one recorded there as
  // file_excel_post_global.
  const QString file = g.fileexcel_global.value(g.Tab_index);
  service::Request req;
  req.acceptCharset = QStringLiteral("utf-8");
  req.readTimeoutMs = 5000;
  req.multipart << utf8Part(QStringLiteral("ShablonNames"), g.shablon_post_name)
                << plainPart(QStringLiteral("glident"), shell().identity.global_ident)
                << plainPart(QStringLiteral("ShablonPostUp"), g.id_global_post_shablon)
                << utf8Part(QStringLiteral("TextGlobal"), g.gl_post_text);
  service::MultipartPart part;
  QString fileError;
  if (!workbookPart(file, &part, &fileError)) {
    log.append(QStringLiteral("Ошибка загрузки шаблона поста:") + fileError);
    statusLine(QStringLiteral("Ошибка обновления шаблона поста:") + fileError);
    return;
  }
  req.multipart << part;
  // The upload of the workbook runs on a pool thread while the windows paint (in place
  // off the window thread: the start-up worker calls this too).
  const service::Result r = waitOnWorker([req] { return service::serviceRequest(req); });
  QString reply;
  if (!r.ok) {
    log.append(QStringLiteral("Ошибка загрузки шаблона поста:") + r.error);
    statusLine(QStringLiteral("Ошибка обновления шаблона поста:") + r.error);
  } else {
    reply = r.body;
  }
  // "Done" may stand anywhere in the reply, but its letter case counts.
  if (reply.contains(QStringLiteral("Done"))) {
    log.append(QStringLiteral("Обновлен шаблон склада:") + file);
    statusLine(QStringLiteral("Обновлен шаблон склада: ") + file);
  } else {
    log.append(QStringLiteral("Ошибка обновления шаблона поста сервер: [") + reply + u']');
    statusLine(QStringLiteral("Ошибка обновления шаблона поста: ") + reply);
  }
}

// Asks the service to drop a template. With no connection it returns quietly, and nothing is
// queued for later; other failures are thrown, so the caller needs a handler.
void DelShablonPost(const QString& idglobal) {
  if (!Connectivity::online()) return;
  service::Request req;
  req.fields = {QStringLiteral("ShabloDelPost=") + idglobal,
                QStringLiteral("glident=") + shell().identity.global_ident};
  req.readTimeoutMs = 5000;
  req.acceptCharset = QStringLiteral("utf-8");
  const service::Result r = waitOnWorker([req] { return service::serviceRequest(req); });
  // A 302 answer counts as done even though the request itself is reported as not ok.
  if (r.offline || r.ok || r.status == 302) return;
  throw std::runtime_error(r.error.toStdString());
}

// Works in two passes: first each row is checked against its workbook and deleted if it has none
// that is usable, then the folder is cleared of workbooks that no remaining row names. Problems
// with single rows or files are logged and the pass goes on.
void RebuildShablonPost(const QSqlDatabase& db, const QString& folder, LogLines& log) {
  QSqlQuery q(db);
  if (!db.isOpen() ||
      !q.exec(QStringLiteral("SELECT Id,ShablonNames,DateShablon,FileExcel,IdGlobal,DelTrue,IdPost FROM "
                             "ShablonsPost ORDER BY Id"))) {
    log.append(QStringLiteral("Ошибка подключения к базе:") +
               (db.isOpen() ? q.lastError().text() : Db::lastError(DbFile::Sett)));
    // Leaving here also skips the sweep. With no rows read, no workbook would count as kept and
    // the sweep would empty the folder of them.
    return;
  }
  struct Row {
    qint64 id;
    QString name, file;
    bool removed;
  };
  QVector<Row> rows;
  while (q.next())
    rows.append(
        {q.value(0).toLongLong(), q.value(1).toString(), q.value(3).toString(), q.value(5).toInt() != 0});
  // All rows are in memory by now, so the select is closed before the loop deletes from the same
  // table.
  q.finish();
  auto remove = [&log](const QString& path) {
    QFile f(path);
    if (!f.remove()) log.append(QStringLiteral("Ошибка удаления файла:") + f.errorString());
  };
  QStringList kept;
  for (const Row& row : rows) {
    QString reason;
    QString file = row.file;
    QString path = file.isEmpty() ? QString() : resolveWorkbook(folder, file);
    if (row.removed) {
      reason = QStringLiteral("Шаблон был удален!");
      if (!path.isEmpty()) remove(path);
      // Clearing `file` skips the two checks below and leads straight to the branch that deletes
      // the row.
      file.clear();
    }
    // A name that is not bare, or that fits several files, has no path either and is treated as
    // missing.
    if (!file.isEmpty() && path.isEmpty()) {
      reason += QStringLiteral("Отсутствует файл:[") + file + u']';
      file.clear();
    }
    // The file itself is not deleted here. As its name does not get into `kept`, the sweep removes
    // it if it has ".xl" in its name.
    if (!file.isEmpty() && myfunc::GetFileState(path) == 1) {
      reason += QStringLiteral("Не правильный файл:[") + file + u']';
      file.clear();
    }
    if (file.isEmpty()) {
      if (reason.isEmpty()) reason = QStringLiteral("Осутствует ссылка на файл шаблона");
      log.append(QStringLiteral("Не правильный шаблон:[") + row.name + QStringLiteral("][") + reason +
                 QStringLiteral("] Статус: Исправлено!"));
      QSqlQuery del(db);
      // Only the template row goes; its field rows in ShablonsCols are not touched.
      del.prepare(QStringLiteral("DELETE FROM ShablonsPost WHERE Id=?"));
      del.addBindValue(row.id);
      if (!del.exec()) log.append(QStringLiteral("Ошибка подключения к базе:") + del.lastError().text());
    } else {
      // The name found on disk is kept, which may differ from the stored one in letter case.
      kept.append(QFileInfo(path).fileName());
    }
  }
  // The sweep: every workbook-like entry ("*.xl*", any letter case) that no kept
  // template names goes.
  const QDir dir(folder);
  // Listed after the row pass, so workbooks removed there no longer appear; folders are left out.
  const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& n : names) {
    // The test looks for ".xl" anywhere in the name, so "a.xlsx.bak" is swept as well, while
    // "notes.txt" stays.
    if (!n.contains(QStringLiteral(".xl"), Qt::CaseInsensitive)) continue;
    bool keep = false;
    for (const QString& k : kept)
      if (k.compare(n, Qt::CaseInsensitive) == 0) keep = true;
    if (!keep) remove(dir.filePath(n));
  }
  log.append(QStringLiteral("Провекра шаблонов поста: Ok"));
}

}  // namespace tv::posttpl
