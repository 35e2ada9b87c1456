/*
 * Parses a plain-text tariff drawn with broken bars and adds its rows to codstnved.
 * parseTextTariff gathers a row over several lines and stores it only when the next one begins or
 * the file ends; comments, footnotes and temporary rates are collected in the same pass.
 * writeTextTariff first completes the rows in memory from those lists, then inserts them and
 * applies the rates in one transaction. It deletes nothing, so the rows come on top of those
 * already in the table.
 */
#include "builder/TextTariff.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "builder/BuilderRun.h"
#include "builder/Reading.h"
#include "builder/TariffNotes.h"
#include "common/myfunc.h"

namespace tv::build {

namespace {

const QString kBar = QStringLiteral("\u00a6");
const QString kClosing = QStringLiteral(
    "(примечание введено решением Совета Евразийской экономической комиссии от 28.04.2015 N 22)");
const QString kTempSentence = QStringLiteral(" Ставка имеет временной характер.");

QString joined(const QString& text, const QString& part) {
  return text.isEmpty() ? part : text + QStringLiteral(" ") + part;
}

// Threes first, then pairs: four blanks become two and then one.
QString singleBlanks(QString text) {
  text.replace(QStringLiteral("   "), QStringLiteral(" "));
  text.replace(QStringLiteral("  "), QStringLiteral(" "));
  return text;
}

// Texts are stored as texts, an empty one as "" (not NULL).
QVariant textValue(const QString& text) { return QVariant(text.isNull() ? QStringLiteral("") : text); }

// True for an empty text as well, so a row without a code passes the test in finish.
bool digitsAndBlanks(const QString& text) {
  for (QChar c : text)
    if (c != u' ' && (c < u'0' || c > u'9')) return false;
  return true;
}

}  // namespace

// out must point to an empty parse: it is filled without being cleared, and the group switch
// depends on how many rows it holds. False means either a group the lookup could not give, with
// the message in *error, or a requested stop, which leaves *error alone; out then holds a partial
// result.
bool parseTextTariff(const QStringList& lines, const GroupLookup& lookup, TextTariffParse* out,
                     QString* error, RunState* run) {
  TextTariffParse& p = *out;
  bool commentOpen = false, footnotesOn = true, footnoteOpen = false;
  QString comment;
  // groupId belongs to the row being gathered, pendingId to the last heading. A heading comes
  // while the row above it is still open, so the new id has to wait until that row is stored.
  QString groupId, pendingId;
  bool groupPending = false;
  QString gCode, gName, gUnit, gRate;
  TimeLeft left(true);
  QElapsedTimer timer;
  const qint64 maximum = lines.size() - 1;
  if (run) run->progressMax(qMax<qint64>(0, maximum));

  // Stores the row being gathered (the digits test only for a row that a new code ends).
  auto finish = [&](bool digitsTest, bool dashRow) {
    gName = singleBlanks(gName);
    gUnit = singleBlanks(gUnit);
    gRate = singleBlanks(gRate);
    // Drops rows whose code cell holds words, such as a column header.
    if (digitsTest && !digitsAndBlanks(gCode)) return;
    if (trimText(gName).isEmpty()) return;
    // With fewer than two rows stored, a dash row that ends the open one takes over the waiting id
    // first, so the row stored here already gets the new group.
    if (dashRow && groupPending && p.rows.size() < 2) {
      groupId = pendingId;
      groupPending = false;
    }
    p.rows.push_back({gCode, trimText(gName), trimText(gUnit), trimText(gRate), groupId, QString()});
    // Here the row just stored still belongs to the group above the heading, so the id changes
    // after it.
    if (!dashRow && groupPending && p.rows.size() > 2) {
      groupId = pendingId;
      groupPending = false;
    }
  };
  auto restart = [&](const QString& code) {
    gCode = code;
    gName.clear();
    gUnit.clear();
    gRate.clear();
  };

  for (qsizetype index = 0; index < lines.size(); ++index) {
    if (run && run->stopping()) return false;
    timer.start();
    const QString& line = lines[index];

    // 1. comments of the reference system
    if (commentOpen && line.contains(QStringLiteral("--------------"))) {
      // The marker line is tested further down, so it is not part of the comment; the dashed line
      // that closes it is left out too. A comment still open at the end of the file is not stored.
      commentOpen = false;
      p.comments << comment;
    } else if (commentOpen) {
      comment = joined(comment, line);
      comment.replace(QStringLiteral("  "), QStringLiteral(" "));
    }
    if (line.contains(QStringLiteral("КонсультантПлюс: примечание."))) {
      commentOpen = true;
      comment.clear();
    }

    // 2. group heading
    if (line.startsWith(QStringLiteral("ГРУППА"))) {
      // No value ends the parse; an empty id lets it go on, with pendingId still holding the
      // earlier group.
      const std::optional<QString> id = lookup(line);
      if (!id) {
        if (error) *error = QStringLiteral("Не удалось найти группу ") + line;
        return false;
      }
      if (!id->isEmpty()) pendingId = *id;
      groupPending = true;
    }

    // 3. table line
    if (line.count(kBar) == 5) {
      const QStringList cells = line.split(kBar);
      // Five bars give six pieces; 0 and 5 lie outside the frame, 1 to 4 are code, name, unit and
      // rate.
      QString code = cells.value(1);
      code.remove(u' ');
      const QString name = trimText(cells.value(2));
      // An empty or repeated code continues the open row. "0101" with "Лошади" and then a blank
      // code with "живые" make one row; a following blank code with "- прочие" starts a new row
      // that has no code.
      if (!code.isEmpty() && code != gCode) {
        finish(true, false);
        restart(code);
      }
      if (code.isEmpty() && (name.startsWith(u'-') || name.mid(1, 1) == QStringLiteral("-"))) {
        finish(false, true);
        restart(QString());
      }
      gName += QStringLiteral(" ") + cells.value(2);
      gUnit += QStringLiteral(" ") + cells.value(3);
      gRate += QStringLiteral(" ") + cells.value(4);
    }

    // 4. numbered footnotes, up to the closing sentence
    if (footnotesOn) {
      if (line.contains(kClosing)) {
        footnotesOn = false;
        footnoteOpen = false;
      } else {
        const qsizetype close = line.indexOf(u'>');
        // close > 1 asks for at least one character between the brackets. <1> starts a footnote;
        // <1С> does not, as it fails the digits test.
        if (line.startsWith(u'<') && close > 1 && myfunc::JustDigits(line.mid(1, close - 1))) {
          if (!p.footnotes.isEmpty()) p.footnotes.last().second.remove(p.footnotes.last().first);
          p.footnotes.push_back({line.left(close + 1), QString()});
          footnoteOpen = true;
        }
        if (footnoteOpen) {
          QString part = line;
          part.remove(p.footnotes.last().first);
          p.footnotes.last().second = joined(p.footnotes.last().second, part);
        }
      }
    }

    // 5. temporary rate
    if (line.contains(QStringLiteral("С> Ставка"))) {
      TextTempRate t;
      t.marker = trimText(copy(line, 1, pos(QStringLiteral(" Ставка"), line) - 1));
      const qsizetype pSize = pos(QStringLiteral("в размере "), line);
      const qsizetype pApp = pos(QStringLiteral(" применяется"), line);
      t.rate = trimText(copy(line, pSize + 10, pApp - pSize - 10));
      // "0 (ноль) % от таможенной стоимости" is reduced to its 0; other units stay in the rate.
      for (const char* cut : {"(ноль) % от таможенной стоимости", "% от таможенной стоимости", "(ноль)"})
        t.rate.remove(QString::fromUtf8(cut));
      // The first date ends at "по ", or before the decision's number ("г. N 12") when the
      // line names one; the last date follows the first "по " after that number.
      qsizetype endAt = pos(QStringLiteral("по "), line);
      qsizetype lastAt = endAt;
      bool lastDate = true;
      if (line.contains(QStringLiteral("г. N"))) {
        endAt = pos(QStringLiteral("г. N"), line);
        // endAt counts from 1 and indexOf from 0, hence the -1 here and the +1 below. Without a
        // "по " after the number the last date stays empty.
        const qsizetype after = line.indexOf(QStringLiteral("по "), endAt - 1);
        lastDate = after >= 0;
        lastAt = after + 1;
      }
      t.first = trimText(copy(line, pApp + 14, endAt - pApp - 14));
      t.last = lastDate ? trimText(copy(line, lastAt + 3, 10)) : QString();
      p.rates << t;
    }

    if (run) {
      run->progressPos(index);
      const QString eta = left.next(timer.nsecsElapsed(), maximum, index);
      if (!eta.isEmpty()) run->status(eta);
    }
  }
  // the row still being gathered at the end of the file is the tariff's last code
  finish(true, false);
  return true;
}

// The rows are completed before the transaction opens and stay changed after a rollback, so a
// second call with the same parse would append marks and footnotes twice.
bool writeTextTariff(QSqlDatabase db, TextTariffParse& parse, const QString& now, RunState& run) {
  // 1. code references in the comments
  run.log(QStringLiteral("==================== Начало анализа =========================="));
  QVector<QPair<QString, QString>> refs;  // code, comment
  for (int i = 0; i < parse.comments.size(); ++i) {
    for (const QString& code : codeRuns(parse.comments[i], 9)) {
      refs.push_back({code, parse.comments[i]});
      run.log(QStringLiteral("№ [") + QString::number(i + 1) + QStringLiteral("] code_tnvd:[") +
              myfunc::FormatTnv(code) + QStringLiteral("] Коментарий:[") + parse.comments[i] +
              QStringLiteral("]"));
    }
  }
  // 2. rates, references and footnotes onto the rows
  for (TextRow& r : parse.rows) {
    for (const TextTempRate& t : parse.rates)
      if (!t.marker.isEmpty() && r.rate.contains(t.marker)) r.comment += kTempSentence;
    // The order of the three loops matters: a reference replaces the comment, including what the
    // rates added, and the footnotes are appended to the result. Each matching reference adds its
    // own mark, but only the last one's comment stays.
    for (const auto& ref : refs)
      if (r.code.contains(ref.first)) {
        r.rate += QStringLiteral(" *");
        r.comment = ref.second;
      }
    for (const auto& f : parse.footnotes)
      if (r.name.contains(f.first)) r.comment += QStringLiteral(" ") + f.second;
  }
  if (!db.transaction()) {
    run.fail(QStringLiteral("Не удалось начать запись в базу: ") + db.lastError().text());
    return false;
  }
  // Takes the message before the rollback and returns false, so a caller can return its result
  // directly.
  auto failed = [&](const QSqlQuery& q) {
    const QString error = q.lastError().text();
    db.rollback();
    run.fail(QStringLiteral("Ошибка записи в базу, изменения отменены: ") + error);
    return false;
  };
  // 3. the rows
  run.log(
      QStringLiteral("==================== Начало вывода информацию по кодам =========================="));
  QSqlQuery ins(db);
  ins.prepare(
      QStringLiteral("INSERT INTO codstnved (codtnved, infotnved, edizm, dateup, stavka, notes, IdGroup) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?)"));
  run.progressMax(parse.rows.size());
  for (int i = 0; i < parse.rows.size(); ++i) {
    if (run.stopping()) {
      db.rollback();
      return false;
    }
    run.progressPos(i);
    const TextRow& r = parse.rows[i];
    run.log(QStringLiteral("Код тнвэд:[") + myfunc::FormatTnv(r.code) + QStringLiteral("] Info:[") + r.name +
            QStringLiteral("] Ед.изм:[") + r.unit + QStringLiteral("] Пошлина:[") + r.rate +
            QStringLiteral("] Id группы:[") + r.groupId + QStringLiteral("] Коментарий[") + r.comment +
            QStringLiteral("]"));
    ins.addBindValue(textValue(r.code));
    ins.addBindValue(textValue(r.name));
    ins.addBindValue(textValue(r.unit));
    ins.addBindValue(now);
    ins.addBindValue(textValue(r.rate));
    ins.addBindValue(textValue(r.comment));
    // NULL for a row stored before a group id was known.
    ins.addBindValue(r.groupId.isEmpty() ? QVariant() : QVariant(r.groupId.toLongLong()));
    if (!ins.exec()) return failed(ins);
  }
  // 4. the temporary rates
  run.log(QStringLiteral(
      "==================== Начало вывода ссылок на временные ставки по кодам =========================="));
  for (const TextTempRate& t : parse.rates)
    run.log(QStringLiteral("ссылка:[") + t.marker + QStringLiteral("] ставка:[") + t.rate +
            QStringLiteral("] дата начала:[") + t.first + QStringLiteral("] дата:[") + t.last +
            QStringLiteral("]"));
  // 5. the footnotes the rows cite
  run.log(QStringLiteral(
      "==================== Начало анализа ссылки на доп информацию =========================="));
  for (const TextRow& r : parse.rows)
    for (const auto& f : parse.footnotes)
      if (r.name.contains(f.first))
        run.log(QStringLiteral("Найдена ссылка:[") + f.first + QStringLiteral("] Код ТНВЭД [") +
                myfunc::FormatTnv(r.code) + QStringLiteral("] информация [") + r.name +
                QStringLiteral("] доп.информация:[") + f.second + QStringLiteral("]"));
  // 6. the temporary rates applied
  run.log(
      QStringLiteral("=================== Анализ  ссылок на временные пошлины ========================="));
  // The stop is not polled between the end of the insert loop and the commit.
  QSqlQuery up(db);
  up.prepare(QStringLiteral(
      "UPDATE codstnved SET date_begin = ?, date_end = ?, stavka_work = ? WHERE codtnved = ?"));
  for (const TextRow& r : parse.rows)
    for (const TextTempRate& t : parse.rates) {
      if (t.marker.isEmpty() || !r.rate.contains(t.marker)) continue;
      run.log(QStringLiteral("Найдена ссылка:[") + t.marker + QStringLiteral("] Код ТНВЭД [") +
              myfunc::FormatTnv(r.code) + QStringLiteral("] старая пошлина [") + r.rate +
              QStringLiteral("] новая:[") + t.rate + QStringLiteral("] дата от:[") + t.first +
              QStringLiteral("] до:[") + t.last + QStringLiteral("]"));
      up.addBindValue(t.first);
      up.addBindValue(t.last);
      up.addBindValue(t.rate);
      up.addBindValue(r.code);
      if (!up.exec()) return failed(up);
    }
  if (!db.commit()) {
    const QString error = db.lastError().text();
    db.rollback();
    run.fail(QStringLiteral("Ошибка записи в базу, изменения отменены: ") + error);
    return false;
  }
  run.log(QStringLiteral("=================== Анализ  завершен ========================="));
  run.log(QStringLiteral("Количество записей:[") + QString::number(parse.rows.size()) + QStringLiteral("]"));
  return true;
}

}  // namespace tv::build
