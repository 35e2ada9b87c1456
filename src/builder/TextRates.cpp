/*
 * Reads a plain-text tariff into code lines with duties and temporary-rate footnotes, then copies
 * the footnotes' rates and periods onto stored codes. parseTextRates works by column positions and
 * a few fixed phrases, carrying the last duty and the index of the open code from line to line.
 * writeTextRates logs both lists, pairs each code with the footnotes its duty contains and updates
 * codstnved in one transaction, so a stop or an error leaves the table as it was.
 */
#include "builder/TextRates.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include "builder/BuilderRun.h"
#include "builder/Reading.h"
#include "common/myfunc.h"

namespace tv::build {

namespace {

QString compactOf(const QString& line) {
  QString c = line;
  c.remove(u' ');
  return c;
}

}  // namespace

TextRatesParse parseTextRates(const QStringList& lines, RunState* run, bool* stopped) {
  TextRatesParse out;
  if (stopped) *stopped = false;
  QString duty = QStringLiteral("null");
  int target = 0;
  TimeLeft left(false);
  QElapsedTimer timer;
  const qint64 maximum = lines.size() - 1;
  if (run) run->progressMax(qMax<qint64>(0, maximum));
  for (qsizetype index = 0; index < lines.size(); ++index) {
    if (run && run->stopping()) {
      if (stopped) *stopped = true;
      return out;
    }
    timer.start();
    const QString& line = lines[index];
    const QString compact = compactOf(line);
    // 1. a duty running over to the next line
    if (line.size() > 52 && line[50] == u' ' && !duty.isEmpty() && !out.codes.isEmpty() && target != 0 &&
        !myfunc::JustDigits(copy(compact, 2, 6)) && !compact.contains(QStringLiteral("-----------")))
      out.codes[target].duty += QStringLiteral(" ") + trimText(copyFrom(line, 51));
    // 2. a blank line ends the continuations
    if (compact.isEmpty()) target = 0;
    // 3. a code line
    if (myfunc::JustDigits(copy(compact, 2, 9)) && line.size() >= 4 && line[3] != u' ') {
      bool found = false;
      // Looks for pairs of blanks: the first pair only ends the name, and each later one, overlaps
      // included, moves the start of the duty, so the last pair wins. A line without a second pair
      // keeps the duty of the code line before it, or the word null at the start.
      for (qsizetype p = 10; p + 1 < line.size(); ++p) {
        if (line[p - 1] != u' ' || line[p] != u' ') continue;
        if (!found)
          found = true;
        else
          duty = copyFrom(line, p + 1);
      }
      // Ten characters either way: "+0101210000" and "0101210000" both give "0101210000".
      const QString code = compact.startsWith(u'+') ? copy(compact, 2, 10) : copy(compact, 1, 10);
      out.codes.push_back({code, trimText(duty)});
      target = int(out.codes.size()) - 1;
    }
    // 4. a temporary-rate footnote
    if (line.contains(QStringLiteral("С> Ставка"))) {
      // Positions count from 1. For "<1С> Ставка" pRate is 5, so the key is the first four
      // characters. The 10 is the length of "в размере ", the 14 steps over " применяется с", and
      // the end date is the ten characters after "по ".
      const qsizetype pRate = pos(QStringLiteral(" Ставка"), line);
      const qsizetype pSize = pos(QStringLiteral("в размере "), line);
      const qsizetype pApp = pos(QStringLiteral(" применяется"), line);
      const qsizetype pTo = pos(QStringLiteral("по "), line);
      out.footnotes.push_back(
          {trimText(copy(line, 1, pRate - 1)), trimText(copy(line, pSize + 10, pApp - pSize - 10)),
           trimText(copy(line, pApp + 14, pTo - pApp - 14)), trimText(copy(line, pTo + 3, 10))});
    }
    if (run) {
      run->progressPos(index);
      const QString eta = left.next(timer.nsecsElapsed(), maximum, index);
      if (!eta.isEmpty()) run->status(eta);
    }
  }
  return out;
}

bool writeTextRates(QSqlDatabase db, const TextRatesParse& parse, RunState& run) {
  for (const TextCode& c : parse.codes)
    run.log(QStringLiteral("Код ТНВЭД [") + c.code + QStringLiteral("] пошлина [") + c.duty +
            QStringLiteral("]"));
  for (const TextFootnote& f : parse.footnotes)
    run.log(QStringLiteral("ссылка:[") + f.key + QStringLiteral("] ставка:[") + f.rate +
            QStringLiteral("] дата начала:[") + f.start + QStringLiteral("] дата:[") + f.end +
            QStringLiteral("]"));
  run.log(QStringLiteral("==================== Начало анализа =========================="));
  if (!db.transaction()) {
    run.fail(QStringLiteral("Не удалось начать запись в базу: ") + db.lastError().text());
    return false;
  }
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "UPDATE codstnved SET date_begin = ?, date_end = ?, stavka_work = ?, notes = ? WHERE codtnved = ?"));
  for (const TextCode& c : parse.codes) {
    for (const TextFootnote& f : parse.footnotes) {
      // An empty key would be contained in each duty.
      if (f.key.isEmpty() || !c.duty.contains(f.key)) continue;
      if (run.stopping()) {
        db.rollback();
        return false;
      }
      run.log(QStringLiteral("Найдена ссылка:Код ТНВЭД [") + c.code + QStringLiteral("] старая пошлина [") +
              c.duty + QStringLiteral("] новая:[") + f.rate + QStringLiteral("] дата от:[") + f.start +
              QStringLiteral("] до:[") + f.end + QStringLiteral("]"));
      q.addBindValue(f.start);
      q.addBindValue(f.end);
      q.addBindValue(f.rate);
      // Replaces the stored notes, where writeTariff adds to them.
      q.addBindValue(QStringLiteral("Ставка имеет временной характер. "));
      // A code that is not stored updates no row, which is not an error.
      q.addBindValue(c.code);
      if (!q.exec()) {
        const QString error = q.lastError().text();
        db.rollback();
        run.fail(QStringLiteral("Ошибка записи в базу, изменения отменены: ") + error);
        return false;
      }
    }
  }
  if (!db.commit()) {
    // Read before rollback(), which may change the connection's last error.
    const QString error = db.lastError().text();
    db.rollback();
    run.fail(QStringLiteral("Ошибка записи в базу, изменения отменены: ") + error);
    return false;
  }
  run.log(QStringLiteral("=================== Анализ  завершен ========================="));
  return true;
}

}  // namespace tv::build
