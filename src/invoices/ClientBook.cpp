#include "invoices/ClientBook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/Cp1251.h"
#include "common/RuFormat.h"
#include "common/SafeFile.h"
#include "common/myfunc.h"
#include "excel/Workbook.h"

namespace tv::clientbook {

namespace {

// Whether the text holds nothing but blanks (" "), without making a copy of it.
bool onlyBlanks(const QString& s) {
  for (const QChar ch : s)
    if (ch != u' ') return false;
  return true;
}

// Whether a trimmed text, its blanks left out, is ten digits "0"-"9": a code.
bool tenDigitsBetweenBlanks(const QString& trimmed) {
  int digits = 0;
  for (const QChar ch : trimmed) {
    if (ch == u' ') continue;
    if (ch < u'0' || ch > u'9' || ++digits > 10) return false;
  }
  return digits == 10;
}

// The most cells a sheet may have to be read into the grid, as the workbook layer reads
// blocks.
constexpr qint64 kMaxGridCells = 20'000'000;

// Excel names the sheet of a text file after the file (at most 31 characters).
QString textSheetName(const QString& path) { return QFileInfo(path).completeBaseName().left(31); }

// A weight's value to four decimals, in ten-thousandths; the text is a number with a
// decimal comma, possibly without digits before or after it.
qint64 tenThousandths(const QString& number) {
  QString t = myfunc::ClearDigitalsCurr(number);
  if (t.startsWith(u',')) t.prepend(u'0');
  if (t.endsWith(u',')) t.chop(1);
  bool ok = false;
  const double v = tv::ru::toDouble(t, &ok);
  return ok ? qRound64(v * 10000.0) : 0;
}

}  // namespace

RawSheet readTabText(const QByteArray& bytes, const QString& sheetName) {
  QString text;
  if (bytes.startsWith("\xEF\xBB\xBF"))
    text = QString::fromUtf8(bytes.mid(3));
  else
    text = tv::cp1251::decode(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = text.split(u'\n');
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();

  RawSheet out;
  out.sheetName = sheetName;
  QVector<QStringList> rows;
  rows.reserve(lines.size());
  int cols = 1;
  for (const QString& line : lines) {
    QStringList fields = line.split(u'\t');
    cols = qMax(cols, int(fields.size()));
    rows.append(std::move(fields));
  }
  out.rows = qMax(1, int(rows.size()));
  out.cols = cols;
  out.text.resize(qsizetype(out.rows) * out.cols);
  out.error.fill(false, out.text.size());
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < rows[r].size(); ++c) out.text[qsizetype(r) * cols + c] = rows[r][c];
  return out;
}

RawSheet readClientSheet(const QString& path, std::shared_ptr<tv::excel::Workbook>* keep) {
  if (QFileInfo(path).suffix().compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
      throw tv::excel::Error(QStringLiteral("Не удалось открыть файл: ") + path);
    return readTabText(f.readAll(), textSheetName(path));
  }
  tv::excel::Workbook book = tv::excel::Workbook::open(path);
  RawSheet out;
  out.sheetName = book.sheet(1).name();
  const tv::excel::Block block = book.activeSheet().usedBlock();
  out.rows = block.rows();
  out.cols = block.cols();
  out.text.resize(qsizetype(out.rows) * out.cols);
  out.error.fill(false, out.text.size());
  for (int r = 1; r <= out.rows; ++r)
    for (int c = 1; c <= out.cols; ++c) {
      const tv::excel::Value& v = block.at(r, c);
      const qsizetype i = qsizetype(r - 1) * out.cols + (c - 1);
      if (v.isError())
        out.error[i] = true;
      else
        out.text[i] = v.text();
    }
  if (keep) *keep = std::make_shared<tv::excel::Workbook>(std::move(book));
  return out;
}

GridCells gridCells(const RawSheet& sheet, const std::function<void(int row)>& perRow) {
  GridCells g;
  g.colCount = sheet.cols + 1;
  g.rowCount = sheet.rows + 1;
  g.cells.resize(qsizetype(g.colCount) * g.rowCount);
  for (int r = 1; r <= sheet.rows; ++r) {
    for (int c = 1; c <= sheet.cols; ++c) {
      if (sheet.isError(r, c)) continue;
      const QString& text = sheet.at(r, c);
      if (onlyBlanks(text)) continue;
      QString& cell = g.cells[qsizetype(r) * g.colCount + c];
      cell = text.trimmed();
      if (tenDigitsBetweenBlanks(cell)) {
        if (g.data.inl == 0) g.data.inl = r;
        g.data.ind = r;
        if (myfunc::JustDigitsSpace(cell)) cell = myfunc::ClearDigitals(cell);
      }
    }
    if (perRow) perRow(r);
  }
  if (g.data.inl < 1) g.data.inl = 1;
  if (g.data.ind < 1) g.data.ind = sheet.rows;
  return g;
}

namespace {

// What a cell's text becomes in the grid, made once per distinct text or number.
struct GridText {
  QString source;  // held, so that no other text takes its storage during the read
  std::uint32_t slot = 0;
  bool filled = false;  // the grid shows it (it is no error and not only blanks)
  bool code = false;    // ten digits, blanks disregarded: a data row
};

// A text or a number of the sheet: a text by its string's storage (the workbook holds
// each distinct text once, so cells of equal texts share it), a number by its kind and
// bits.
struct SourceKey {
  quint64 a = 0, b = 0;
  bool operator==(const SourceKey& o) const { return a == o.a && b == o.b; }
};
size_t qHash(const SourceKey& k, size_t seed) { return qHashMulti(seed, k.a, k.b); }

SourceKey keyOf(const tv::excel::Value& v) {
  using T = tv::excel::Value::Type;
  SourceKey k;
  if (v.type() == T::Text) {
    k.a = quint64(quintptr(v.string().constData()));
    k.b = quint64(v.string().size());
  } else {
    const double d = v.toDouble();
    std::memcpy(&k.a, &d, sizeof d);
    k.b = (quint64(v.type()) << 1 | (v.isCurrency() ? 1 : 0)) << 56;
  }
  return k;
}

}  // namespace

SheetGrid readClientGrid(const QString& path, std::shared_ptr<tv::excel::Workbook>* keep,
                         const std::function<void(int rows)>& sized, const std::function<void(int row)>& perRow) {
  SheetGrid out;
  if (QFileInfo(path).suffix().compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0) {
    const RawSheet raw = readClientSheet(path);
    out.sheetName = raw.sheetName;
    out.rows = raw.rows;
    out.cols = raw.cols;
    if (sized) sized(raw.rows);
    GridCells g = gridCells(raw, perRow);
    out.colCount = g.colCount;
    out.rowCount = g.rowCount;
    out.data = g.data;
    out.cells = GridTexts(g.cells.size());
    for (qsizetype i = 0; i < g.cells.size(); ++i) out.cells.set(i, g.cells[i]);
    return out;
  }
  tv::excel::Workbook book = tv::excel::Workbook::open(path);
  out.sheetName = book.sheet(1).name();
  const tv::excel::Worksheet& sheet = book.activeSheet();
  const tv::excel::CellRef last = sheet.lastCell();
  out.rows = last.row;
  out.cols = last.col;
  // as a read of the whole block would refuse it
  if (qint64(out.rows) * out.cols > kMaxGridCells)
    throw tv::excel::Error(QStringLiteral("Лист %1 слишком велик для чтения: %2 строк на %3 столбцов")
                               .arg(sheet.name())
                               .arg(out.rows)
                               .arg(out.cols));
  if (sized) sized(out.rows);
  out.colCount = out.cols + 1;
  out.rowCount = out.rows + 1;
  out.cells = GridTexts(qsizetype(out.colCount) * out.rowCount);
  QHash<SourceKey, GridText> made;
  // An invoice shows about two distinct texts or numbers a row: room for them at once
  // spares the table its growing (and the old table beside the new one meanwhile).
  made.reserve(qsizetype(std::min<qint64>(qint64(out.rows) * 2 + 64, qint64(out.rows) * out.cols)));
  int rowPassed = 0;
  sheet.forEachValue([&](int r, int c, const tv::excel::Value& v) {
    if (perRow)
      while (rowPassed < r - 1) perRow(++rowPassed);
    if (v.isError()) return;
    const qsizetype i = qsizetype(r) * out.colCount + c;
    const SourceKey key = keyOf(v);
    auto it = made.constFind(key);
    if (it == made.cend()) {
      GridText t;
      const QString text = v.text();
      if (v.isText()) t.source = v.string();
      if (!onlyBlanks(text)) {
        t.filled = true;
        QString cell = text.trimmed();
        t.code = tenDigitsBetweenBlanks(cell);
        if (t.code && cell.contains(u' ')) cell = myfunc::ClearDigitals(cell);
        out.cells.set(i, cell, &t.slot);
      }
      it = made.insert(key, t);
    } else if (it->filled) {
      out.cells.setSlot(i, it->slot);
    }
    if (it->code) {
      if (out.data.inl == 0) out.data.inl = r;
      out.data.ind = r;
    }
  });
  if (perRow)
    while (rowPassed < out.rows) perRow(++rowPassed);
  if (out.data.inl < 1) out.data.inl = 1;
  if (out.data.ind < 1) out.data.ind = out.rows;
  if (keep) *keep = std::make_shared<tv::excel::Workbook>(std::move(book));
  return out;
}

DataRows fillGrid(const RawSheet& sheet, ClientGridModel& grid) {
  GridCells g = gridCells(sheet);
  grid.assign(g.colCount, g.rowCount, std::move(g.cells));
  return g.data;
}

QString workingCopyPath(const QString& chosen) {
  const QFileInfo fi(chosen);
  const QString name = fi.fileName();
  if (name.contains(QStringLiteral("_tmp"))) return QString();
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString copyName =
      dot < 0 ? name + QStringLiteral("_tmp") : name.left(dot) + QStringLiteral("_tmp") + name.mid(dot);
  const qsizetype slash = chosen.lastIndexOf(u'/');
  return slash < 0 ? copyName : chosen.left(slash + 1) + copyName;
}

bool makeWorkingCopy(const QString& chosen, QString* workFile, QString* error) {
  const QString target = workingCopyPath(chosen);
  if (target.isEmpty()) {
    *workFile = chosen;
    return true;
  }
  workFile->clear();
  const QString fail = QStringLiteral("Не удалось создать рабочую копию файла: ") + target;
  // Copied beside the target under a name of its own, synced, then renamed over the
  // target, so that an older copy is replaced whole or not at all; what killed copies
  // left there goes first.
  safefile::removeStaleTemps(QFileInfo(target).absolutePath());
  if (!safefile::copyAtomic(chosen, target, safefile::kSharedFile)) {
    if (error) *error = fail;
    return false;
  }
  *workFile = target;
  return true;
}

QString plainHeader(int col) {
  return QString::number(col) + QStringLiteral(" [") + myfunc::ColsExcel(col) + QStringLiteral("]");
}

QString roleHeader(int col, const QString& caption) {
  return QString::number(col) + QStringLiteral("[") + myfunc::ColsExcel(col) + QStringLiteral("] ") + caption;
}

void writePlainHeaders(ClientGridModel& grid) {
  const ClientGridModel::Batch batch(&grid);
  for (int r = 0; r < grid.RowCount(); ++r) grid.setCell(0, r, QString::number(r));
  for (int c = 1; c < grid.ColCount(); ++c) grid.setCell(c, 0, plainHeader(c));
}

void writeClientHeaders(ClientGridModel& grid, const ClientRoles& roles) {
  const ClientGridModel::Batch batch(&grid);
  for (int code : kHeaderOrder) {
    const int col = roles.columnOf(code);
    if (col > 0) grid.setCell(col, 0, roleHeader(col, roleCaption(code)));
  }
  for (int r = 0; r < grid.RowCount(); ++r) grid.setCell(0, r, QString::number(r));
  for (int c = 1; c < grid.ColCount(); ++c) {
    bool hasRole = false;
    for (int code : kColumnFields) hasRole = hasRole || roles.columnOf(code) == c;
    if (!hasRole) grid.setCell(c, 0, plainHeader(c));
  }
}

WeightSums sumWeights(ClientGridModel& grid, const ClientRoles& roles) {
  const ClientGridModel::Batch batch(&grid);
  qint64 netto = 0, bruto = 0;
  for (int r = 1; r < grid.RowCount(); ++r) {
    const QString& code = grid.at(roles.col_tnved, r);
    if (code.isEmpty() || myfunc::ClearDigitals(code).size() != 10) continue;
    for (auto [col, sum] : {std::pair<int, qint64*>{roles.col_netto, &netto}, {roles.col_brutto, &bruto}}) {
      if (col <= 0) continue;
      QString weight = grid.cell(col, r);
      if (weight.isEmpty()) continue;
      weight.remove(u' ');
      if (!myfunc::JustDigitsCurr(weight)) continue;
      weight.replace(u'.', u',');
      grid.setCell(col, r, weight);
      *sum += tenThousandths(weight);
    }
  }
  return {double(netto) / 10000.0, double(bruto) / 10000.0};
}

bool processGate(const ClientRoles& roles, int fileCountryIndex, bool pickCode) {
  return (roles.col_tnved != 0 || pickCode) && (roles.col_cou != 0 || fileCountryIndex > 0);
}

QString formatSum(double v) { return tv::ru::formatFloat(QStringLiteral("0.000#"), v); }

QString plainDecimal(double v) { return tv::ru::floatToStr(v); }

}  // namespace tv::clientbook
