/*
 * Extracts temporary rates and anti-dumping codes from the lines of a legal text. parseTariffNotes
 * makes one pass in which each line goes through two independent readers: one collects note boxes
 * up to the end of their table, the other cuts rate, period and comment out of a footnote by the
 * positions of fixed phrases. Flags and buffers declared before the loop carry unfinished items
 * from line to line. Codes are taken from the collected notes by codeRuns only after the last
 * line, and the log records the steps.
 */
#include "builder/TariffNotes.h"

#include <QElapsedTimer>

#include "builder/BuilderRun.h"
#include "builder/Reading.h"
#include "common/myfunc.h"
#include "service/Tags.h"

namespace tv::build {

QStringList codeRuns(const QString& text, int longer) {
  QStringList out;
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    if (text[i] < u'0' || text[i] > u'9') {
      ++i;
      continue;
    }
    QString run;
    // Blanks are passed over, so a code printed in groups comes out whole: "8708 70 500 0" gives
    // "8708705000".
    while (i < n && ((text[i] >= u'0' && text[i] <= u'9') || text[i] == u' ')) {
      if (text[i] != u' ') run += text[i];
      ++i;
    }
    if (run.size() > longer && myfunc::JustDigits(run)) out << run;
  }
  return out;
}

NotesResult parseTariffNotes(const QStringList& lines, int year, RunState* run, bool* stopped) {
  NotesResult out;
  QStringList& log = out.log;
  if (stopped) *stopped = false;
  bool boxOpen = false, cont = false;
  QString box, commentBuf, lastKey;
  TempRate slot;  // the next free slot: overwritten until an entry is accepted
  TimeLeft left(true);
  QElapsedTimer timer;
  // -1 for an empty list, hence the clamp when the bar is set up.
  const qint64 maximum = lines.size() - 1;
  if (run) run->progressMax(qMax<qint64>(0, maximum));
  for (qsizetype index = 0; index < lines.size(); ++index) {
    // Returns what has been gathered up to this line; `codes` is still empty then, because it is
    // filled after the loop.
    if (run && run->stopping()) {
      if (stopped) *stopped = true;
      return out;
    }
    timer.start();
    const QString& line = lines[index];

    // A. anti-dumping note boxes
    if (!boxOpen && line.contains(QStringLiteral("КонсультантПлюс:"))) {
      boxOpen = true;
      // The entry is added when the box opens and gets its text only if the box proves to be about
      // anti-dumping. Other boxes leave it empty, so entry n belongs to the n-th box.
      out.notes << QString();
    }
    if (boxOpen) {
      box += QStringLiteral(" ") + line;
      if (box.contains(QStringLiteral("</table>"))) {
        QString text = replaceAll(stripped(box), QStringLiteral("КонсультантПлюс: примечание."), QString());
        const qsizetype at = pos(QStringLiteral("года по"), text);
        // The phrase has 7 characters, so the 16 that follow it are searched for the end date,
        // which is appended in brackets.
        if (at > 0)
          text += QStringLiteral(" [") + myfunc::FindDateOfText(copy(text, at + 7, 16)) + QStringLiteral("]");
        if (text.contains(QStringLiteral("антидемпинговая")) ||
            text.contains(QStringLiteral("антидемпинговых")))
          out.notes.last() = text;
        box.clear();
        boxOpen = false;
      }
    }

    // B. temporary-rate footnotes
    const QString mark = myfunc::FindTag2(QStringLiteral("</a>&lt;"), QStringLiteral("С&gt;"), line);
    if (!mark.isEmpty() || cont) {
      QString body = myfunc::FindTag2(QStringLiteral("С&gt;"), QStringLiteral("включительно."), line);
      if (trimText(body).isEmpty())
        body = myfunc::FindTag2(QStringLiteral("С&gt;"), QStringLiteral("</div>"), line);
      // The mark "1" gives the key "<1С>". A line entered without a mark gets "<С>", which the
      // acceptance test below turns away.
      const QString key = QStringLiteral("<") + mark + QStringLiteral("С>");
      lastKey = key;
      commentBuf += body;
      const qsizetype pSize = pos(QStringLiteral("в размере "), body);
      const qsizetype pCost = pos(QStringLiteral("от таможенной стоимости"), body);
      const qsizetype pApp = pos(QStringLiteral("применяется с"), body);
      const qsizetype pTo = pos(QStringLiteral("по "), body);
      // The offset 9 lands on the blank that ends the 10-character phrase, and trimming removes
      // it. In "в размере 5% от таможенной стоимости" pSize is 1 and pCost is 14, so 4 characters
      // from position 10 are taken, giving "5%". If the closing phrase is absent, pCost is 0, the
      // count is negative and copy() gives "".
      QString rate = trimText(copy(body, pSize + 9, pCost - pSize - 9));
      QString start = trimText(copy(body, pApp + 13, pTo - pApp - 13));
      QString end = trimText(copy(body, pTo + 3, 10));
      // A full date written as dd.mm.yyyy has ten characters; anything shorter is looked for once
      // more by another phrase.
      if (start.size() < 10) {
        const qsizetype q = pos(QStringLiteral("C "), body);
        start = trimText(copy(body, q + 4, pTo - q - 4));
      }
      // With no start found, the date of the decision named in the text is used, and the period
      // ends with the given year: 2024 gives "31.12.2024".
      if (start.isEmpty()) {
        const qsizetype pFrom = pos(QStringLiteral("комиссии от"), body);
        const qsizetype pNo = pos(QStringLiteral("г. N 73"), body);
        start = myfunc::FindDateOfText(trimText(copy(body, pFrom + 11, pNo - pFrom - 11)));
        end = QStringLiteral("31.12.") + QString::number(year);
      }
      log << QStringLiteral("--------------------------------------------")
          << QStringLiteral("add_stroka[") + body + QStringLiteral("]")
          << QStringLiteral("slv_beg[") + start + QStringLiteral("]")
          << QStringLiteral("slv_date[") + end + QStringLiteral("]");
      // Here the start is given as the entry into force of a decision, so the date has to be cut
      // out of the wording around it.
      if (start.contains(QStringLiteral("даты вступления в силу"))) {
        start = stripped(start);
        start.replace(QStringLiteral("  "), QStringLiteral(" "));
        start = replaceAll(
            start, QStringLiteral("даты вступления в силу Решения Совета Евразийской экономической комиссии"),
            QString());
        // The search for "г. n" below relies on this lowering, since the text has a capital N
        // there.
        start = start.toLower();
        log << QStringLiteral("после очистки slv_beg[") + start + QStringLiteral("]");
        qsizetype k = pos(QStringLiteral("г. n"), start);
        if (k == 0) k = pos(QStringLiteral("по"), start);
        if (k == 0) k = start.size();
        qsizetype s = pCost;
        if (start.contains(QStringLiteral("от"))) {
          // The date lies between "от" and "г. n". In "от dd.mm.yyyy г. n 5" s is 3 and k is 15,
          // so 12 characters are copied and trimmed to the date.
          s = pos(QStringLiteral("от"), start) + 2;
          log << QStringLiteral("kn2 от[") + QString::number(s) + QStringLiteral("] количество символов[") +
                     QString::number(k - s) + QStringLiteral("]");
        }
        const QString datePart = trimText(copy(start, s, k - s));
        log << QStringLiteral("slv_beg 2[") + datePart + QStringLiteral("]");
        start = myfunc::FindDateOfText(datePart);
        end = trimText(copy(body, pTo + 3, 20)).remove(QStringLiteral(" включительно"));
      }
      const QString comment = stripped(commentBuf);
      for (const char* cut : {"(ноль)", "<sup>", "</sup>"})
        rate.remove(QString::fromUtf8(cut), Qt::CaseInsensitive);
      slot = {key, rate, trimText(start), trimText(end), comment};
      log << QStringLiteral("Временная ставка инфо:[") + key + QStringLiteral("] ставка:[") + rate +
                 QStringLiteral("] дата начала:[") + slot.start + QStringLiteral("] дата:[") + slot.end +
                 QStringLiteral("] инфо [") + comment + QStringLiteral("]");
      // Both a rate and a mark are needed; otherwise the slot is simply overwritten by the next
      // footnote.
      if (!trimText(rate).isEmpty() && trimText(key) != QStringLiteral("<С>")) out.rates << slot;
    }

    // C. continuation flag
    cont = !line.contains(QStringLiteral("включительно.")) &&
           !(line.contains(QStringLiteral("</div>")) && !line.contains(QStringLiteral("</a>&lt;"))) &&
           trimText(lastKey) != QStringLiteral("<С>");
    // The comment of the next footnote must not start with the text of this one.
    if (!cont) commentBuf.clear();

    if (run) {
      run->progressPos(index);
      // The smallest estimate is kept, so one slow line does not push the displayed time up.
      const QString eta = left.next(timer.nsecsElapsed(), maximum, index);
      if (!eta.isEmpty()) run->status(eta);
    }
  }

  // D and E. the accepted rates, then the anti-dumping codes
  log << QStringLiteral("==================== Начало вывода ВРЕМЕННЫХ ПОШЛИН ==========================");
  for (const TempRate& r : out.rates)
    log << QStringLiteral("Временная ставка инфо:[") + r.key + QStringLiteral("] ставка:[") + r.rate +
               QStringLiteral("] дата начала:[") + r.start + QStringLiteral("] дата:[") + r.end +
               QStringLiteral("] Комментарий [") + r.comment + QStringLiteral("]");
  log << QStringLiteral("==================== Закончили вывод ВРЕМЕННЫХ ПОШЛИН ==========================")
      << QStringLiteral("==================== Начало анализа АНТИДЕМПИНГОВЫХ  ==========================");
  for (int i = 0; i < out.notes.size(); ++i) {
    const QString note = trimText(out.notes[i]);
    // Runs of up to 5 digits, such as years, are passed over; 6 digits or more count as a code.
    for (const QString& code : codeRuns(note, 5)) {
      log << QStringLiteral("№ [") + QString::number(i + 1) + QStringLiteral("] id[") +
                 QString::number(out.codes.size()) + QStringLiteral("] code_tnvd:[") +
                 myfunc::FormatTnv(code) + QStringLiteral("] Коментарий:[") + note + QStringLiteral("]");
      // Stores the bare digits, as the formatted code is for the log only. `i` indexes the full
      // note list with its empty entry 0, so notes must not be removed or reordered afterwards.
      out.codes.push_back({code, i});
    }
  }
  log << QStringLiteral("==================== Закончили анализа АНТИДЕМПИНГОВЫХ ==========================");
  return out;
}

}  // namespace tv::build
