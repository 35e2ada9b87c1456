/*
 * Keeps the request rows of the post books and carries them to and from the grids. The rows live
 * in twelve parallel tables addressed as [row][book], where the row number is also the grid row,
 * so requests start at 2 below the two heading rows. resetBook must have prepared a book before
 * appendRequestRow stores a row and showRequestRow displays it; the conversions change the tables,
 * and rewriteGrid then writes them out under the chosen column roles. The roles and row range set
 * by applyGridItem also feed cellColour through paintStateOf. Separately, readAllComp fetches the
 * posts' calculation records and swaps them into the shared state.
 */
#include "requests/RequestBooks.h"

#include <QCoreApplication>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

#include "app/Db.h"
#include "app/DirectoriesUi.h"
#include "app/Messages.h"
#include "app/ServiceWait.h"
#include "app/ShellGlobals.h"
#include "common/Seams.h"
#include "common/myfunc.h"
#include "invoices/ClientGrid.h"
#include "requests/PostTemplates.h"
#include "service/ServiceRequest.h"
#include "service/Tags.h"

namespace tv {

namespace {

// Lets the loops here treat the twelve tables alike. A table added to RequestBookRows has to be
// added here and to each loop that counts to 12, or it will be neither resized nor cleared.
QVector<QStringList>* tablesOf(RequestBookRows& t, int i) {
  QVector<QStringList>* all[] = {&t.zapros_id,     &t.zapros_tnved,         &t.zapros_name,
                                 &t.zapros_brand,  &t.zapros_fact,          &t.zapros_country,
                                 &t.zapros_valuta, &t.zapros_edizm,         &t.zapros_its,
                                 &t.zapros_info,   &t.zapros_country_index, &t.zapros_val_index};
  return i >= 0 && i < 12 ? all[i] : nullptr;
}

// Reading outside the table gives an empty string, so callers need no bounds check.
QString at(const QVector<QStringList>& t, int r, int book) { return t.value(r).value(book); }

// Writing outside the table is dropped silently; the table must be resized first for the value to
// be kept.
void put(QVector<QStringList>& t, int r, int book, const QString& v) {
  if (r < 0 || r >= t.size() || book < 0 || book >= t[r].size()) return;
  t[r][book] = v;
}

}  // namespace

RequestBookRows& requestBookRows() {
  static RequestBookRows r;
  return r;
}

void RequestBookRows::resize(int rows, int books) {
  // The code index has one entry per book. Shrinking drops the entries of the removed books
  // together with their columns below.
  codeRows.resize(std::max(0, books));
  rows = std::max(0, rows);
  for (int i = 0; i < 12; ++i) {
    QVector<QStringList>* a = tablesOf(*this, i);
    // rows that already have one entry per book stay untouched, so growing by a row
    // costs that row only
    const bool sameBooks = !a->isEmpty() && a->first().size() == books;
    // Only the first row's width is checked, which holds because every resize leaves all rows
    // equally wide. Going from 5 to 6 rows with 3 books starts at row 5; a changed number of books
    // starts at 0 and adjusts every row.
    const qsizetype from = sameBooks ? std::min<qsizetype>(a->size(), rows) : 0;
    a->resize(rows);
    for (qsizetype r = from; r < a->size(); ++r) {
      QStringList& row = (*a)[r];
      while (row.size() < books) row.append(QString());
      while (row.size() > books) row.removeLast();
    }
  }
}

// Collects one request from the twelve tables; a row or book that does not exist gives a record of
// empty strings.
RequestRow RequestBookRows::row(int r, int b) const {
  RequestRow x;
  x.zapros_id = at(zapros_id, r, b);
  x.zapros_tnved = at(zapros_tnved, r, b);
  x.zapros_name = at(zapros_name, r, b);
  x.zapros_brand = at(zapros_brand, r, b);
  x.zapros_fact = at(zapros_fact, r, b);
  x.zapros_country = at(zapros_country, r, b);
  x.zapros_valuta = at(zapros_valuta, r, b);
  x.zapros_edizm = at(zapros_edizm, r, b);
  x.zapros_its = at(zapros_its, r, b);
  x.zapros_info = at(zapros_info, r, b);
  x.zapros_country_index = at(zapros_country_index, r, b);
  x.zapros_val_index = at(zapros_val_index, r, b);
  return x;
}

namespace requestbooks {

// A record counts only when its closing <br> has arrived: text after the last <br> is left out, so
// a reply cut short loses its unfinished record and keeps the ones before it.
QVector<TCompAdd> parseAllComp(const QString& reply) {
  QVector<TCompAdd> out;
  qsizetype from = 0;
  while (true) {
    const qsizetype at = reply.indexOf(QStringLiteral("<br>"), from);
    if (at < 0) break;
    // The 4 is the length of "<br>": the record keeps its end mark and the next search starts
    // right behind it.
    const QString rec = reply.mid(from, at + 4 - from);
    from = at + 4;
    auto tag = [&rec](const char* name) {
      const QString n = QString::fromLatin1(name);
      return myfunc::FindTag2(u'<' + n + u'>', QStringLiteral("</") + n + u'>', rec);
    };
    TCompAdd c;
    // The record's place in the list, counted from 0, taken before it is appended.
    c.idsize = int(out.size());
    c.IPT = tag("IPT");
    c.DEL = tag("DEL");
    c.NAM = tag("NAM");
    c.CSL = tag("CSL");
    c.SVH = tag("SVH");
    c.BNK = tag("BNK");
    c.TRS = tag("TRS");
    c.ADS = tag("ADS");
    c.NLM = tag("NLM");
    c.IDC = tag("IDC");
    c.BNC = tag("BNC") == u"1";
    out.push_back(c);
  }
  // No record: one blank record, which belongs to no post.
  if (out.isEmpty()) out.push_back(TCompAdd{});
  return out;
}

void readAllComp() {
  auto panInfo = [](const QString& text) { sendMessage(Target::Tools, kMsgShowMainInfo2, text); };
  if (!Connectivity::online()) {
    panInfo(QStringLiteral("Нет соединения с интернетом"));
    return;
  }
  service::Request req;
  req.fields = {QStringLiteral("CompPostReadAll=") + shell().identity.global_ident};
  req.readTimeoutMs = 10000;
  req.acceptCharset = QStringLiteral("utf8");
  // on the window thread the request runs on a pool thread and the windows stay live
  const service::Result r = waitOnWorker([req] { return service::serviceRequest(req); });
  if (r.offline) {
    panInfo(QStringLiteral("Нет соединения с интернетом"));
    return;
  }
  // A failed request does not return here, because the step on the window thread still has to log
  // the error. The list held so far then stays in use.
  if (!r.ok) panInfo(QStringLiteral("Не удалось загрузить данные расчетов по посту"));
  // The new list is built whole here and swapped in on the window thread, where the
  // invoice calculation and the posts page read it, so no reader sees half a list.
  auto fresh = std::make_shared<QVector<TCompAdd>>();
  if (r.ok) *fresh = parseAllComp(r.body);
  // The shared pointer keeps the new list alive until the window thread runs this. After the swap
  // it holds the old list, which is freed with the last copy of the pointer.
  directory::runOnThreadOf(QCoreApplication::instance(), [r, fresh] {
    auto& log = shell().start.LogSync;
    if (!r.ok)
      log.append(QStringLiteral("Не удалось загрузить данные по посту:") + r.error);
    else
      requests().all_post_comp.swap(*fresh);
    log.append(QStringLiteral("Данные по расчету поста:Ok"));
  });
}

// The length of new_zapros_post defines how many books there are, so resetBook must grow that list
// before it resizes the tables by this count.
int bookCount() { return int(requests().new_zapros_post.size()); }

// Prepares book k, creating it when the lists are too short. Lists are only grown, so resetting
// book 0 of three leaves the entries of books 1 and 2 as they are.
void resetBook(int k, const QString& postId, const QString& postMail) {
  RequestsGlobals& g = requests();
  if (k < 0) return;
  auto grow = [k](QStringList& l) {
    while (l.size() < k + 1) l.append(QString());
  };
  grow(g.new_zapros_post);
  grow(g.postmail_global);
  grow(g.fileexcel_global);
  grow(g.save_dialog_zapros);
  g.new_zapros_post[k] = postId;
  g.postmail_global[k] = postMail;
  g.fileexcel_global[k].clear();
  g.save_dialog_zapros[k].clear();
  if (g.select_shablons_post.size() < k + 1) g.select_shablons_post.resize(k + 1);
  g.select_shablons_post[k] = 0;
  if (g.glcol_svh.size() < k + 1) g.glcol_svh.resize(k + 1);
  if (g.glrow_svh.size() < k + 1) g.glrow_svh.resize(k + 1);
  g.clearLayout(k);
  if (g.new_zapros_cnt.size() < k + 2) g.new_zapros_cnt.resize(k + 2);
  if (g.new_zapros_bol.size() < k + 2) g.new_zapros_bol.resize(k + 2);
  // The counter holds the last used row. Row 1 carries the headings, so the first request goes to
  // row 2; the flag tells showRequestRow that the grid has no headings yet.
  g.new_zapros_cnt[k] = 1;
  g.new_zapros_bol[k] = false;
  RequestBookRows& t = requestBookRows();
  // Existing rows are kept because the other books share them; only the column for book k is added
  // where it is missing. The clearing below indexes row[k] directly and depends on this.
  t.resize(std::max(t.rows(), 1), bookCount());
  for (int i = 0; i < 12; ++i)
    for (QStringList& row : *tablesOf(t, i)) row[k].clear();
  t.codeRows[k].clear();
}

// Lays out columns 0 to 11 and at least three rows: column labels in row 0, field headings in row
// 1 and the first request in row 2. A grid that already has more rows keeps its number of rows.
void layOutBook(ClientGridModel& grid) {
  grid.setSize(12, std::max(grid.RowCount(), 3));
  for (int c = 1; c < 12; ++c) grid.setCell(c, 0, plainHeader(c));
  const QStringList headers = requestBookHeaders();
  for (int c = 1; c < 12; ++c) grid.setCell(c, 1, headers[c]);
  grid.setCell(0, 1, QStringLiteral("1"));
  grid.setCell(0, 2, QStringLiteral("2"));
}

// Returns the row the request was stored in, or 0 when the book is not set up or already holds the
// same request. Rows have to be shown separately with showRequestRow.
int appendRequestRow(int k, const RequestRowInput& in) {
  RequestsGlobals& g = requests();
  if (k < 0 || k >= bookCount() || k >= g.new_zapros_cnt.size()) return 0;
  RequestBookRows& t = requestBookRows();
  if (t.codeRows.size() < bookCount()) t.codeRows.resize(bookCount());
  // Only rows filed under the same code are compared, so adding does not slow down with the whole
  // book. The index is filled with zapros_tnved from makeRequestRow, which must stay the same text
  // as the trimmed input code, or duplicates are missed.
  const auto same = t.codeRows[k].equal_range(in.code.trimmed());
  for (auto it = same.first; it != same.second; ++it)
    if (isDuplicateRequestRow(requestGridCells(t.row(it.value(), k), it.value()), in)) return 0;
  const int r = ++g.new_zapros_cnt[k];
  if (r > g.cnt_max_zapros) g.cnt_max_zapros = r + 1;
  // Rows count from 0, so storing in row 5 needs six. The tables are as long as the longest book
  // needs; shorter books have empty strings there.
  if (t.rows() < r + 1) t.resize(r + 1, bookCount());
  const RequestRow v = makeRequestRow(in, r);
  put(t.zapros_id, r, k, v.zapros_id);
  put(t.zapros_tnved, r, k, v.zapros_tnved);
  put(t.zapros_name, r, k, v.zapros_name);
  put(t.zapros_brand, r, k, v.zapros_brand);
  put(t.zapros_fact, r, k, v.zapros_fact);
  put(t.zapros_country, r, k, v.zapros_country);
  put(t.zapros_valuta, r, k, v.zapros_valuta);
  put(t.zapros_edizm, r, k, v.zapros_edizm);
  put(t.zapros_its, r, k, v.zapros_its);
  put(t.zapros_info, r, k, v.zapros_info);
  put(t.zapros_country_index, r, k, v.zapros_country_index);
  put(t.zapros_val_index, r, k, v.zapros_val_index);
  // Filed only after the row is stored, so that the next call can find it and compare its cells.
  t.codeRows[k].insert(v.zapros_tnved, r);
  return r;
}

void showRequestRow(ClientGridModel& grid, int k, int r) {
  RequestsGlobals& g = requests();
  if (k < 0 || k >= g.new_zapros_bol.size()) return;
  // The headings are written with the book's first shown row. clearZapros and resetBook take the
  // flag back, so the next row lays the grid out again.
  if (!g.new_zapros_bol[k]) layOutBook(grid);
  g.new_zapros_bol[k] = true;
  // Row r needs r + 1 grid rows because row 0 is the header; the width never drops below the
  // twelve columns of the layout.
  if (grid.RowCount() < r + 1) grid.setSize(std::max(grid.ColCount(), 12), r + 1);
  const QStringList cells = requestGridCells(requestBookRows().row(r, k), r);
  for (int c = 0; c < cells.size(); ++c) grid.setCell(c, r, cells[c]);
}

// Empties book k but leaves the table rows in place, since the other books use the same rows. The
// counter returns to 1, so the next request goes to row 2 again; the book keeps its post.
void clearZapros(int k) {
  RequestsGlobals& g = requests();
  RequestBookRows& t = requestBookRows();
  for (int i = 0; i < 12; ++i)
    for (QStringList& row : *tablesOf(t, i))
      if (k >= 0 && k < row.size()) row[k].clear();
  if (k >= 0 && k < t.codeRows.size()) t.codeRows[k].clear();
  if (k >= 0 && k < g.new_zapros_cnt.size()) g.new_zapros_cnt[k] = 1;
  if (k >= 0 && k < g.new_zapros_bol.size()) g.new_zapros_bol[k] = false;
}

// With the post list empty, bookCount is 0 and appendRequestRow refuses every book until resetBook
// has been called again.
void releaseBooks() {
  RequestsGlobals& g = requests();
  requestBookRows().resize(0, 0);
  g.new_zapros_cnt.clear();
  g.new_zapros_bol.clear();
  g.new_zapros_post.clear();
  g.cnt_max_zapros = 0;
}

QString plainHeader(int col) {
  return QString::number(col) + QStringLiteral(" [") + myfunc::ColsExcel(col) + u']';
}

QString roleHeader(int col, const QString& label) {
  return QString::number(col) + u'[' + myfunc::ColsExcel(col) + QStringLiteral("] ") + label;
}

void WriteGridSvhHead(ClientGridModel& grid, const RequestsGlobals& g, int k) {
  // the roles in the order their labels are written; a later one wins a shared column
  struct Label {
    int code;
    const char* text;
  };
  static const Label kLabels[] = {{1, "Код ТНВЭД"}, {2, "Описание"},       {4, "Описание группы"},
                                  {5, "Страна"},    {12, "Производитель"}, {3, "Бренд"},
                                  {9, "Итс"},       {7, "Ед. измерения"},  {8, "Призна сезонности"}};
  // Code 6, the currency, has no label in this list; its heading is written by applyGridItem.
  for (const Label& l : kLabels) {
    const int col = posttpl::roleColumn(g, k, l.code);
    if (col > 0) grid.setCell(col, 0, roleHeader(col, QString::fromUtf8(l.text)));
  }
  for (int r = 0; r < grid.RowCount(); ++r) grid.setCell(0, r, QString::number(r));
  // Columns that no longer hold a role get the plain label back. Without this pass the old heading
  // would remain after a role has moved to another column.
  for (int c = 1; c < grid.ColCount(); ++c) {
    bool role = false;
    for (int code : posttpl::kColumnCodes) role = role || posttpl::roleColumn(g, k, code) == c;
    if (!role) grid.setCell(c, 0, plainHeader(c));
  }
}

// Applies one menu choice to book k: a first or last row, or a column role. A cell outside the
// grid, a negative book or an item not handled here returns a result with changed still false and
// alters nothing.
ItemResult applyGridItem(ClientGridModel& grid, RequestsGlobals& g, int k, GridItem item, int col, int row) {
  ItemResult res;
  if (!grid.inside(col, row) || k < 0) return res;
  // The per-book lists may be shorter than k, so both helpers grow them before writing.
  auto setRow = [&](QVector<int>& rows, int value) {
    if (rows.size() <= k) rows.resize(k + 1);
    rows[k] = value;
  };
  auto setFlag = [&](QVector<bool>& flags, bool value) {
    if (flags.size() <= k) flags.resize(k + 1);
    flags[k] = value;
  };
  if (item == GridItem::N55 || item == GridItem::N56) {
    if (item == GridItem::N55) {
      setRow(g.frs_rw, row);
      setFlag(g.frs_b1, false);
      res.frCaption = QStringLiteral("пер.: ") + QString::number(row);
    } else {
      setRow(g.lst_rw, row);
      setFlag(g.lst_b1, false);
      res.lsCaption = QStringLiteral("пос.: ") + QString::number(row);
    }
    WriteGridSvhHead(grid, g, k);
    res.changed = true;
    return res;
  }
  struct Role {
    GridItem item;
    int code;
    const char* label;
  };
  static const Role kRoles[] = {{GridItem::N45, 1, "Код ТНВЭД"},
                                {GridItem::N46, 2, "Описание"},
                                {GridItem::N47, 9, "ИТС"},
                                {GridItem::N48, 7, "Ед. измерения"},
                                {GridItem::N49, 12, "Производитель"},
                                {GridItem::N52, 3, "Бренд"},
                                {GridItem::N50, 5, "Страна"},
                                {GridItem::N51, 6, "Валюта"},
                                {GridItem::N53, 8, "Признак сезонности"},
                                {GridItem::N54, 4, "Описание"}};
  for (const Role& r : kRoles) {
    if (r.item != item) continue;
    if (col < 1) return res;  // the header column holds no field
    // The role keeps the text of the column's row-1 cell next to its number; cellColour later
    // looks for that text in the cells.
    posttpl::setRole(g, k, r.code, col, grid.cell(col, 1));
    grid.setCell(col, 0, roleHeader(col, QString::fromUtf8(r.label)));
    // Choosing the code column also sets the row range, from the first to the last cell of exactly
    // ten digits. Codes in rows 3, 4 and 9 give 3 to 9, with the rows between included.
    if (item == GridItem::N45) {
      int first = 0, last = 0;
      for (int y = 1; y < grid.RowCount(); ++y) {
        const QString t = grid.cell(col, y);
        // The length is taken from the untrimmed text, so ten digits followed by a blank make
        // eleven characters and do not count.
        if (t.trimmed().isEmpty() || t.size() != 10 || !myfunc::JustDigits(t)) continue;
        if (first == 0) first = y;
        last = y;
      }
      // With no code found the range starts at row 1 and the last row keeps its earlier value.
      setRow(g.frs_rw, first > 0 ? first : 1);
      if (last > 0) setRow(g.lst_rw, last);
      res.frCaption = QStringLiteral("пер.:") + QString::number(g.frs_rw.value(k));
      res.lsCaption = QStringLiteral("пос.") + QString::number(g.lst_rw.value(k));
    }
    WriteGridSvhHead(grid, g, k);
    res.changed = true;
    return res;
  }
  return res;
}

void convertCountries(const QSqlDatabase& db, int k, int form) {
  const RequestsGlobals& g = requests();
  if (k < 0 || g.new_zapros_cnt.value(k) < 2) return;
  static const char* const kColumns[] = {"NameCountry", "EnglCountry", "Alpha2", "Alpha3"};
  // The form number picks the name to write, with values outside 0 to 3 brought to the nearest
  // end: 2 gives Alpha2 and 7 gives Alpha3. The name comes from this fixed list because a column
  // name cannot be bound as a parameter.
  const QString column = QString::fromLatin1(kColumns[std::clamp(form, 0, 3)]);
  RequestBookRows& t = requestBookRows();
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT ") + column +
            QStringLiteral(" FROM CountryVed WHERE lowerfold(NameCountry)=lowerfold(?) OR "
                           "lowerfold(EnglCountry)=lowerfold(?) OR lowerfold(Alpha2)=lowerfold(?) OR "
                           "lowerfold(Alpha3)=lowerfold(?) ORDER BY Id"));
  // a book repeats few countries: each distinct text is looked up once
  QHash<QString, QString> done;
  // Requests begin at row 2. The rows of longer books are passed too, but they are empty in this
  // book and skipped.
  for (int i = 2; i < t.rows(); ++i) {
    const QString value = at(t.zapros_country, i, k);
    if (value.isEmpty()) continue;
    auto known = done.constFind(value);
    if (known == done.constEnd()) {
      QString result = value;  // nothing found: the text stays
      // The query has four placeholders, one per name column, and the same text goes into each, so
      // any spelling of the country is accepted whatever form is wanted.
      for (int b = 0; b < 4; ++b) q.bindValue(b, value);
      // An error stops the conversion midway: the rows handled before it already hold the new
      // text.
      if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
      while (q.next()) result = q.value(0).toString();  // the last row found wins
      known = done.insert(value, result);
    }
    put(t.zapros_country, i, k, *known);
  }
}

void convertCurrencies(const QSqlDatabase& db, int k, int form) {
  const RequestsGlobals& g = requests();
  // a book with a single request row converts as well
  if (k < 0 || g.new_zapros_cnt.value(k) < 2) return;
  const QString column = form == 1 ? QStringLiteral("BukvKodValuta") : QStringLiteral("NameValuta");
  RequestBookRows& t = requestBookRows();
  // Only the currency of the first request is looked up, and its result is written for the whole
  // book, replacing any differing currencies in later rows.
  const QString first = at(t.zapros_valuta, 2, k);
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT ") + column +
            QStringLiteral(" FROM CountryVal WHERE lowerfold(NameValuta)=lowerfold(?) OR "
                           "lowerfold(BukvKodValuta)=lowerfold(?) ORDER BY ChastoIspolsuemye, Osnovnaya"));
  q.addBindValue(first);
  q.addBindValue(first);
  if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
  // Each match overwrites the one before, so the last in the sort order remains. Without a match
  // the loop does not run and the texts stay.
  while (q.next()) {
    const QString v = q.value(0).toString();
    for (int i = 2; i < t.rows(); ++i) put(t.zapros_valuta, i, k, v);
  }
}

// Writes the book's tables into its grid again, each field into the column that holds its role. A
// field without a column is not shown but stays in the tables.
void rewriteGrid(ClientGridModel& grid, const RequestsGlobals& g, int k) {
  const RequestBookRows& t = requestBookRows();
  grid.setSize(grid.ColCount(), g.new_zapros_cnt.value(k) + 1);
  using posttpl::roleColumn;
  for (int i = 2; i < t.rows(); ++i) {
    grid.setCell(0, i - 1, QString::number(i - 1));
    // Column 1 first gets the running number, 1 for row 2. A role placed on column 1 is written
    // afterwards and replaces it.
    grid.setCell(1, i, QString::number(i - 1));
    const RequestRow v = t.row(i, k);
    const std::pair<int, const QString*> cells[] = {
        {1, &v.zapros_tnved},   {2, &v.zapros_name},   {3, &v.zapros_brand},
        {5, &v.zapros_country}, {6, &v.zapros_valuta}, {7, &v.zapros_edizm},
        {4, &v.zapros_info},    {9, &v.zapros_its},    {12, &v.zapros_fact}};
    for (const auto& [code, value] : cells) {
      const int col = roleColumn(g, k, code);
      if (col > 0) grid.setCell(col, i, *value);
    }
  }
  for (int r = 1; r < grid.RowCount(); ++r) grid.setCell(0, r, QString::number(r));
  // All column labels return to the plain form here, so role headings need WriteGridSvhHead
  // afterwards.
  for (int c = 1; c < grid.ColCount(); ++c) grid.setCell(c, 0, plainHeader(c));
}

// Copies what painting needs for book k, so cellColour depends on its arguments alone. Arrays are
// indexed by role code; a missing row range reads as 0 to 0, which covers no data row.
BookPaint paintStateOf(const RequestsGlobals& g, int k) {
  BookPaint p;
  for (int code : posttpl::kColumnCodes) {
    p.col[code] = posttpl::roleColumn(g, k, code);
    p.txt[code] = posttpl::roleText(g, k, code);
  }
  p.date_txt = g.date_txt;
  p.date_cl = g.date_cl;
  p.frs = g.frs_rw.value(k);
  p.lst = g.lst_rw.value(k);
  return p;
}

// The numbered rules run in order and a later one overrides an earlier. With a role on column 3
// and rows 2 to 9, cell (3, 5) gets kRoleCells, its header kRoleHead, and the header turns silver
// while pointed at; selection beats them all.
QColor cellColour(const BookPaint& b, int c, int r, const QString& text, bool selected, QPoint pointed) {
  static const QColor kWindow(255, 255, 255), kInfoBk(0xFF, 0xFF, 0xE1), kSilver(0xC0, 0xC0, 0xC0),
      kMoneyGreen(0xC0, 0xDC, 0xC0), kHeaderHit(127, 255, 212), kRoleCells(209, 238, 238),
      kRoleHead(180, 238, 238);
  QColor colour = kWindow;  // 1
  const QString lower = text.toLower();
  // An empty role text must be excluded because every string contains the empty string, and all
  // cells would be highlighted.
  auto hit = [&lower](const QString& want) { return !want.isEmpty() && lower.contains(want.toLower()); };
  for (int code : posttpl::kColumnCodes)
    if (hit(b.txt[code])) colour = kHeaderHit;  // 2
  if (hit(b.date_txt)) colour = kHeaderHit;
  const bool inRows = r >= b.frs && r <= b.lst;
  if (!b.date_txt.isEmpty() && b.date_cl != 0 && c == b.date_cl && inRows) colour = kMoneyGreen;  // 3
  // The cells of a role column are coloured only when the role has a text, while rule 6 colours
  // its header without one.
  for (int code : posttpl::kColumnCodes)
    if (!b.txt[code].isEmpty() && b.col[code] > 0 && c == b.col[code] && inRows) colour = kRoleCells;  // 4
  if (r == 0 || c == 0) colour = kInfoBk;                                                              // 5
  if (r == 0 && c > 0)
    for (int code : posttpl::kColumnCodes)
      if (b.col[code] == c) colour = kRoleHead;                                                          // 6
  if ((c == 0 && r > 0 && r == pointed.y()) || (r == 0 && c > 0 && c == pointed.x())) colour = kSilver;  // 7
  // Coming after the pointer rule, this keeps the first and last row marks visible even while the
  // pointer is on those rows.
  if (c == 0 && r > 0 && (r == b.frs || r == b.lst)) colour = kRoleHead;                                 // 8
  if (selected && !(c == 0 && r == 0)) colour = kMoneyGreen;                                             // 9
  return colour;
}

}  // namespace requestbooks
}  // namespace tv
