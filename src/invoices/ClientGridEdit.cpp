#include "invoices/ClientGridEdit.h"

#include <cmath>

#include "common/RuFormat.h"
#include "common/myfunc.h"
#include "invoices/ClientGrid.h"
#include "service/Tags.h"

namespace tv {

ClientGridEditState& clientGridEdit() {
  static ClientGridEditState s;
  return s;
}

namespace gridedit {

namespace {

// Half to even, as the program has always rounded a column count.
int roundHalfEven(double v) {
  const double f = std::floor(v);
  const double diff = v - f;
  if (diff > 0.5) return int(f) + 1;
  if (diff < 0.5) return int(f);
  return (std::fmod(f, 2.0) == 0.0) ? int(f) : int(f) + 1;
}

bool holdsText(const ClientGridModel& grid, int c, int r) { return !grid.cell(c, r).trimmed().isEmpty(); }

}  // namespace

PastePlan planPaste(const QString& text, int gcol, int grow, int colCount, int rowCount) {
  PastePlan plan;
  plan.colCount = colCount;
  plan.rowCount = rowCount;
  const int tabs = int(text.count(u'\t'));
  const int breaks = int(text.count(u'\n'));
  int columns = 1;
  if (breaks >= 1) {
    columns = roundHalfEven(double(tabs + breaks) / breaks);
    if (colCount < gcol + columns) plan.colCount = gcol + columns + 1;
    if (rowCount < grow + breaks) plan.rowCount = grow + breaks + 1;
  }
  if (breaks < 2) {
    plan.cells.push_back({gcol, grow, text.trimmed()});
    return plan;
  }
  qsizetype from = 0;  // the start of the next line: the text is split once, line by line
  for (int k = 0; k < breaks; ++k) {
    const qsizetype lf = text.indexOf(u'\n', from);
    QStringView line = QStringView(text).mid(from, lf + 1 - from);
    from = lf + 1;
    for (int i = 0; i < columns; ++i) {
      QStringView value;
      if (i == columns - 1) {
        value = line;
      } else {
        const qsizetype tab = line.indexOf(u'\t');
        // A line with fewer cells than the block leaves its last cell whole in place.
        value = tab < 0 ? line : line.left(tab + 1);
        line = tab < 0 ? QStringView() : line.mid(tab + 1);
      }
      plan.cells.push_back({gcol + i, grow + k, value.trimmed().toString()});
    }
  }
  plan.lastRowEditAdd = grow + breaks;
  return plan;
}

TextScan scanAfterTyping(const ClientGridModel& grid, int last_col_grid, int last_row_grid, int ind_client) {
  TextScan s;
  s.inl_client = 1;
  s.ind_client = ind_client;
  s.last_col_grid = last_col_grid;
  s.last_row_grid = last_row_grid;
  bool first = true;
  for (int c = 1; c < grid.ColCount(); ++c)
    for (int r = 1; r < grid.RowCount(); ++r) {
      if (!holdsText(grid, c, r)) continue;
      if (first) {
        s.inl_client = r;
        first = false;
      }
      if (c > s.last_col_grid) s.last_col_grid = c;
      if (r > s.last_row_grid) {
        s.last_row_grid = r;
        s.ind_client = r;
        s.indChanged = true;
      }
    }
  return s;
}

TextScan scanAfterPaste(const ClientGridModel& grid, int last_col_grid, int last_row_grid) {
  TextScan s;
  s.inl_client = grid.RowCount() - 1;
  s.last_col_grid = last_col_grid;
  s.last_row_grid = last_row_grid;
  for (int c = 1; c < grid.ColCount(); ++c)
    for (int r = 1; r < grid.RowCount(); ++r) {
      if (!holdsText(grid, c, r)) continue;
      if (r < s.inl_client) s.inl_client = r;
      if (c > s.last_col_grid) s.last_col_grid = c;
      if (r > s.last_row_grid) s.last_row_grid = r;
    }
  return s;
}

QString copyText(const ClientGridModel& grid, int left, int top, int right, int bottom) {
  QStringList rows;
  for (int r = top; r <= bottom; ++r) {
    QStringList cells;
    for (int c = left; c <= right; ++c) cells << grid.cell(c, r);
    rows << cells.join(u'\t');
  }
  return rows.join(u'\n');
}

AutosumResult autosum(const ClientGridModel& grid, int left, int top, int right, int bottom) {
  AutosumResult out;
  if (left < 0 || top < 0 || right < left || bottom < top) return out;
  if (bottom >= grid.RowCount() || right >= grid.ColCount()) return out;
  double sum = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      QString t = grid.cell(c, r);
      t.remove(u' ');
      t = t.trimmed();
      if (t.isEmpty() || !myfunc::JustDigitsCurr(t)) continue;
      t.replace(u'.', u',');
      if (t.endsWith(u',')) t.chop(1);
      if (t.startsWith(u',')) t.prepend(u'0');
      bool ok = false;
      const double v = ru::toDouble(t, &ok);
      if (ok) sum += v;
    }
  if (sum == 0) return out;
  out.done = true;
  out.sum = sum;
  out.plain = ru::floatToStr(sum);
  out.cellText = ru::formatFloat(QStringLiteral("0.000#"), sum);
  if (right - left < bottom - top) {
    if (bottom + 1 < grid.RowCount()) {
      out.c = right;
      out.r = bottom + 1;
    }
  } else if (right + 1 < grid.ColCount()) {
    out.c = right + 1;
    out.r = bottom;
  }
  return out;
}

QColor fromBgr(unsigned bgr) {
  return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}
QColor colourWindow() { return QColor(255, 255, 255); }
QColor colourInfoBk() { return QColor(255, 255, 225); }
QColor colourSilver() { return QColor(192, 192, 192); }
QColor colourMoneyGreen() { return QColor(192, 220, 192); }
QColor colourYellow() { return QColor(255, 255, 0); }

QColor cellColour(const CellColourState& s, int c, int r, const QString& text, bool selected) {
  QColor colour = colourWindow();
  const ClientRoles& roles = s.roles;
  // 2. a saved header text anywhere
  for (int code : kColumnFields) {
    const QString head = roles.headerTextOf(code);
    if (!head.isEmpty() && text.contains(head)) colour = fromBgr(kHeaderTextColour);
  }
  bool roleColumn = false;
  if (c > 0)
    for (int code : kColumnFields)
      if (roles.columnOf(code) == c) roleColumn = true;
  // 3. filled cells of the role columns inside the data rows
  if (!text.isEmpty() && roleColumn && s.inl_client <= r && r <= s.ind_client)
    colour = fromBgr(kDataRoleColour);
  // 4.-8. the header cells
  if (r == 0 || c == 0) colour = colourInfoBk();
  if (r == 0 && c != 0 && roleColumn) colour = fromBgr(kRoleHeaderColour);
  if (s.grow != 0 && c == 0 && r == s.grow) colour = colourSilver();
  if (s.gcol != 0 && r == 0 && c == s.gcol) colour = colourSilver();
  if (r != 0 && c == 0 && (r == s.inl_client || r == s.ind_client)) colour = fromBgr(kRoleHeaderColour);
  // 9. the selection
  if (selected && !(c == 0 && r == 0)) colour = colourMoneyGreen();
  return colour;
}

QString tenDigitCode(const QString& cellText) {
  QString t = cellText;
  t.remove(u' ');
  t = t.trimmed();
  return t.size() == 10 && myfunc::JustDigits(t) ? t : QString();
}

service::Request codeForDescriptionRequest(const QString& globalIdent, const QString& description) {
  service::Request r;
  r.fields << QStringLiteral("FNDCODMAN=") + globalIdent << QStringLiteral("FNDINFO=") + description;
  r.readTimeoutMs = 15000;
  r.decoding = service::ReplyDecoding::Stream;
  return r;
}

QString readCodeForDescription(const service::Result& result) {
  if (result.offline) return QString();
  if (!result.ok) return QStringLiteral("Ошибка обработки:[") + result.error + QStringLiteral("]");
  if (result.body.isEmpty()) return QStringLiteral("Не удалось подобрать код попробуйте изменить описание");
  return myfunc::FindTag2(QStringLiteral("<TNV>"), QStringLiteral("</TNV>"), result.body);
}

bool looksLikeCode(const QString& code) { return myfunc::JustDigitsSpace(code.trimmed()); }

}  // namespace gridedit
}  // namespace tv
