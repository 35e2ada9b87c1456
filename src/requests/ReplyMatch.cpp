/*
 * Reads a reply file into a sparse sheet and decides which of a post's stored templates its header
 * row fits. NewReadShablonAuto drives the mail path: it loads the templates by Id, reads the file,
 * has matchTemplates score them and copies the column roles into the caller's context, together
 * with the winner's id, name and file. An empty idshabpost_global3 afterwards means that no
 * template was settled on. Only the context and the optional output sheet carry results, so calls
 * with separate contexts share no state here.
 */
#include "requests/ReplyMatch.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "app/Db.h"
#include "app/Ui.h"
#include "invoices/ClientBook.h"

namespace tv::reply {

// Relies on each row's cells being sorted by column, which set() keeps up; the pointer is good
// only until the sheet is changed.
const ReplySheet::Cell* ReplySheet::find(int col, int row) const {
  const auto r = cells_.find(row);
  if (r == cells_.end()) return nullptr;
  const auto c = std::lower_bound(r->second.begin(), r->second.end(), col,
                                  [](const Cell& a, int v) { return a.col < v; });
  return c != r->second.end() && c->col == col ? &*c : nullptr;
}

// An error cell also gives "", so a caller that must tell an error from an empty cell has to ask
// isError as well.
QString ReplySheet::text(int col, int row) const {
  const Cell* c = find(col, row);
  return c && !c->error ? c->text : QString();
}

bool ReplySheet::isError(int col, int row) const {
  const Cell* c = find(col, row);
  return c && c->error;
}

QVector<int> ReplySheet::filledRows() const {
  QVector<int> out;
  out.reserve(qsizetype(cells_.size()));
  for (const auto& [row, cells] : cells_) out.append(row);
  return out;
}

// Inserts at the sorted place or replaces the cell already there. An empty value returns early: it
// neither erases an earlier cell nor widens the sheet. An error is kept with empty text, so that
// isError can still report it.
void ReplySheet::set(int col, int row, const excel::Value& v) {
  if (col < 1 || row < 1) return;
  Cell cell{col, v.isError() ? QString() : v.text(), v.isError()};
  if (!cell.error && cell.text.isEmpty()) return;
  std::vector<Cell>& line = cells_[row];
  const auto at = std::lower_bound(line.begin(), line.end(), col, [](const Cell& a, int c) { return a.col < c; });
  if (at != line.end() && at->col == col)
    *at = std::move(cell);
  else
    line.insert(at, std::move(cell));
  setExtent(row, col);
}

// The extent only grows, so the order of set() and setExtent() calls does not matter.
void ReplySheet::setExtent(int rows, int cols) {
  rows_ = std::max(rows_, rows);
  cols_ = std::max(cols_, cols);
}

ReplySheet readReplySheet(const QString& path) {
  ReplySheet s;
  if (QFileInfo(path).suffix().compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0) {
    // A tab-separated text, read as the text samples and templates are written.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw excel::Error(QStringLiteral("Не удалось открыть файл: ") + path);
    // The base name stands in for a sheet name and is cut to 31 characters, the longest name Excel
    // allows a sheet.
    const clientbook::RawSheet raw =
        clientbook::readTabText(f.readAll(), QFileInfo(path).completeBaseName().left(31));
    s.firstSheetName = raw.sheetName;
    s.setExtent(raw.rows, raw.cols);
    for (int r = 1; r <= raw.rows; ++r)
      for (int c = 1; c <= raw.cols; ++c) s.set(c, r, excel::Value::text(raw.at(r, c)));
    return s;
  }
  excel::Workbook book = excel::Workbook::open(path);
  // The name is the first sheet's while the cells below come from the active sheet, and the two
  // may be different sheets.
  s.firstSheetName = book.sheetNames().value(0);
  const excel::Worksheet& sheet = book.activeSheet();
  const excel::CellRef last = sheet.lastCell();
  s.setExtent(last.row, last.col);
  // The visitor hands over row before column, but set() takes column before row.
  sheet.forEachValue([&s](int row, int col, const excel::Value& v) { s.set(col, row, v); });
  return s;
}

// The order by Id matters, since the first fitting template wins in matchTemplates. A failing
// query throws, so an empty list means that the post has no templates.
QVector<PostTemplate> readPostTemplates(const QSqlDatabase& db, const QString& postId) {
  QVector<PostTemplate> out;
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT Id FROM ShablonsPost WHERE IdPost=? ORDER BY Id"));
  q.addBindValue(postId);
  if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
  while (q.next()) out.append({q.value(0).toString(), {}});
  QSqlQuery c(db);
  c.prepare(QStringLiteral(
      "SELECT c.IdDetails, c.ValueDetails, c.TextDatail FROM ShablonsCols c "
      "INNER JOIN DetailZapros d ON d.Id = c.IdDetails WHERE c.IdShablonPost=? ORDER BY c.ID"));
  for (PostTemplate& t : out) {
    // The statement is prepared once; after each exec the next addBindValue starts again at the
    // first placeholder.
    c.addBindValue(t.id.toLongLong());
    if (!c.exec()) throw std::runtime_error(c.lastError().text().toStdString());
    while (c.next()) t.rows.append({c.value(0).toInt(), c.value(1).toInt(), c.value(2).toString()});
  }
  return out;
}

// A failed query and a missing row both give two empty strings; nothing is thrown.
QPair<QString, QString> templateNameAndFile(const QSqlDatabase& db, const QString& postId,
                                            const QString& templateId) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT ShablonNames, FileExcel FROM ShablonsPost WHERE IdPost=? AND Id=?"));
  q.addBindValue(postId);
  q.addBindValue(templateId.toLongLong());
  if (!q.exec() || !q.next()) return {};
  return {q.value(0).toString(), q.value(1).toString()};
}

// All ten entries of kFields must earn their point. Fields 9, 2 and 1 must have a column; the
// other seven may be unset. With field 8 unset and nine headers agreeing the score is 10, but with
// field 2 unset it can reach only 9.
MatchOutcome matchTemplates(const ReplySheet& sheet, const QVector<PostTemplate>& templates) {
  MatchOutcome out;
  const int C = sheet.cols();
  // the order in which the fields are examined, and whether an unset column earns the point
  struct Field {
    int code;
    bool optional;
  };
  static constexpr Field kFields[] = {{9, false}, {8, true}, {7, true},  {6, true},  {5, true},
                                      {4, true},  {3, true}, {2, false}, {1, false}, {12, true}};
  for (int i = 0; i < templates.size(); ++i) {
    const PostTemplate& t = templates[i];
    if (t.rows.isEmpty()) continue;  // nothing to compare: never a match
    posttpl::PostLayout roles;
    for (const TemplateRow& row : t.rows) {
      // Keeps the array index within 1 to 12. When a code occurs twice, the later row overwrites
      // the earlier one.
      if (row.code < 1 || row.code > 12) continue;
      roles.col[row.code] = row.value;
      if (row.code != posttpl::kCountryFormCode && row.code != posttpl::kCurrencyFormCode)
        roles.txt[row.code] = row.text;
    }
    // Stored before the tests below, so without a match the outcome holds the roles of the last
    // template that had rows.
    out.roles = roles;
    if (roles.col[9] > C) continue;
    int score = 0;
    for (const Field& f : kFields) {
      const int col = roles.col[f.code];
      if (col == 0) {
        if (f.optional) ++score;
        continue;
      }
      if (col < 0 || col > C || sheet.isError(col, 1)) continue;
      const QString want = roles.txt[f.code].toLower();
      // QString::contains is true for an empty needle, so without this test a template column
      // lacking a header text would fit every header.
      if (want.isEmpty()) continue;
      // A partial match is enough: "цена" is found in "Цена за кг".
      if (sheet.text(col, 1).toLower().contains(want)) ++score;
    }
    if (score == 10) {
      out.matched = i;
      return out;
    }
  }
  return out;
}

// "8471 30 000 0" passes, as ten digits remain once the blanks are gone. The comparison takes the
// digits 0 to 9 only, not those of other scripts, and a dot or a dash fails the cell.
bool isCodeCell(const QString& text) {
  QString s = text;
  s.remove(u' ');
  if (s.size() != 10) return false;
  for (QChar ch : s)
    if (ch < u'0' || ch > u'9') return false;
  return true;
}

// Cells arrive in ascending row order, so the first hit sets `first` and each later one moves
// `last` on. Codes in rows 3 and 7 give 3 and 7. A one-row sheet without a code gives 2 and 1, an
// empty range for a loop from first to last.
DataRows dataRows(const ReplySheet& sheet) {
  DataRows d;
  bool found = false;
  sheet.forEachCell([&](int, int r, const QString& text, bool error) {
    if (error || !isCodeCell(text)) return;
    if (!found) d.first = r;
    found = true;
    d.last = r;
  });
  // Without a code row from row 2 on, the last row is row 2 (row 1 on a one-row sheet).
  if (d.last < 2) d.last = std::min(2, sheet.rows());
  return d;
}

// Carries codes 1 to 9 and 12 only; codes 10 and 11 have no place in the context, so roles()
// cannot give them back.
void MailReplyContext::setRoles(const posttpl::PostLayout& l) {
  tnv_cl1 = l.col[1], nam_cl1 = l.col[2], bre_cl1 = l.col[3], inf_cl1 = l.col[4], cou_cl1 = l.col[5];
  val_cl1 = l.col[6], izm_cl1 = l.col[7], sez_cl1 = l.col[8], its_cl1 = l.col[9], fact_cl1 = l.col[12];
  tnv_txt1 = l.txt[1], nam_txt1 = l.txt[2], bre_txt1 = l.txt[3], inf_txt1 = l.txt[4], cou_txt1 = l.txt[5];
  val_txt1 = l.txt[6], izm_txt1 = l.txt[7], sez_txt1 = l.txt[8], its_txt1 = l.txt[9], fact_txt1 = l.txt[12];
}

posttpl::PostLayout MailReplyContext::roles() const {
  posttpl::PostLayout l;
  l.col[1] = tnv_cl1, l.col[2] = nam_cl1, l.col[3] = bre_cl1, l.col[4] = inf_cl1, l.col[5] = cou_cl1;
  l.col[6] = val_cl1, l.col[7] = izm_cl1, l.col[8] = sez_cl1, l.col[9] = its_cl1, l.col[12] = fact_cl1;
  l.txt[1] = tnv_txt1, l.txt[2] = nam_txt1, l.txt[3] = bre_txt1, l.txt[4] = inf_txt1, l.txt[5] = cou_txt1;
  l.txt[6] = val_txt1, l.txt[7] = izm_txt1, l.txt[8] = sez_txt1, l.txt[9] = its_txt1, l.txt[12] = fact_txt1;
  return l;
}

void informOnWindowThread(const QString& text) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  // Queued, so the calling thread goes on without waiting for the box to be closed; the text is
  // captured by value because it must outlive this call.
  QMetaObject::invokeMethod(
      app, [text] { Ui::inform(text); }, Qt::QueuedConnection);
}

void NewReadShablonAuto(MailReplyContext& ctx, const QString& path, ReplySheet* sheetOut) {
  if (ctx.idpost_global3.isEmpty()) return;
  // Cleared before anything can fail, so that an error leaves no id of an earlier attachment
  // behind.
  ctx.shablon_post_name3.clear();
  ctx.idshabpost_global3.clear();
  ctx.fileexcel_global3.clear();
  ctx.LogAutoMail.append(QStringLiteral("Поиск шаблона вложения: [") + path + u']');
  auto closing = [&ctx] {
    ctx.LogAutoMail.append(QStringLiteral("Пробуем завершать Excel"));
    ctx.LogAutoMail.append(QStringLiteral("Очистка переменных прошла в Excel"));
  };
  try {
    const QSqlDatabase db = Db::connection(DbFile::Sett);
    if (!db.isOpen()) throw std::runtime_error(Db::lastError(DbFile::Sett).toStdString());
    const QVector<PostTemplate> templates = readPostTemplates(db, ctx.idpost_global3);
    ReplySheet sheet = readReplySheet(path);
    ctx.LogAutoMail.append(QStringLiteral("Поиск и сравнение в екселе данных по шаблону."));
    const MatchOutcome m = matchTemplates(sheet, templates);
    // Without a match the roles of the last template tried are still copied, so column numbers in
    // the context are no sign of success; the template id is.
    if (m.matched >= 0 || !templates.isEmpty()) ctx.setRoles(m.roles);
    if (m.matched >= 0) {
      ctx.idshabpost_global3 = templates[m.matched].id;
      const auto nf = templateNameAndFile(db, ctx.idpost_global3, ctx.idshabpost_global3);
      ctx.shablon_post_name3 = nf.first;
      ctx.fileexcel_global3 = nf.second;
      // The upload sends only while this flag is true, so a match is what opens it for sending.
      ctx.true_read_file3 = true;
      ctx.LogAutoMail.append(QStringLiteral("Шаблон найден: [") + ctx.shablon_post_name3 + u']');
    } else {
      ctx.LogAutoMail.append(QStringLiteral("Шаблон не найден."));
      ctx.true_read_file3 = false;
    }
    // Moved out only after the matching is done with it, and also when no template fits.
    if (sheetOut) *sheetOut = std::move(sheet);
  } catch (const excel::Error& e) {
    closing();
    // This one message is shown to the user and ends the call normally, with the template id
    // empty; other workbook errors go on to the caller.
    if (e.message() == QString::fromUtf8(excel::kNoExcelMessage)) {
      informOnWindowThread(e.message());
      return;
    }
    throw;
  } catch (...) {
    closing();
    throw;
  }
  closing();
  ctx.LogAutoMail.append(QStringLiteral("Завершение поиска шаблона"));
}

}  // namespace tv::reply
