/*
 * Turns a reply workbook into an editable grid and sends its rows one by one to the service.
 * Loading copies the sheet into a grid with an added border row and column, and works out the span
 * of rows that hold ten-digit codes. Sending reads cells through the column roles of the run,
 * writes cleaned codes and names back to it, and builds one record per row. Hooks report progress,
 * log lines and changed cells, and can stop the run between rows.
 */
#include "requests/ReplyByHand.h"

#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

#include "common/myfunc.h"
#include "requests/ReplyUpload.h"
#include "service/KeptConnection.h"

namespace tv::replyhand {

namespace {

QString withoutBlanks(QString s) {
  s.remove(u' ');
  return s;
}

// Exactly ten ASCII digits; digits of other scripts fail the range test. Callers remove the blanks
// first.
bool isCode(const QString& probe) {
  if (probe.size() != 10) return false;
  for (QChar ch : probe)
    if (ch < u'0' || ch > u'9') return false;
  return true;
}

}  // namespace

// Row 0 and column 0 are the border, so sheet cell (r, c) lies at r * colCount + c: with 3 sheet
// columns colCount is 4 and cell (2, 3) is element 11. The perRow hook runs after each sheet row,
// including empty ones.
LoadedReply replyCells(const clientbook::RawSheet& sheet, const std::function<void(int)>& perRow) {
  LoadedReply out;
  out.rows = sheet.rows;
  out.cols = sheet.cols;
  out.sheetName = sheet.sheetName;
  clientbook::GridCells& g = out.grid;
  g.colCount = sheet.cols + 1;
  g.rowCount = sheet.rows + 1;
  g.cells.resize(qsizetype(g.colCount) * g.rowCount);
  // -1 means no code seen yet; 0 cannot serve, because a code in row 1 sets inl to 0.
  int inl = -1, ind = 0;
  for (int r = 1; r <= sheet.rows; ++r) {
    for (int c = 1; c <= sheet.cols; ++c) {
      // Error cells, like blank ones, stay empty in the grid.
      if (sheet.isError(r, c)) continue;
      const QString& text = sheet.at(r, c);
      if (withoutBlanks(text).isEmpty()) continue;
      QString& cell = g.cells[qsizetype(r) * g.colCount + c];
      cell = text.trimmed();
      const QString probe = withoutBlanks(cell);
      if (!isCode(probe)) continue;
      if (inl < 0) inl = r - 1;
      ind = r;
      // Only codes lose their inner blanks: "1234 56 7890" becomes "1234567890", while other text
      // is merely trimmed at its ends.
      cell = probe;
    }
    if (perRow) perRow(r);
  }
  // inl is the row before the first code and ind the row of the last: codes in rows 5 to 9 give 4
  // and 9. Without codes the span is 1 to the sheet's last row, and a lone code in row 1 gives the
  // same.
  out.inl = inl < 1 ? 1 : inl;
  out.ind = ind < 2 ? sheet.rows : ind;
  for (int r = 1; r <= sheet.rows; ++r) g.cells[qsizetype(r) * g.colCount] = QString::number(r);
  for (int c = 1; c <= sheet.cols; ++c)
    g.cells[c] = QString::number(c) + QStringLiteral(" [") + myfunc::ColsExcel(c) + u']';
  return out;
}

LoadedReply loadReply(const QString& path, const std::function<void(int)>& perRow) {
  return replyCells(clientbook::readClientSheet(path), perRow);
}

QString progressText(int r, int n) {
  // An empty document shows 0 instead of dividing by zero. Row 1 of 2 gives "50.00", then "50,0";
  // 1 of 3 gives "33,33".
  const double p = n > 0 ? r * 100.0 / n : 0.0;
  QString t = QString::number(p, 'f', 2);
  if (t.endsWith(u'0')) t.chop(1);  // "0.0#": one decimal at least, two at most
  t.replace(u'.', u',');
  return QStringLiteral("Обработка документа [") + t + QStringLiteral("%] записей [") + QString::number(r) +
         QStringLiteral("] из [") + QString::number(n) + u']';
}

QString cleanManualName(QString name) {
  name = reply::cleanName(name);
  // Done after cleanName, so the result holds no colon whatever that call leaves.
  name.replace(u':', u' ');
  return name;
}

ManualOutcome uploadRows(ManualRun& run, const QSqlDatabase& db, const ManualHooks& h, int timeoutMs) {
  ManualOutcome out;
  const auto log = [&h](const QString& line) {
    if (h.log) h.log(line);
  };
  if (run.postId.isEmpty()) {
    out.noPost = true;
    return out;
  }
  const QString separator(123, u'-');
  // Indexed by field code; 0 means the field has no column, hence the test before each cell read.
  const int* col = run.roles.col;
  // The one-entry caches of the country and currency look-ups.
  QString lastCountry, lastCountryId, lastCurrency, lastCurrencyId;
  // The flags are needed because an empty first cell equals the empty initial string and would
  // otherwise pass as already looked up.
  bool haveCountry = false, haveCurrency = false;
  const int n = run.rowCount;
  try {
    const service::KeptConnection keep;  // the rows' records go over one connection
    // Row 0 is the border and row 1 is left out; a rowCount of 11 visits rows 2 to 10.
    for (int r = 2; r <= n - 1; ++r) {
      if (h.stop && h.stop()) break;
      if (h.progress) h.progress(r, n - 1);
      log(separator);
      QString code = col[1] > 0 ? run.cell(col[1], r) : QString();
      bool send = false;
      if (!code.isEmpty()) {
        // A cell without digits becomes empty here, is written back so, and the row is then
        // skipped below.
        code = reply::digitsOnly(code);
        run.setCell(col[1], r, code);
        if (h.write) h.write(col[1], r, code);
        send = true;
      }
      const QString itsCell = col[9] > 0 ? run.cell(col[9], r) : QString();
      // An empty cell in column 9 skips the row only when that role is assigned.
      if (code.isEmpty() || (col[9] > 0 && itsCell.isEmpty())) {
        log(separator);
        continue;
      }
      if (col[9] > 0 && itsCell.contains(QStringLiteral("неверный"))) {
        log(QStringLiteral("Не верный итс: ") + code + QStringLiteral(" its_cl:") + itsCell);
        // The row is held back from sending but still runs through the cleaning and logging below.
        send = false;
      }
      // The name is cleaned in the run before the record reads it, so the grid and the sent record
      // agree.
      if (col[2] > 0) {
        const QString cleaned = cleanManualName(run.cell(col[2], r));
        run.setCell(col[2], r, cleaned);
        if (h.write) h.write(col[2], r, cleaned);
      }
      // The parameter is a field code and hides the row's own code inside the lambda.
      const auto cellOf = [&](int code) { return col[code] > 0 ? run.cell(col[code], r) : QString(); };
      reply::ReplyRecord rec;
      rec.code = code;
      rec.name = cellOf(2);
      rec.brand = cellOf(3);
      rec.info = cellOf(4);
      rec.unit = cellOf(7);
      rec.season = cellOf(8);
      rec.its = itsCell;
      rec.maker = cellOf(12);
      rec.ident = run.ident;
      rec.postId = run.postId;
      // This overwrites the run's date, so after the loop it holds the date of the last row that
      // got this far.
      if (run.dateCol > 0) run.postDate = run.cell(run.dateCol, r);
      rec.date = run.postDate;
      const QString countryCell = cellOf(5), currencyCell = cellOf(6);
      // Neighbouring rows often repeat a country, so a look-up is made only when the cell differs
      // from the previous one.
      if (!haveCountry || countryCell != lastCountry) {
        lastCountry = countryCell;
        lastCountryId = reply::resolveCountry(db, countryCell);
        haveCountry = true;
      }
      if (!haveCurrency || currencyCell != lastCurrency) {
        lastCurrency = currencyCell;
        lastCurrencyId = reply::resolveCurrency(db, currencyCell);
        haveCurrency = true;
      }
      rec.country = lastCountryId;
      rec.currency = lastCurrencyId;
      // A non-empty result that is not numeric counts as unresolved and blocks sending; an empty
      // country passes.
      if (!rec.country.isEmpty() && !myfunc::JustDigitsCurr(rec.country)) {
        log(QStringLiteral("Не опредилилась страна: ") + rec.country + QStringLiteral(" cou_cl:") +
            countryCell);
        send = false;
      }
      log(QStringLiteral("id_post:") + run.postId);
      log(run.dateCol > 0 ? QStringLiteral("date из файла") : QStringLiteral("idpost_date:") + run.postDate);
      log(QStringLiteral("post_name:") + run.postName);
      log(QStringLiteral("shablon_post_name:") + run.shablonName);
      log(QStringLiteral("idshabpost_global:") + run.shablonId);
      log(QStringLiteral("fileexcel_global:") + run.templateFile);
      log(QStringLiteral("file_excel_otvet:") + run.path);
      log(QStringLiteral("tnv_ins:") + rec.code + QStringLiteral(" nam_ins:") + rec.name +
          QStringLiteral(" bre_ins:") + rec.brand + QStringLiteral(" inf_ins:") + rec.info +
          QStringLiteral(" cou_ins:") + rec.country + QStringLiteral(" val_ins:") + rec.currency +
          QStringLiteral(" izm_ins:") + rec.unit + QStringLiteral(" its_ins:") + rec.its +
          QStringLiteral(" fact_ins:") + rec.maker);
      if (run.dateCol <= 0) log(QStringLiteral("date:") + run.postDate);
      log(send ? QStringLiteral("true_read_file: true") : QStringLiteral("true_read_file: false"));
      // Without an online hook the service is taken as reachable. Offline rows are logged but not
      // counted as sent.
      if (send && (!h.online || h.online())) {
        QString error;
        QString replyText = reply::sendRecord(rec, timeoutMs, &error);
        // Counts attempts, so it includes those that end in an error.
        ++out.sent;
        if (!error.isEmpty()) {
          // After a transport error the text is dropped, so a partial reply is not judged as an
          // answer.
          replyText.clear();
          log(QStringLiteral("Ошибка отправки данных на сервер:") + error);
        }
        if (reply::acceptedReply(replyText)) {
          ++out.accepted;
          // One accepted row is enough to mark the attachment processed. A failed update throws
          // and ends the whole run.
          if (!run.mailAttachId.isEmpty()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("UPDATE MailPostAttach SET ExecuteFile = 1 WHERE Id = ?"));
            q.addBindValue(run.mailAttachId.toLongLong());
            if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
          }
        } else {
          replyText = QStringLiteral(" инфо:") + replyText;
        }
        out.lastReply = replyText;
        log(QStringLiteral(" инфо:") + replyText);
      }
      log(separator);
    }
  } catch (const std::exception& e) {
    // The exception stops here; the counts and last reply gathered before it are returned with its
    // text.
    out.error = QString::fromStdString(e.what());
  }
  return out;
}

}  // namespace tv::replyhand
