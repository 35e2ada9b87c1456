/*
 * Runs the invoice calculation from the client's file to the saved result workbook. runInvoice
 * makes the working copy, has layoutHeaders number the result columns, lets prepare and collect
 * send the lookups in batches, and then calls outputRow row by row. The InvoiceRun object carries
 * the state between these steps: reply texts indexed by grid row, the client's column roles, the
 * grid and the sheet. The grid holds texts for display while the sheet gets numbers and formulas,
 * so many results are written twice. Optional hooks run at fixed points in between and see the
 * same object.
 */
#include "invoices/InvoiceRun.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>
#include <stdexcept>

#include "app/IdentityGlobals.h"
#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "common/RuFormat.h"
#include "common/Seams.h"
#include "common/myfunc.h"
#include "invoices/ClientBook.h"
#include "invoices/ClientGrid.h"
#include "requests/RequestsGlobals.h"
#include "service/Tags.h"

namespace tv::invoice {

namespace {
// The function-local static gives the setter and the row loop one shared object. It is empty until
// set, so the loop tests it before calling.
std::function<void(int)>& rowProbe() {
  static std::function<void(int)> p;
  return p;
}
}  // namespace

void setRowProbeForTests(std::function<void(int row)> probe) { rowProbe() = std::move(probe); }

// One set of hooks serves the whole program. Each may be unset and is tested before its call; a
// set finish hook takes the place of the plain save at the end of runInvoice.
InvoiceRunHooks& invoiceRunHooks() {
  static InvoiceRunHooks h;
  return h;
}

// ---- layout ---------------------------------------------------------------------------

void customsAreas(const QString& codes, const QString& names, QStringList* cd, QStringList* nm) {
  *cd = codes.split(u'#');
  *nm = names.split(u'#');
  // The code list ends with "#": "10#20#" splits into "10", "20" and an empty piece, so cnt is 2.
  // A text without "#" has a cnt of 0 and becomes the single area "Все" with an empty code.
  const int cnt = int(cd->size()) - 1;
  if (cnt < 1) {
    *cd = QStringList{QString()};
    *nm = QStringList{QStringLiteral("Все")};
  } else {
    // After the last piece is dropped, the names are padded with empty texts or cut to the same
    // length, so one index serves both lists.
    cd->removeLast();
    while (nm->size() < cd->size()) nm->append(QString());
    while (nm->size() > cd->size()) nm->removeLast();
  }
}

// Numbers the result columns from left to right. The order of the place and gap calls is the
// column order, so an inserted call shifts everything after it. The column numbers kept in the
// result are what the later steps write to.
HeaderLayout layoutHeaders(const LayoutInput& in) {
  HeaderLayout l;
  const RunOptions& o = in.options;
  const auto& comp = requests().all_post_comp;
  l.my_posh = in.my_posh != 0 ? in.my_posh : in.col_next + 1;
  l.cnt_cols = 1;
  bool first = true;
  auto place = [&](const QString& grid, const QString& excel, double width, bool wrap = true,
                   const QString& fmt = QString()) {
    int col;
    // The first column lands on my_posh itself and is not counted, because cnt_cols already starts
    // at 1. With my_posh = 11 the second column is 12 and the third is 13.
    if (first) {
      col = l.my_posh;
      first = false;
    } else {
      col = l.my_posh + l.cnt_cols;
      ++l.cnt_cols;
    }
    l.headers.push_back({col, grid, excel, width, wrap, fmt});
    return col;
  };
  // Counting a column without adding a header leaves it empty, which separates the blocks.
  auto gap = [&] { ++l.cnt_cols; };

  // settlement columns: chosen post, its list entries, its records, chosen variants
  QVector<SettleColumn> settle;
  // A settlement column needs a post that is in id_post_combo and a record of that post whose IDC
  // was chosen. The nesting fixes the order: first by chosen post, then by record. The
  // client-price block, the area blocks and the arrays filled in prepare all follow this order.
  for (int p = 0; p < in.posts.size(); ++p) {
    const ChosenPost& post = in.posts[p];
    const QStringList& ids = lists().id_post_combo;
    for (int e = 0; e < ids.size(); ++e) {
      if (ids[e] != post.id) continue;
      for (int rec = 0; rec < comp.size(); ++rec) {
        if (comp[rec].IPT != post.id) continue;
        for (const QString& idc : in.compadd)
          if (idc == comp[rec].IDC) settle.push_back({p, rec, post.name, comp[rec].NAM});
      }
    }
  }

  place(QStringLiteral("Пошлина ставка+"), QStringLiteral("Пошлина ставка+"), 20);
  // The "@" format makes the column text, so a code with a leading zero does not lose it.
  if (o.findCode)
    l.my_tnved = place(QStringLiteral("ТНВЭД+"), QStringLiteral("ТНВЭД+"), 12, false, QStringLiteral("@"));
  if (o.clientCost) {
    l.my_stoim = place(QStringLiteral("Стоимость+"), QStringLiteral("Стоимость+"), 0);
    if (o.transport) l.my_transport = place(QStringLiteral("Транспорт+"), QStringLiteral("Транспорт+"), 0);
    l.my_plat = place(QStringLiteral("Пошлина+"), QStringLiteral("Пошлина+"), 0);
    l.my_stavkands = place(QStringLiteral("НДС ставка+"), QStringLiteral("НДС ставка+"), 0);
    l.my_platnds = place(QStringLiteral("Платеж НДС+"), QStringLiteral("Платеж НДС+"), 0);
    l.my_itog = place(QStringLiteral("Платеж итого+"), QStringLiteral("Платеж итого+"), 0);
    // my_cost_netto and l.settle grow together, so an index into one names the same settlement in
    // the other.
    if (o.stp)
      for (const SettleColumn& s : settle) {
        l.my_cost_netto.push_back(
            place(QStringLiteral("СТП2+ (") + s.postName + QStringLiteral(")[") + s.variantName + u']',
                  QStringLiteral("СТП2+  (") + s.postName + QStringLiteral(")[") + s.variantName + u']', 15));
        l.settle.push_back(s);
      }
    gap();
  }
  if (o.its && !in.posts.isEmpty()) {
    for (const ChosenPost& post : in.posts) {
      BookColumns b;
      const QString head = QStringLiteral("ИТС2+ [") + post.name + u']';
      b.my_index = place(head, head, 0);
      b.my_stoim2 = place(QStringLiteral("Стоимость2+"), QStringLiteral("Стоимость2+"), 0);
      b.my_plat2 = place(QStringLiteral("Пошлина2+"), QStringLiteral("Пошлина2+"), 0);
      b.my_stavkands2 = place(QStringLiteral("НДС ставка2+"), QStringLiteral("НДС ставка2+"), 0);
      b.my_platnds2 = place(QStringLiteral("Платеж НДС2+"), QStringLiteral("Платеж НДС2+"), 0);
      b.my_itog2 = place(QStringLiteral("Платеж итого2+"), QStringLiteral("Платеж итого2+"), 0);
      // settleRecord grows in step with my_cost_netto2 and keeps the index into all_post_comp, so
      // each column can be traced back to its formula record.
      if (o.stp)
        for (int rec = 0; rec < comp.size(); ++rec) {
          if (comp[rec].IPT != post.id) continue;
          for (const QString& idc : in.compadd)
            if (idc == comp[rec].IDC) {
              const QString t = QStringLiteral("СТП2+ (") + comp[rec].NAM + u')';
              b.my_cost_netto2.push_back(place(t, t, 15));
              b.settleRecord.push_back(rec);
            }
        }
      gap();
      l.books.push_back(b);
    }
  }
  l.my_kom = place(QStringLiteral("Коментарий+"), QStringLiteral("Коментарий+"), 45);
  gap();
  if (o.analiz2) {
    for (int a = 0; a < in.areaCodes.size(); ++a) {
      const QString name = a < in.areaNames.size() ? in.areaNames[a] : QString();
      // Places one area's columns, starting with an empty one. RF and RB share the code and differ
      // in header texts; with both chosen, each area gets its RF block directly followed by its RB
      // block.
      auto block = [&](bool rf) {
        AreaColumns c;
        c.code = in.areaCodes[a];
        c.name = name;
        gap();
        const QString sfx = rf ? QStringLiteral("РФ+") : QStringLiteral("РБ+");
        if (rf)
          c.its =
              place(QStringLiteral("ИТС РФ+ (") + name + u')', QStringLiteral("ИТС РФ+(") + name + u')', 0);
        else
          c.its =
              place(QStringLiteral("ИТС РБ+(") + name + u')', QStringLiteral("ИТС РБ+(") + name + u')', 0);
        const QString r = rf ? QStringLiteral("РФ+") : QStringLiteral("РБ+");
        c.stoim = place(QStringLiteral("Стоимость ") + r, QStringLiteral("Стоимость ") + r, 0);
        c.plat = place(QStringLiteral("Пошлина ") + r, QStringLiteral("Пошлина ") + r, 0);
        c.stavkands = place(QStringLiteral("НДС ") + r, QStringLiteral("НДС ") + r, 0);
        c.platnds = place(QStringLiteral("Платеж НДС ") + r, QStringLiteral("Платеж НДС ") + r, 0);
        c.itog = place(QStringLiteral("Платеж ") + r, QStringLiteral("Платеж ") + r, 0);
        if (o.stp) {
          // The whole settlement list is repeated in each area block, so cost_netto is indexed
          // like settle within a block.
          for (const SettleColumn& s : settle)
            c.cost_netto.push_back(place(QStringLiteral("СТП2+ ") + sfx + u'(' + s.postName +
                                             QStringLiteral(")[") + s.variantName + u']',
                                         QStringLiteral("СТП2+ ") + sfx + QStringLiteral(" (") + s.postName +
                                             QStringLiteral(")[") + s.variantName + u']',
                                         15));
          gap();
        }
        return c;
      };
      if (o.rf) l.rf.push_back(block(true));
      if (o.rb) l.rb.push_back(block(false));
    }
    gap();
  }
  // The list is still empty here when the client-price block or its settlement columns were left
  // out. prepare loads the formulas from it, so it is filled in any case.
  if (l.settle.isEmpty()) l.settle = settle;
  // With col_next = 10, the rate in column 11 and the comment in 12, the gap after the comment
  // brings cnt_cols to 3 and last_cols to 13, the empty column after the comment.
  l.last_cols = in.col_next + l.cnt_cols;
  return l;
}

// ---- cells ----------------------------------------------------------------------------

const QString& InvoiceRun::cell(int col, int row) const {
  // The static empty text gives the returned reference something lasting to point at when there is
  // no grid.
  static const QString none;
  return grid ? grid->at(col, row) : none;
}

void InvoiceRun::setGrid(int col, int row, const QString& text) {
  // Cells outside the grid are dropped silently, so the grid must have its full width before
  // results are written to it.
  if (grid && grid->inside(col, row)) grid->setCell(col, row, text);
}

void InvoiceRun::setBoth(int col, int row, const QString& text) {
  setGrid(col, row, text);
  // A column of 0 means that the book has no such column, and the sheet is then left alone. The
  // same guard stands in the two setters below.
  if (sheet && col > 0 && row > 0) sheet->setText(row, col, text);
}

void InvoiceRun::setBothNumber(int col, int row, double v, const QString& gridText) {
  setGrid(col, row, gridText);
  if (sheet && col > 0 && row > 0) sheet->setNumber(row, col, v);
}

// Writes the sheet alone, so the caller sets the grid text itself. The cached number is what a
// reader of the file sees until the formula is recalculated.
void InvoiceRun::setFormula(int col, int row, const QString& formula, double cached) {
  if (sheet && col > 0 && row > 0) sheet->setFormula(row, col, formula, excel::Value::number(cached));
}

QString InvoiceRun::L(int col, int row) {
  QString out;
  appendRef(out, col, row);
  return out;
}

namespace {
// L(col, row) written at `out`, which has room for 40 characters; returns the end, or
// nullptr for a column beyond the 7-letter ones.
char16_t* writeRef(char16_t* out, int col, int row) {
  char16_t letters[8];
  int k = 0;
  // Column letters have no zero digit, hence the c - 1. For 28, 27 % 26 = 1 gives "B", then 27 /
  // 26 = 1 gives "A", and the reversed result is "AB".
  for (int c = col; c > 0 && k < 8; c = (c - 1) / 26) letters[k++] = char16_t(u'A' + (c - 1) % 26);
  if (col > 0 && k == 8) return nullptr;
  while (k > 0) *out++ = letters[--k];
  // The wider type lets even the smallest int be negated without overflow.
  long long r = row;
  if (r < 0) {
    *out++ = u'-';
    r = -r;
  }
  char16_t digits[20];
  int d = 0;
  // The loop runs at least once, so row 0 still gives the digit "0".
  do {
    digits[d++] = char16_t(u'0' + r % 10);
    r /= 10;
  } while (r > 0);
  while (d > 0) *out++ = digits[--d];
  return out;
}
}  // namespace

void InvoiceRun::appendRef(QString& out, int col, int row) {
  // Built in one buffer: a row writes some twenty of these.
  char16_t buf[40];
  const char16_t* end = writeRef(buf, col, row);
  if (!end) {
    out += myfunc::ColsExcel(col) + QString::number(row);
    return;
  }
  out.append(reinterpret_cast<const QChar*>(buf), end - buf);
}

// Joins texts and column numbers into a formula whose references all lie in the given row: {"=",
// 3, "*", 5} on row 7 gives "=C7*E7". The result refers to the shared formulaBuffer, so it must be
// used before the next call overwrites it.
const QString& InvoiceRun::rowFormula(int row, std::initializer_list<FormulaPart> parts) {
  // The text is made in a local buffer and copied into the kept one in one go (which keeps
  // its room); a formula longer than the buffer is appended part by part.
  char16_t buf[256];
  const char16_t* const limit = buf + 256;
  char16_t* at = buf;
  bool fits = true;
  for (const FormulaPart& p : parts) {
    if (p.text) {
      for (const char* c = p.text; *c && fits; ++c) {
        if (at == limit)
          fits = false;
        else
          *at++ = char16_t(uchar(*c));
      }
    } else if (char16_t* end = limit - at >= 40 ? writeRef(at, p.col, row) : nullptr) {
      at = end;
    } else {
      // This is reached when fewer than 40 places are left, even if the reference itself would
      // fit, or when writeRef refuses the column. The slower path below then starts again from the
      // first part.
      fits = false;
    }
    if (!fits) break;
  }
  if (fits) {
    formulaBuffer.resize(at - buf);
    std::copy(buf, at, reinterpret_cast<char16_t*>(formulaBuffer.data()));
    return formulaBuffer;
  }
  formulaBuffer.resize(0);
  for (const FormulaPart& p : parts) {
    if (p.text)
      formulaBuffer += QLatin1StringView(p.text);
    else
      appendRef(formulaBuffer, p.col, row);
  }
  return formulaBuffer;
}

// The cost is a separate argument, so one row can be computed at several prices with the same
// weights and currency rates. The row's percent, net and quantity must already be read.
DutyInput InvoiceRun::dutyInput(const RowState& row, double cost) const {
  DutyInput in;
  in.cost = cost;
  in.percent = row.percent;
  in.net = row.net;
  in.quantity = row.quantity;
  in.quantityColumn = roles.col_cnt != 0;
  in.invoiceCurrency = invoiceCurrency;
  in.cross = cross;
  in.usdRub = usdRub;
  in.eurRub = eurRub;
  return in;
}

// ---- the steps ------------------------------------------------------------------------

namespace {

void say(InvoiceRun& r, const QString& text) {
  if (r.status) r.status(text);
}
void pump(InvoiceRun& r) {
  if (r.pump) r.pump();
}
int percentOf(int row, int all) { return all > 0 ? int(std::lround(double(row) / all * 100.0)) : 0; }

// The pace of a pass's status text: building, sending and painting it costs more than
// many rows, so it goes out about four times a second (looked at every `every` rows) and
// at the last row.
class StatusPace {
 public:
  explicit StatusPace(int every) : every_(every) {}
  bool due(int row, int last) {
    // Rows between the multiples of every_ return without looking at the clock. The first multiple
    // passes at once because the timer has not started, and later ones need 250 ms since the last
    // text.
    if (row != last && (row % every_ != 0 || (shown_.isValid() && shown_.elapsed() < 250))) return false;
    shown_.start();
    return true;
  }

 private:
  int every_;
  QElapsedTimer shown_;
};

// found tells a country that is not in the table from one whose id or alpha2 is empty there.
struct Country {
  QString id, alpha2;
  bool found = false;
};

// CountryVed by a cell text: first (or last) matching record.
class CountryFinder {
 public:
  explicit CountryFinder(QSqlDatabase db) : db_(std::move(db)) {}
  Country find(const QString& cellText, bool last) {
    // prepare asks for the last match and collect for the first. The same text can have two
    // answers, so each kind has its own cache.
    QHash<QString, Country>& cache = last ? lastCache_ : firstCache_;
    if (auto it = cache.constFind(cellText); it != cache.cend()) return *it;
    Country c;
    if (db_.isValid() && db_.isOpen()) {
      QSqlQuery q(db_);
      q.prepare(QStringLiteral(
          "SELECT CountryVed.Id, CountryVed.NameCountry, CountryVed.EnglCountry, CountryVed.Alpha2, "
          "CountryVed.Alpha3 FROM CountryVed WHERE CountryVed.NameCountry=? or CountryVed.EnglCountry=? "
          "or CountryVed.Alpha2=? or CountryVed.Alpha3=?"));
      // The name is compared with the cell text as it stands, the English name and both letter
      // codes with the text after ChekEnglish.
      const QString en = myfunc::ChekEnglish(cellText);
      q.bindValue(0, cellText);
      q.bindValue(1, en);
      q.bindValue(2, en);
      q.bindValue(3, en);
      if (q.exec())
        while (q.next()) {
          c.id = q.value(0).toString();
          c.alpha2 = q.value(3).toString();
          c.found = true;
          // Without this break the loop runs on, and each further record overwrites the one
          // before, which leaves the last.
          if (!last) break;
        }
    }
    // Misses are stored too, including those from a closed database or a failed query, so a text
    // is looked up once per run and kind of match.
    cache.insert(cellText, c);
    return c;
  }

 private:
  QSqlDatabase db_;
  QHash<QString, Country> firstCache_, lastCache_;  // by the first or the last record
};

void placeHeaders(InvoiceRun& r) {
  for (const Header& h : r.layout.headers) {
    r.setGrid(h.col, r.headerRow, h.grid);
    r.sheet->setText(r.headerRow, h.col, h.excel);
    // A layout width of 0 leaves the column's width as it is in the client's file.
    if (h.width > 0) r.sheet->setColumnWidth(h.col, h.width);
    if (!h.numberFormat.isEmpty())
      r.sheet->formatColumns(h.col, h.col, excel::Format().setNumberFormat(h.numberFormat));
    if (h.wrap) r.sheet->format(excel::Range(r.headerRow, h.col), excel::Format().setWrapText());
  }
}

bool numericCell(const QString& text) { return myfunc::JustDigitsCurr(text.trimmed()); }

// The grid text of a number cell with "." turned into ",".
QString commaText(const QString& text) {
  QString s = text;
  s.replace(u'.', u',');
  return s;
}

// Sends the lookups that do not depend on duty rates: codes for the descriptions and the minimum
// prices of the customs areas. It also sizes the per-row lists that collect and outputRow use, so
// it has to run before both.
void prepare(InvoiceRun& r, CountryFinder& countries) {
  const ClientRoles& ro = r.roles;
  say(r, QStringLiteral("Подготовка данных..."));
  // One entry more than the last row lets the lists be indexed by the grid row, which starts at 1.
  // Entry 0 stays unused.
  const int n = r.rowNext + 1;
  // descriptions
  if (r.options.findCode && ro.col_tninfo != 0) {
    r.text_row_tnved_info = QStringList(n, QString());
    r.srt_tninfo.clear();
    for (int row = r.headerRow + 1; row <= r.rowNext; ++row) {
      const QString d = r.cell(ro.col_tninfo, row);
      if (!d.trimmed().isEmpty()) r.srt_tninfo += descriptionRecord(row, d);
    }
    FindInfoTnved(r.lookup, r.srt_tninfo, r.text_row_tnved_info, r.text_resp_info);
    r.srt_tninfo = QString();  // sent
  }
  if (r.col_tnved != 0 || r.options.findCode) {
    for (QStringList* a :
         {&r.text_row_tnved, &r.text_row_posh, &r.text_row_name, &r.text_row_risk, &r.text_row_nds})
      *a = QStringList(n, QString());
    if (r.options.analiz2) {
      // One group is filled per run, RF when it is chosen and otherwise RB. The same test picks
      // "RUS" or "BY" for the request below, so the two must agree.
      QVector<QStringList>& minima = r.options.rf ? r.text_row_minrf2 : r.text_row_minrb2;
      minima = QVector<QStringList>(n, QStringList(r.cus_cnt + 1, QString()));
      r.sbor_str.clear();
      for (int row = 1; row <= r.rowNext; ++row) {
        for (int a = 0; a < r.cus_cnt; ++a) {
          minima[row][a].clear();
          if (r.col_tnved != 0 && r.dataRow(row) && !r.cell(r.col_tnved, row).isEmpty()) {
            const QString code = normaliseCode(r.cell(r.col_tnved, row));
            QString alpha2;
            if (ro.col_cou != 0)
              alpha2 = countries.find(r.cell(ro.col_cou, row), true).alpha2;
            else
              alpha2 = shell().identity.cntr_buk2.value(r.fileCountryIndex);
            const QString brand =
                (ro.col_brend != 0 && r.options.brand) ? r.cell(ro.col_brend, row) : QString();
            const QString areaCode = r.cus_cd.value(a);
            // Each record carries the row and the area index, because a single request covers all
            // rows and areas. The dates are added only when the analysis is limited to a period.
            r.sbor_str += r.options.analizAllPeriod
                              ? statisticsRecord(row, a, code, alpha2, brand, areaCode)
                              : statisticsRecord(row, a, code, alpha2, brand, r.options.dateFrom,
                                                 r.options.dateTo, areaCode);
          }
          if (r.progress) r.progress(row, r.rowNext);
        }
        if (row % 256 == 0) {
          pump(r);
          say(r, QStringLiteral("Предварительный сбор тнвэдов кодов для анализа:[") +
                     QString::number(percentOf(row, r.rowNext)) + QStringLiteral("%]"));
        }
      }
      say(r, QStringLiteral("Обработка и загрузка данных для анализа2"));
      FindMinAll(r.lookup, r.sbor_str, r.options.rf ? QStringLiteral("RUS") : QStringLiteral("BY"), minima,
                 r.text_resp_rf);
      r.sbor_str = QString();  // sent
    }
  }
  // settlement arrays, one entry per settlement column
  RequestsGlobals& rq = requests();
  if (r.options.stp && !r.compadd.isEmpty()) {
    say(r, QStringLiteral("Загрузка формул для расчета СТП"));
    // These lists are global and are cleared first, so nothing of an earlier run remains. Entry k
    // of each belongs to layout.settle[k].
    rq.cost_cmp_post_mas.clear();
    rq.svh_price_post_mas.clear();
    rq.bank_post_mas.clear();
    rq.trans_post_mas.clear();
    rq.addprice_post_mas.clear();
    rq.nalmoney_post_mas.clear();
    rq.bnk_post_mas.clear();
    auto numberOf = [](const QString& t) { return t.trimmed().isEmpty() ? 0.0 : myfunc::PointReplaceSql(t); };
    for (const SettleColumn& s : r.layout.settle) {
      // record is an index taken in layoutHeaders, so all_post_comp must not be reloaded or
      // reordered between the layout and this point.
      const TCompAdd& c = rq.all_post_comp[s.record];
      rq.cost_cmp_post_mas << numberOf(c.CSL);
      rq.svh_price_post_mas << numberOf(c.SVH);
      rq.bank_post_mas << numberOf(c.BNK);
      rq.trans_post_mas << numberOf(c.TRS);
      rq.addprice_post_mas << numberOf(c.ADS);
      rq.nalmoney_post_mas << numberOf(c.NLM);
      rq.bnk_post_mas << c.BNC;
    }
  }
}

// Blanks the old results and gathers the request texts in one pass over the rows, then sends each
// kind as one batch. A row left out of the pass has no record in any batch, so no reply belongs to
// it.
void collect(InvoiceRun& r, CountryFinder& countries) {
  const ClientRoles& ro = r.roles;
  const int n = r.rowNext + 1;
  r.country_id = QVector<QString>(n);
  r.country_alpha2 = QVector<QString>(n);
  r.country_missing = QVector<bool>(n, false);
  r.snd_str2.clear();
  r.snd_str3.clear();
  r.snd_str_all_stp = QStringList(r.posts.size(), QString());
  const int gridCols = r.grid ? r.grid->ColCount() : 0;
  StatusPace pace(64);
  for (int row = 1; row <= r.rowNext; ++row) {
    if (row % 64 == 0 || row == r.rowNext) pump(r);
    if (pace.due(row, r.rowNext))
      say(r, QStringLiteral("Предварительная обработка пошлины:[") +
                 QString::number(percentOf(row, r.rowNext)) + QStringLiteral("%]"));
    if (r.progress) r.progress(row, r.rowNext);
    // Results of an earlier run are blanked from the first result column on. The header row and
    // the rows above it are kept.
    if (row > r.headerRow)
      for (int c = r.layout.my_posh; c < gridCols; ++c) r.setGrid(c, row, QString());
    if (row < r.text_row_tnved.size()) {
      r.text_row_tnved[row].clear();
      r.text_row_posh[row].clear();
      r.text_row_name[row].clear();
      r.text_row_risk[row].clear();
      r.text_row_nds[row] = QStringLiteral("18");
    }
    if (r.col_tnved == 0 || !r.dataRow(row) || r.cell(r.col_tnved, row).isEmpty()) continue;
    const QString code = normaliseCode(r.cell(r.col_tnved, row));
    QString id, alpha2;
    if (ro.col_cou != 0) {
      // The corrected spelling goes back to the grid, so the cell shows the same text that the
      // lookup uses.
      const QString cellText = myfunc::ChekRussia(r.cell(ro.col_cou, row).trimmed());
      r.setGrid(ro.col_cou, row, cellText);
      const Country c = countries.find(cellText, false);
      if (!c.found) {
        // Without a country id the row sends nothing, neither for rates nor for risks or prices.
        // The flag keeps the reason for the later steps.
        r.country_missing[row] = true;
        r.setGrid(
            r.layout.my_kom, row,
            QStringLiteral("НЕ НАЙДЕН ID страны [") + cellText + QStringLiteral("] проверте написание."));
        continue;
      }
      id = c.id;
      alpha2 = c.alpha2;
    } else {
      id = shell().identity.cntr_id.value(r.fileCountryIndex);
      alpha2 = shell().identity.cntr_buk2.value(r.fileCountryIndex);
    }
    r.country_id[row] = id;
    r.country_alpha2[row] = alpha2;
    appendRateRecord(r.snd_str2, row, code);
    if (r.options.rsk) appendRiskRecord(r.snd_str3, row, code, alpha2);  // sent only with risks
    if (r.options.its)
      for (int p = 0; p < r.posts.size(); ++p)
        if (r.posts[p].postIndex >= 0) appendItsRecord(r.snd_str_all_stp[p], row, code, id, r.posts[p].id);
  }
  // lookups; each batch is dropped once sent: a large invoice's would stay in memory
  // through the requests that follow and the save
  if (r.options.rsk) FindRisksWithRetry(r.lookup, r.snd_str3, r.text_row_risk, r.text_resp_rsk);
  r.snd_str3 = QString();
  // With no row collected there is nothing to ask, and the query is skipped rather than counted as
  // failed.
  if (!r.snd_str2.isEmpty() && r.baseDb.isValid()) {
    QString error;
    // Without the nomenclature every row would look like a code without a duty: the run
    // stops here and nothing is saved.
    if (!NewLoadStavka(r.baseDb, r.snd_str2, Clock::today(), r.text_row_name, r.text_row_posh, r.text_row_nds,
                       &error)) {
      qWarning("invoice: the nomenclature query failed: %s", qUtf8Printable(error));
      throw std::runtime_error(
          "Не удалось прочитать ставки пошлин из базы ТН ВЭД. Обработка остановлена, результат не сохранен.");
    }
  }
  r.snd_str2 = QString();
  if (r.options.its) {
    // The table is indexed by grid row and then by the post's place in id_post_combo, not by its
    // place among the chosen posts. That is why postIndex is passed along.
    r.text_row_tnved_all = QVector<QStringList>(n, QStringList(int(lists().id_post_combo.size()), QString()));
    for (int p = 0; p < r.posts.size(); ++p)
      if (r.posts[p].postIndex >= 0)
        NewFind_its_all(r.lookup, r.snd_str_all_stp[p], r.posts[p].name, r.posts[p].postIndex,
                        r.text_row_tnved_all, r.text_resp_its);
  }
  r.snd_str_all_stp = QStringList();
  bool ok = false;
  QString cross = r.edit_cross.trimmed();
  cross.replace(u'.', u',');
  const double v = tv::ru::toDouble(cross, &ok);
  // A cross rate that is not a number becomes no value rather than 0, so the duty calculation can
  // tell the two apart.
  r.cross = ok ? std::optional<double>(v) : std::nullopt;
  say(r, QStringLiteral("Начало вывода информации и расчеты"));
}

// found separates a code missing from the table from one that is there with an empty rate. With
// several equal codes the first one counts.
QString rateOf(const RateTable* t, const QString& code, bool* found) {
  *found = false;
  if (!t) return {};
  const int i = t->firstEqual(code);
  if (i < 0) return {};
  *found = true;
  return t->stavka_tnved.value(i);
}

// Computes and writes one row. The order is fixed by what each step needs: the code gives the duty
// text, the duty gives the rate cell, then come VAT, weights and prices, and last the amounts and
// the comment. Rows that hold no data leave early, as does a row with an empty code, the latter
// after its rate cell. vatRate belongs to the caller and carries over from row to row, so rows
// must be processed in ascending order.
void outputRow(InvoiceRun& r, int row, double& vatRate) {
  const ClientRoles& ro = r.roles;
  const HeaderLayout& l = r.layout;
  const InvoiceRunHooks& hooks = invoiceRunHooks();
  RowState s;
  s.row = row;
  s.vatRate = vatRate;
  // code check of the service's code
  if (r.options.findCode && r.dataRow(row) && row < r.text_row_tnved_info.size()) {
    const QString info = r.text_row_tnved_info[row];
    if (!info.isEmpty() && r.options.algoAuto && r.rates) {
      const TInfoEqTn eq = EqualTnved(*r.rates, info);
      // a code without a close match stays as the service gave it
      if (!eq.tnvednew.isEmpty() && eq.tnvedeql <= 100.0) {
        s.comment += codeCheckNote(eq);
        // Duty, code and displayed text are replaced together, so the code cell written below
        // matches the duty kept for it.
        r.text_row_posh[row] = eq.tnvedstavka;
        r.text_row_tnved[row] = eq.tnvednew;
        r.text_row_tnved_info[row] = eq.tnvednew;
      }
    }
    r.setGrid(l.my_tnved, row, r.text_row_tnved_info[row]);
  }
  if (!r.dataRow(row) || (r.col_tnved == 0 && !r.options.findCode)) return;
  s.itsUsable = false;
  s.comment += r.rowNotes;
  // With findCode the code comes from the result column just filled, otherwise from the client's
  // own column.
  const QString& codeCell = r.options.findCode ? r.cell(l.my_tnved, row) : r.cell(r.col_tnved, row);
  s.code = normaliseCode(codeCell);
  if (r.options.findCode) {
    bool found = false;
    // A found code takes its duty from the loaded rate table by the cell's text. In the other
    // branch the batch reply from collect is used, and an empty reply counts as not found.
    const QString d = rateOf(r.rates, r.cell(l.my_tnved, row), &found);
    s.dutyText = found ? d : kDutyNotFound;
    if (found) r.text_row_posh[row] = d;
  } else {
    const QString d = row < r.text_row_posh.size() ? r.text_row_posh[row] : QString();
    s.dutyText = d.isEmpty() ? kDutyNotFound : d;
  }
  if (row < r.text_row_name.size() && !r.text_row_name[row].isEmpty())
    s.comment += descriptionWordsNote(r.text_row_name[row]);
  // A second attempt for the client price: a close code from the table replaces the row's code
  // from here on. The duty stays "not found" unless the table has a rate for exactly that code.
  if (s.dutyText == kDutyNotFound && r.options.clientCost && r.options.algoAuto && r.rates) {
    const TInfoEqTn eq = EqualTnved(*r.rates, s.code);
    if (!eq.tnvednew.isEmpty() && eq.tnvedeql <= 100.0) {
      s.comment += codeCheckNote(eq);
      s.code = eq.tnvednew;
      r.text_row_posh[row] = eq.tnvedstavka;
      bool found = false;
      const QString d = rateOf(r.rates, s.code, &found);
      if (found) {
        s.dutyText = d;
        r.text_row_posh[row] = d;
      }
    }
  }
  if (s.dutyText == kDutyNotFound) {
    // The marker text moves into the comment and the duty becomes empty, so parseDuty never sees
    // the marker as a duty.
    s.noDuty = true;
    s.comment += kDutyNotFound;
    s.dutyText.clear();
  }
  {
    // Rows of an invoice often share a duty text, so each distinct text is parsed once. The row
    // gets its own copy and can change it without touching the cached one.
    auto it = r.dutyCache.constFind(s.dutyText);
    if (it == r.dutyCache.cend()) it = r.dutyCache.insert(s.dutyText, parseDuty(s.dutyText));
    s.duty = *it;
  }
  s.comment += s.duty.comment;
  {
    const QString& f = s.duty.cleanedFirst;
    QString dot = f;
    dot.replace(u',', u'.');
    const double v = dot.toDouble(&s.poshNumber);
    r.setGrid(l.my_posh, row, f);
    if (f.isEmpty()) {
      // no duty: the cell is left without content, which a formula reads as 0 (an
      // empty text there would make every duty formula of the row an error)
      r.sheet->setValue(row, l.my_posh, tv::excel::Value());
      s.poshNumber = true;
    } else if (s.poshNumber) {
      r.sheet->setNumber(row, l.my_posh, v);
    } else {
      r.sheet->setText(row, l.my_posh, f);
    }
  }
  if (s.code.isEmpty()) return;
  if (r.options.findCode) r.sheet->setText(row, l.my_tnved, r.cell(l.my_tnved, row));
  // The row's VAT rate becomes the current one for the client-price and the agreed-price
  // columns alike; a row without a rate keeps the previous row's.
  if (r.options.clientCost || r.options.its) {
    const QString nds = row < r.text_row_nds.size() ? r.text_row_nds[row] : QString();
    if (!nds.isEmpty()) {
      // the rows of an invoice have few rates: the last text read is kept with its number
      if (nds != r.ndsText) {
        QString t = nds.trimmed();
        t.replace(u',', u'.');
        r.ndsText = nds;
        r.ndsValue = t.toDouble(&r.ndsNumber);
      }
      const bool ok = r.ndsNumber;
      const double v = r.ndsValue;
      if (ok)
        vatRate = v;
      else
        s.comment += QStringLiteral(" Ставка НДС [") + nds + QStringLiteral("] не число.");
    }
    s.vatRate = vatRate;
    // The null test covers the first row, when no text has been made yet and the stored rate might
    // happen to be equal.
    if (r.vatTextRate != vatRate || r.vatText.isNull()) {  // the rate of most rows is the previous row's
      r.vatTextRate = vatRate;
      r.vatText = tv::ru::floatToStr(vatRate);
    }
    s.vatText = r.vatText;
    if (r.options.clientCost) r.setBothNumber(l.my_stavkands, row, vatRate, s.vatText);
  }
  // quantities: each row starts from its own net column
  r.col_netto = ro.col_netto;
  bool grossTaken = false;
  if (ro.col_brutto != 0) {
    const QString& g = r.cell(ro.col_brutto, row);  // read before the cell is written
    if (numericCell(g)) {
      s.gross = cellNumber(g).value_or(0);
      r.setGrid(ro.col_brutto, row, commaText(g));
      r.sheet->setNumber(row, ro.col_brutto, s.gross);
      grossTaken = true;
    } else {
      s.gross = 0;
    }
  }
  if (r.col_netto != 0) {
    const QString& nt = r.cell(r.col_netto, row);  // read before the cell is written
    if (nt.trimmed().isEmpty()) {
      // left empty: a 1 here would make every formula over the net cell disagree with
      // the net of 0 (or the gross weight) the row is computed with
      s.netEmpty = true;
      s.net = 0;
    } else if (numericCell(QString(nt).remove(u' '))) {
      // Spaces between digit groups are removed first: "1 250.5" is shown as "1250,5" and goes to
      // the sheet as a number.
      const QString clean = commaText(QString(nt).remove(u' '));
      s.net = cellNumber(clean).value_or(0);
      r.setGrid(r.col_netto, row, clean);
      r.sheet->setNumber(row, r.col_netto, s.net);
    } else {
      s.net = 0;
    }
  } else {
    // With a net of 1, unit price times net is the unit price itself. If there is a gross column,
    // the next step replaces this value.
    s.net = 1;
  }
  if (ro.col_brutto != 0 && (r.col_netto == 0 || s.netEmpty)) {
    // the gross weight stands in for the net weight, and the gross column is the net
    // column of this row, so the formulas point at the cell used; the next row with a
    // net weight of its own uses that
    s.net = s.gross;
    // When the gross cell is no number either, the row still counts as having no net, and the cost
    // formula below is not written.
    s.netEmpty = !grossTaken;
    r.col_netto = ro.col_brutto;
  }
  if (ro.col_its != 0) {
    const QString& u = r.cell(ro.col_its, row);  // read before the cell is written
    if (numericCell(u)) {
      s.unitPrice = cellNumber(u).value_or(0);
      r.setGrid(ro.col_its, row, commaText(u));
      // a price typed as text ("2,5") becomes the number the formulas multiply
      if (!r.sheet->value(row, ro.col_its).isNumber()) r.sheet->setNumber(row, ro.col_its, s.unitPrice);
    }
  }
  // The invoice cost is read only when there is no unit-price column; with both, the unit price
  // decides the row's cost.
  if (ro.col_invoice != 0 && ro.col_its == 0) {
    const QString& c = r.cell(ro.col_invoice, row);  // read before the cell is written
    if (numericCell(c)) {
      s.invoiceCost = cellNumber(c).value_or(0);
      r.setGrid(ro.col_invoice, row, commaText(c));
    }
  }
  if (ro.col_cnt != 0 && !r.cell(ro.col_cnt, row).trimmed().isEmpty()) {
    const QString q = r.cell(ro.col_cnt, row).trimmed();
    r.setGrid(ro.col_cnt, row, commaText(q));
    // At least one digit is required besides a successful conversion. Any other text counts as a
    // quantity of 0 and is named in the comment.
    if (const auto v = cellNumber(q);
        v && std::any_of(q.begin(), q.end(), [](QChar c) { return c.isDigit(); })) {
      s.quantity = *v;
    } else {
      s.quantity = 0;
      s.comment += QStringLiteral(" Количество [") + q + QStringLiteral("] не число.");
    }
  }
  if (r.options.clientCost && r.options.transport && ro.col_brutto != 0) {
    s.transport = r.sum_trans_res * s.gross;
    r.setBothNumber(l.my_transport, row, s.transport, mask0000(s.transport));
  }
  if (hooks.rowPrices) hooks.rowPrices(r, s);
  {
    // The rate is read back from the grid after the rowPrices hook, so a rate the hook has put
    // into the cell is the one used for the duty.
    const QString p = r.cell(l.my_posh, row).trimmed();
    s.percent = numericCell(p) ? cellNumber(p).value_or(0) : 0;
  }
  if (r.options.clientCost) {
    // Price 2 on a net of 10 with a transport share of 3 gives a cost of 23, and duty and VAT are
    // both computed on that sum.
    s.cost = ro.col_its != 0 ? s.unitPrice * s.net : s.invoiceCost;
    if (r.options.transport) s.cost += s.transport;
    r.setGrid(l.my_stoim, row, mask0000(s.cost));
    const DutyResult d = computeDuty(s.duty, r.dutyInput(s, s.cost));
    s.dutySum = d.duty;
    s.comment += d.note;
    s.vat = vatOf(s.cost, s.dutySum, s.vatRate);
    s.total = s.dutySum + s.vat;
    r.setGrid(l.my_plat, row, mask0000(s.dutySum));
    r.setGrid(l.my_platnds, row, mask0000(s.vat));
    r.setGrid(l.my_itog, row, mask0000(s.total));
  }
  // The comment is set here so that the next hook finds it in the grid. Notes added later make the
  // second write further down necessary.
  r.setGrid(l.my_kom, row, s.comment);
  if (hooks.rowAfterComment) hooks.rowAfterComment(r, s);
  if (r.options.clientCost) {
    // Only a duty that is cost times rate can stay a live formula. Any other is written as the
    // computed amount, and the VAT and total formulas refer to that cell either way.
    if (s.dutyByFormula())
      r.setFormula(l.my_plat, row, r.rowFormula(row, {"=", l.my_stoim, "*", l.my_posh, "/100"}), s.dutySum);
    else
      r.sheet->setNumber(row, l.my_plat, s.dutySum);
    r.setFormula(l.my_platnds, row,
                 r.rowFormula(row, {"=(", l.my_stoim, "+", l.my_plat, ")*", l.my_stavkands, "/100"}), s.vat);
    if (ro.col_its != 0) {
      if (s.netEmpty || !numericCell(r.cell(ro.col_its, row))) {
        r.sheet->setNumber(row, l.my_stoim, 0);
        s.comment += u' ';
      } else {
        // col_netto may be the gross column by now, so the formula points at the weight the cost
        // was computed from. Its text is used before rowFormula is called again.
        const QString& f = r.options.transport
                               ? r.rowFormula(row, {"=", r.col_netto, "*", ro.col_its, "+", l.my_transport})
                               : r.rowFormula(row, {"=", r.col_netto, "*", ro.col_its});
        r.setFormula(l.my_stoim, row, f, s.cost);
      }
    } else if (ro.col_invoice != 0 && numericCell(r.cell(l.my_stoim, row))) {
      r.sheet->setNumber(row, l.my_stoim, s.cost);
    }
    r.setFormula(l.my_itog, row, r.rowFormula(row, {"=", l.my_platnds, "+", l.my_plat}), s.total);
    // These run totals grow only with the client-price columns; they were set to 0 at the start of
    // the run.
    r.sum_posh += s.cost;
    r.sum_plat += s.dutySum;
  }
  if (hooks.rowSettlement) hooks.rowSettlement(r, s);
  // a duty per piece needs the pieces: no quantity column, or a blank quantity cell
  const bool perPiece = !s.duty.kind.isEmpty() && s.duty.unit != u"кг";
  // Without a quantity column any duty per piece gets the warning. With one, it takes both a duty
  // with a second number and a blank cell.
  if (perPiece && (ro.col_cnt == 0 || (s.duty.hasSecond() && r.cell(ro.col_cnt, row).trimmed().isEmpty())))
    s.comment += kQuantityWarning;
  r.setGrid(l.my_kom, row, s.comment);
  r.sheet->setText(row, l.my_kom, s.comment);
  if ((r.options.its || r.options.clientCost) && commentNeedsColour(s.comment)) {
    // The colour number keeps red in its lowest byte and blue in its third, so the bytes are
    // passed to QColor from low to high.
    const int bgr = kCommentColour;
    r.sheet->format(excel::Range(row, l.my_kom),
                    excel::Format().setFillColor(QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF)));
    r.sheet->setText(row, l.my_kom, s.comment);
  }
  if (hooks.rowMinima) hooks.rowMinima(r, s);
}

// The working copy's workbook. When the copy holds exactly the bytes the open read, the
// workbook read then serves, pointed at the copy; the client's own file is never
// written, since only a separate copy qualifies.
std::unique_ptr<excel::Workbook> workingBook(InvoiceRun& r, bool copied) {
  // Taking the pointer out of the run leaves this function with its own reference, so a use_count
  // of 1 means that nobody else still holds the workbook and it may be moved from.
  const std::shared_ptr<excel::Workbook> kept = std::move(r.openBook);
  if (copied && kept && kept.use_count() == 1) {
    QFile f(r.workFile);
    if (f.open(QIODevice::ReadOnly) && kept->isUnchangedReadOf(f.readAll())) {
      kept->moveToCopy(r.workFile);
      return std::make_unique<excel::Workbook>(std::move(*kept));
    }
  }
  // In every other case the working file is read afresh, for example when the file was already a
  // working copy or its bytes differ.
  return std::make_unique<excel::Workbook>(excel::Workbook::open(r.workFile));
}

}  // namespace

// Returns false when there is no usable column or the working copy cannot be made, with the reason
// sent to the status text. A failed nomenclature query leaves as an exception from collect, before
// the save.
bool runInvoice(InvoiceRun& r) {
  const ClientRoles& ro = r.roles;
  r.col_tnved = ro.col_tnved;
  r.col_netto = ro.col_netto;
  if (r.colNext < 1 || (ro.col_tnved == 0 && !r.options.findCode)) {
    say(r, QStringLiteral("Файл excel:[") + QFileInfo(r.workFile).fileName() +
               QStringLiteral("] Не полные данные. Не возможно обработать"));
    return false;
  }
  // The grid may already be wider than the client's columns, and it is not narrowed here.
  if (r.grid) r.grid->setSize(std::max(r.grid->ColCount(), r.colNext + 1), r.lastDataRow + 6);
  const ClientGridModel::Batch gridBatch(r.grid);  // the views hear of the run's cells in bulk
  // working copy
  bool copied = false;
  // A name containing "_tmp" is taken as an existing working copy and used directly. copied then
  // stays false, so the workbook is read from disk.
  if (!r.frstFile.contains(QStringLiteral("_tmp"))) {
    QString work, error;
    if (!clientbook::makeWorkingCopy(r.frstFile, &work, &error)) {
      say(r, QStringLiteral("Не удалось создать и открыть файл для записи данные!") + error);
      return false;
    }
    r.workFile = work;
    copied = work != r.frstFile;
  } else if (r.workFile.isEmpty()) {
    r.workFile = r.frstFile;
  }
  pump(r);
  r.book = workingBook(r, copied);
  // The pointer refers into r.book, so it is good only as long as that workbook is not replaced.
  r.sheet = &r.book->activeSheet();

  // run values
  r.sum_posh = r.sum_plat = r.sum_posh4 = r.sum_plat4 = r.cost_netto = r.sum_add_comp = r.sum_add_comp2 = 0;
  r.sum_plat_nds = r.sum_add_sale = r.sum_add_bank = r.sum_trans_res = r.my_sbor = 0;
  r.select_its = 0;
  r.my_nds = 18;
  r.text_resp_its.clear();
  r.text_resp_rsk.clear();
  r.text_resp_rb.clear();
  r.text_resp_rf.clear();
  r.text_resp_info.clear();
  if (r.cus_cd.isEmpty()) customsAreas(QString(), QString(), &r.cus_cd, &r.cus_nm);
  r.cus_cnt = int(r.cus_cd.size());

  say(r, QStringLiteral("Загрузка формул расчета"));
  // The settlement records have to be loaded before layoutHeaders runs, because it builds the
  // settlement columns from them.
  if (r.loadSettlements) r.loadSettlements();

  // result columns
  LayoutInput in;
  in.col_next = r.colNext;
  in.my_posh = r.my_posh;
  in.options = r.options;
  in.posts = r.posts;
  in.compadd = r.compadd;
  in.areaCodes = r.cus_cd;
  in.areaNames = r.cus_nm;
  r.layout = layoutHeaders(in);
  // From here on the code column is the result column that the layout has just numbered, no longer
  // one of the client's.
  if (r.options.findCode) r.col_tnved = r.layout.my_tnved;
  // The transport sum is spread by gross weight: 500 over a total of 1000 gives 0.5 per unit, so a
  // row of 20 carries 10. If a condition fails, the share stays 0.
  if (r.options.clientCost && r.options.transport && r.brutoSum != 0 &&
      myfunc::JustDigitsCurr(r.options.tranInput))
    r.sum_trans_res = myfunc::PointReplaceSql(r.options.tranInput) / r.brutoSum;
  r.sum_posh2 = QVector<double>(r.layout.books.size(), 0);
  r.sum_plat2 = QVector<double>(r.layout.books.size(), 0);
  r.my_summ_all_rf2 = r.my_summ_posh_rf2 = QVector<double>(r.layout.rf.size(), 0);
  r.my_summ_all_rb2 = r.my_summ_posh_rb2 = QVector<double>(r.layout.rb.size(), 0);
  if (r.grid) {
    // The grid is widened before the headers are placed, since setGrid drops cells that lie
    // outside it. Row 0 then gets captions such as "3 [C]".
    r.grid->setSize(r.colNext + r.layout.cnt_cols + 1, r.grid->RowCount());
    for (int c = 1; c < r.grid->ColCount(); ++c)
      r.grid->setCell(c, 0, QString::number(c) + QStringLiteral(" [") + myfunc::ColsExcel(c) + u']');
  }
  placeHeaders(r);
  if (r.makeBooks) r.makeBooks(r);
  const InvoiceRunHooks& hooks = invoiceRunHooks();
  if (hooks.afterSetUp) hooks.afterSetUp(r);

  CountryFinder countries(r.settDb);
  prepare(r, countries);
  say(r, QStringLiteral("Обработка данных клиентского файла"));
  collect(r, countries);
  if (hooks.afterLookups) hooks.afterLookups(r);

  // the batch requests' notes, the same in every row's comment
  r.rowNotes = u' ' + r.text_resp_its + r.text_resp_rsk + r.text_resp_rf + r.text_resp_info;
  // 18 applies until a row brings a readable rate of its own.
  double vatRate = 18.0;
  StatusPace pace(16);
  for (int row = 1; row <= r.rowNext; ++row) {
    pump(r);
    if (rowProbe()) rowProbe()(row);
    if (r.progress) r.progress(row, r.rowNext);
    if (pace.due(row, r.rowNext))
      say(r, QStringLiteral("Вывод информации и расчеты:[") + QString::number(percentOf(row, r.rowNext)) +
                 QStringLiteral("%]"));
    outputRow(r, row, vatRate);
    // the row's agreed-price replies are read (a state the chooser sets later concerns
    // only the rows still to come): their memory serves the rows that follow
    if (row < r.text_row_tnved_all.size()) r.text_row_tnved_all[row] = QStringList();
  }
  if (hooks.afterRows) hooks.afterRows(r);
  // The rows' lookup results are done with; a large invoice's would stay through the save.
  for (QStringList* a : {&r.text_row_tnved_info, &r.text_row_tnved, &r.text_row_posh, &r.text_row_name,
                         &r.text_row_risk, &r.text_row_nds})
    *a = QStringList();
  // The per-row lists are released before the finish hook or the save runs, so a finish hook can
  // no longer read them, whereas the afterRows hook still can.
  r.text_row_minrf2 = r.text_row_minrb2 = r.text_row_tnved_all = QVector<QStringList>();
  r.country_id = r.country_alpha2 = QVector<QString>();
  r.country_missing = QVector<bool>();
  if (hooks.finish)
    hooks.finish(r);
  else
    r.book->save();
  return true;
}

}  // namespace tv::invoice
