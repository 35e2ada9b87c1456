/*
 * Turns the lines of the tariff's HTML export into steps and rows, then replays them into an
 * SQLite database inside one transaction. parseTariff touches no database: it walks the lines once
 * and records what it meets as steps, which point to rows by index. writeTariff replays the steps
 * in order, which is how a row gets its group id, lets crossMatch extend duties and comments, and
 * only then replaces the stored code rows. A requested stop, or a failure that must end the write,
 * travels as a thrown Stop to one catch that rolls back.
 */
#include "builder/TariffRebuild.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "builder/BuilderRun.h"
#include "builder/Reading.h"
#include "common/myfunc.h"
#include "service/Tags.h"

namespace tv::build {

namespace {

const QString kTempSentence = QStringLiteral(" Ставка имеет временной характер.");

QString between(const char* open, const char* close, const QString& text) {
  return myfunc::FindTag2(QString::fromUtf8(open), QString::fromUtf8(close), text);
}

// Footnote keys are kept with real brackets, as in <1>, while the export writes &lt;1&gt;. Names
// and duties go through here so that the contains() tests in crossMatch can find the keys.
QString unescapeAngles(QString text) {
  text.replace(QStringLiteral("&lt;"), QStringLiteral("<"), Qt::CaseInsensitive);
  text.replace(QStringLiteral("&gt;"), QStringLiteral(">"), Qt::CaseInsensitive);
  return text;
}

}  // namespace

bool TariffParse::hasCodes() const {
  for (const TariffRow& r : rows)
    if (!trimText(r.code).isEmpty()) return true;
  return false;
}

// A state machine: the blocks B1 to B8 run in this order on each line, so one line can close one
// part and open another. A group heading first ends the section text in B2 and then opens the
// group in B3, which puts SectionText before GroupHeading in the steps. A stop returns what was
// gathered so far, so the caller has to look at *stopped before using the result.
TariffParse parseTariff(const QStringList& lines, RunState* run, bool* stopped) {
  TariffParse out;
  if (stopped) *stopped = false;
  auto log = [&out](const QString& text) { out.steps.push_back({TariffStep::Log, text, {}, -1}); };
  bool sectionOpen = false, sectionKnown = false;
  bool groupSeen = false, groupTextOpen = false, tableSeen = false, shortPending = false;
  QString sectionText, groupText, shortText;
  TimeLeft left(true);
  QElapsedTimer timer;
  const qint64 maximum = lines.size() - 1;
  if (run) run->progressMax(qMax<qint64>(0, maximum));
  for (qsizetype index = 0; index < lines.size(); ++index) {
    if (run && run->stopping()) {
      if (stopped) *stopped = true;
      return out;
    }
    timer.start();
    // A copy, because B6 rewrites the line and B7 and B8 then test the rewritten form.
    QString line = lines[index];
    const QString heading = between("</a>", "</div>", line);

    // B1. section heading
    if (line.contains(QStringLiteral("a>РАЗДЕЛ "))) {
      sectionOpen = true;
      // a heading without a name finds no section and adds none
      sectionKnown = !heading.isEmpty();
      out.steps.push_back({TariffStep::SectionHeading, heading, {}, -1});
      sectionText.clear();
    }
    // B2. section text, up to the first group heading
    if (sectionOpen && sectionKnown) {
      if (!line.contains(QStringLiteral("a>ГРУППА"))) {
        sectionText += line + QStringLiteral("\n\r");
      } else {
        sectionOpen = false;
        out.steps.push_back({TariffStep::SectionText, stripped(sectionText), line, -1});
      }
    }
    // B3. group heading
    if (line.contains(QStringLiteral("a>ГРУППА"))) {
      groupTextOpen = true;
      // A table in the section's text or in the group before must not count, or the words of the
      // column header in running text could end the group text too early.
      tableSeen = false;
      shortPending = true;
      shortText.clear();
      groupSeen = true;
      out.steps.push_back({TariffStep::GroupHeading, heading, {}, -1});
    }
    // B4.
    if (line.contains(QStringLiteral("<table"))) tableSeen = true;
    // B5. the header row of the group's table ends the group text
    if (groupSeen && groupTextOpen && tableSeen && line.contains(QStringLiteral("Код ТН ВЭД"))) {
      groupTextOpen = false;
      tableSeen = false;
      // The angle brackets are restored last, so that stripped() still sees them escaped and a
      // mark such as <1> does not reach it looking like a tag.
      QString text = stripped(groupText);
      text = replaceAll(text, QStringLiteral("&quot;"), QStringLiteral("\""));
      text = replaceAll(text, QStringLiteral("  "), QStringLiteral(" "));
      text = unescapeAngles(text);
      log(QStringLiteral("Найдено описание:[") + text + QStringLiteral("]"));
      if (!trimText(text).isEmpty()) {
        const QStringList parts = trimText(text).split(QRegularExpression(QStringLiteral("[\r\n]")));
        QString rebuilt;
        int n = 0;
        for (const QString& part : parts) {
          if (trimText(part).isEmpty()) continue;
          const QString lower = part.toLower();
          if (shortPending && (lower.contains(QStringLiteral("примечание")) ||
                               lower.contains(QStringLiteral("примечания")))) {
            log(QStringLiteral("ИНФО ГРУППЫ ПОПАВШИЕ ЧИСТАЯ СТРОКА:[") + part + QStringLiteral("]"));
            log(QStringLiteral("ИНФО ГРУППЫ ПОПАВШЕЕ info_group:[") + rebuilt + QStringLiteral("]"));
            // rebuilt does not hold the current part yet, so the short name is what stood before
            // the first note heading. The parts "Живые животные", "Примечание:" and "1. ..." give
            // "Живые животные", while the group text keeps all three. If the note heading comes
            // first, this is empty and the fallback after the loop takes the whole text.
            shortText = rebuilt;
            shortPending = false;
          }
          log(QStringLiteral("ИНФО О группе:[") + QString::number(n++) + QStringLiteral("]") + part +
              QStringLiteral("]"));
          rebuilt += part + QStringLiteral("\n");
        }
        out.steps.push_back({TariffStep::GroupText, rebuilt, {}, -1});
        if (trimText(shortText).isEmpty()) shortText = trimText(rebuilt);
        // The step keeps an index and not a pointer, since the vector may move its elements as it
        // grows. Rows must not be removed or reordered between parsing and writing.
        const int row = out.rows.size();
        out.rows.push_back({QString(), trimText(shortText), QString(), QString(), QString(), QString()});
        out.steps.push_back({TariffStep::GroupRow, trimText(shortText), {}, row});
        shortText.clear();
      }
      groupText.clear();
    }
    // B6. a line of the group text
    if (groupSeen && groupTextOpen && !trimText(line).isEmpty()) {
      // The bar keeps neighbouring cells apart once the tags are gone. It also takes every </td>
      // out of the line, so a table inside the group text produces no rows in B7.
      line.replace(QStringLiteral("</td>"), QStringLiteral("|"));
      line = stripped(line);
      if (!trimText(line).isEmpty()) groupText += QStringLiteral(" \r") + line;
    }
    // B7. a row of the group's table
    if (groupSeen && line.startsWith(QStringLiteral("<td"))) {
      const int cells = myfunc::CntSlovo(QStringLiteral("</td>"), line);
      // Shorter rows lack the leading cells, so the roles move left. With five cells the code is
      // cell 2, the name 3, the unit 4 and the duty 5; with four they are cells 1 to 4; with three
      // the shift is 2, the code would be cell 0, and the row gets a name, unit and duty but no
      // code.
      const int shift = cells == 4 ? 1 : cells == 3 ? 2 : 0;
      if (cells >= 3 && cells <= 5 && !line.contains(QStringLiteral("Код ТН ВЭД"))) {
        const int row = out.rows.size();
        TariffRow r;
        QString rest = line;
        for (int q = 1; q <= cells; ++q) {
          const qsizetype end = rest.indexOf(QStringLiteral("</td>"));
          // The 5 is the length of </td>. Each cell keeps its closing tag, because the duty is
          // read up to it.
          const QString cell = end < 0 ? rest : rest.left(end + 5);
          rest = end < 0 ? QString() : rest.mid(end + 5);
          const QString raw = between("\">", "</div>", cell);
          const QString text = trimText(stripped(raw));
          log(QStringLiteral("Найдена строка таблицы:[") + QString::number(q) + QStringLiteral("][") +
              stripped(raw) + QStringLiteral("]"));
          if (q == 2 - shift) {
            r.code = text;
            // Blanks inside the code go too: "0101 21 000 0" becomes "0101210000", the ten
            // characters that crossMatch asks for.
            r.code.remove(u' ');
          } else if (q == 3 - shift) {
            r.name = text;
            if (!between("&lt;", "&gt;", cell).isEmpty()) r.name = unescapeAngles(r.name);
          } else if (q == 4 - shift) {
            r.unit = text;
          } else if (q == 5 - shift) {
            QString c = replaceAll(cell, QStringLiteral(" г. N 127"), QString());
            c = replaceAll(
                c,
                QStringLiteral(
                    " даты вступления в силу Решения Совета Евразийской экономической комиссии от"),
                QString());
            // Read up to </td> and not to </div> as in the other cells, so a duty spread over
            // several blocks is taken whole. Marks such as <1С> get real brackets for the rate
            // keys to match.
            r.duty = unescapeAngles(trimText(stripped(between("\">", "</td>", c))));
            if (!between("&lt;", "С&gt;", c).isEmpty()) {
              r.comment += kTempSentence;
              log(QStringLiteral("Ставка временной пошлины[") + r.duty + QStringLiteral("]"));
            } else {
              log(QStringLiteral("Ставка пошлины[") + r.duty + QStringLiteral("]"));
            }
          }
        }
        out.rows.push_back(r);
        out.steps.push_back({TariffStep::Row, {}, {}, row});
      }
    }
    // B8. a footnote
    if (line.startsWith(QStringLiteral("<div"))) {
      const QString n = between("&lt;", "&gt;", line);
      // Only numeric marks become footnotes: &lt;1&gt; gives the key <1>, with real brackets as in
      // the unescaped names. A mark such as 1С fails this test; temporary rates come in through
      // NotesResult.
      if (myfunc::JustDigits(n)) {
        const QString key = QStringLiteral("<") + n + QStringLiteral(">");
        const QString text = trimText(stripped(between("&gt;", "</div>", line)));
        out.footnotes.push_back({key, text});
        log(QStringLiteral("Ссылка на доп инфокод:[") + key + QStringLiteral("] инфо:[") + text +
            QStringLiteral("]"));
      }
    }
    if (run) {
      run->progressPos(index);
      const QString eta = left.next(timer.nsecsElapsed(), maximum, index);
      if (!eta.isEmpty()) run->status(eta);
    }
  }
  return out;
}

// Changes the rows in place, so it must run once per parse and before the rows are inserted; a
// second run would append the same sentences and marks again. Rates are matched by their key in
// the duty, footnotes by their key in the name.
QStringList crossMatch(QVector<TariffRow>& rows, const NotesResult& notes,
                       const QVector<QPair<QString, QString>>& footnotes) {
  QStringList log;
  log << QStringLiteral(
      "==================== Начало анализа временных ставок и антидемпинг ==========================");
  for (TariffRow& r : rows) {
    for (int i = 0; i < notes.rates.size(); ++i) {
      const TempRate& t = notes.rates[i];
      // contains() is true for an empty string, so a rate without a key would otherwise apply to
      // each row.
      if (t.key.isEmpty() || !r.duty.contains(t.key)) continue;
      r.comment += kTempSentence;
      log << QStringLiteral("i2:[") + QString::number(i) + QStringLiteral("][") + r.code +
                 QStringLiteral("] ссылка[") + t.key + QStringLiteral("] пошлина[") + r.duty +
                 QStringLiteral("] new_posh[") + t.rate + QStringLiteral("] ");
    }
    if (r.code.size() == 10) {
      for (int i = 0; i < notes.codes.size(); ++i) {
        const AntiDumpingCode& a = notes.codes[i];
        // A substring test, so an entry shorter than ten digits marks each full code that contains
        // it, at whatever position. Two matching entries add two marks and two notes.
        if (!r.code.contains(a.code)) continue;
        const QString note = notes.notes.value(a.note);
        r.duty += QStringLiteral(" *");
        r.comment += QStringLiteral(" ") + note;
        log << QStringLiteral("i2:[") + QString::number(i) + QStringLiteral("][") + r.code +
                   QStringLiteral("][") + note + QStringLiteral("]");
      }
    }
    // The key includes its brackets, which keeps <1> from matching a name that cites <11>.
    for (const auto& f : footnotes)
      if (r.name.contains(f.first)) r.comment += QStringLiteral(" ") + f.second;
  }
  return log;
}

namespace {

// The writer's failure that stops the rebuild: thrown inside, caught by writeTariff.
struct Stop {
  // Empty for a requested stop, the database's message for a failure; the catch in writeTariff
  // calls run.fail() only for the second.
  QString text;
};

QString lastId(QSqlDatabase db, const QString& table) {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT Id FROM ") + table + QStringLiteral(" ORDER BY Id DESC LIMIT 1")))
    throw Stop{q.lastError().text()};
  return q.next() ? q.value(0).toString() : QString();
}

// The Id of the last row whose name matches the heading (case folded), or "".
QString lookup(QSqlDatabase db, const QString& table, const QString& column, const QString& heading) {
  QSqlQuery q(db);
  // Table and column names cannot be bound, so they are joined in as text; the callers pass
  // literals. lowerfold is not an SQLite built-in: the connection must have it registered, or the
  // query fails and the rebuild stops.
  q.prepare(QStringLiteral("SELECT Id FROM ") + table + QStringLiteral(" WHERE lowerfold(") + column +
            QStringLiteral(") = lowerfold(?) ORDER BY Id"));
  q.addBindValue(heading);
  if (!q.exec()) throw Stop{q.lastError().text()};
  QString id;
  while (q.next()) id = q.value(0).toString();
  return id;
}

// An empty id becomes NULL. As a link it means no section or group; in WHERE Id = ? it matches no
// row, so a text update without a known section or group changes nothing.
QVariant idValue(const QString& id) { return id.isEmpty() ? QVariant() : QVariant(id.toLongLong()); }

// Texts are stored as texts, an empty one as "" (not NULL).
QVariant textValue(const QString& text) { return QVariant(text.isNull() ? QStringLiteral("") : text); }

}  // namespace

// The stages depend on each other: steps give the rows their groups, crossMatch completes duty and
// comment, the table is emptied and filled, and the temporary rates update the rows just inserted.
// parse stays changed after a rollback, so a retry needs a fresh one.
bool writeTariff(QSqlDatabase db, TariffParse& parse, const NotesResult& notes, const QDateTime& now,
                 RunState& run) {
  const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!db.transaction()) {
    run.fail(QStringLiteral("Не удалось начать запись в базу: ") + db.lastError().text());
    return false;
  }
  try {
    QString sectionId, groupId;
    for (const TariffStep& s : parse.steps) {
      if (run.stopping()) throw Stop{};
      switch (s.kind) {
        case TariffStep::Log:
          run.log(s.text);
          break;
        case TariffStep::SectionHeading: {
          sectionId = lookup(db, QStringLiteral("tnvedrazdel"), QStringLiteral("namerazdel"), s.text);
          run.log(QStringLiteral("Найден Раздел:[") + s.text + QStringLiteral("]"));
          if (sectionId.isEmpty() && !s.text.isEmpty()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO tnvedrazdel (dateup, namerazdel) VALUES (?, ?)"));
            q.addBindValue(stamp);
            q.addBindValue(s.text);
            if (!q.exec())
              run.log(QStringLiteral("Ошибка записи в базу раздел:[") + q.lastError().text() +
                      QStringLiteral("]"));
            run.log(QStringLiteral("Создан новый Раздел:[") + s.text + QStringLiteral("]"));
            sectionId = lastId(db, QStringLiteral("tnvedrazdel"));
          }
          break;
        }
        case TariffStep::SectionText: {
          run.log(QStringLiteral("Найдено описание Раздела:[") + s.line + QStringLiteral("]"));
          QSqlQuery q(db);
          q.prepare(QStringLiteral("UPDATE tnvedrazdel SET dateup = ?, inforazdel = ? WHERE Id = ?"));
          q.addBindValue(stamp);
          q.addBindValue(s.text);
          q.addBindValue(idValue(sectionId));
          if (!q.exec())
            run.log(QStringLiteral("Ошибка записи в базу раздел:[") + q.lastError().text() +
                    QStringLiteral("]"));
          run.status(QStringLiteral("Обновлен раздел:") + sectionId);
          run.log(QStringLiteral("Обновлен раздел:[") + sectionId + QStringLiteral("]"));
          break;
        }
        case TariffStep::GroupHeading: {
          // Matched by name alone, whatever section the stored group belongs to; the GroupText
          // step then sets its IdRazdel to the section being replayed.
          groupId = lookup(db, QStringLiteral("tnvedgroups"), QStringLiteral("namegroups"), s.text);
          run.log(QStringLiteral("Найдена группа:[") + s.text + QStringLiteral("] ID группы:[") + groupId +
                  QStringLiteral("]"));
          if (groupId.isEmpty() && !s.text.isEmpty()) {
            QSqlQuery q(db);
            q.prepare(
                QStringLiteral("INSERT INTO tnvedgroups (dateup, namegroups, IdRazdel) VALUES (?, ?, ?)"));
            q.addBindValue(stamp);
            q.addBindValue(s.text);
            q.addBindValue(idValue(sectionId));
            if (!q.exec())
              run.log(QStringLiteral("Ошибка записи в базу Группы:[") + q.lastError().text() +
                      QStringLiteral("]"));
            run.log(QStringLiteral("Создана новая Группа:[") + s.text + QStringLiteral("]"));
            groupId = lastId(db, QStringLiteral("tnvedgroups"));
          }
          break;
        }
        case TariffStep::GroupText: {
          QSqlQuery q(db);
          q.prepare(
              QStringLiteral("UPDATE tnvedgroups SET dateup = ?, IdRazdel = ?, textgroups = ? WHERE Id = ?"));
          q.addBindValue(stamp);
          q.addBindValue(idValue(sectionId));
          q.addBindValue(s.text);
          q.addBindValue(idValue(groupId));
          if (!q.exec())
            run.log(QStringLiteral("Ошибка записи в базу:[") + q.lastError().text() + QStringLiteral("]"));
          break;
        }
        case TariffStep::GroupRow:
          run.log(QStringLiteral("Добавлен в тнвэд группа:[") + groupId + QStringLiteral("][") + s.text +
                  QStringLiteral("]"));
          parse.rows[s.row].groupId = groupId;
          break;
        case TariffStep::Row:
          parse.rows[s.row].groupId = groupId;
          break;
      }
    }

    // C. temporary rates, anti-dumping marks and footnotes onto the rows
    run.log(crossMatch(parse.rows, notes, parse.footnotes));

    // D. every code row replaced, Ids from 1 again
    run.log(
        QStringLiteral("==================== Начало вывода информацию по кодам =========================="));
    run.log(QStringLiteral("Очистка данных таблицы codstnved"));
    {
      QSqlQuery q(db);
      if (!q.exec(QStringLiteral("DELETE FROM codstnved"))) throw Stop{q.lastError().text()};
      // SQLite keeps the AUTOINCREMENT counter in sqlite_sequence and DELETE does not reset it;
      // removing the entry makes the Ids start from 1.
      if (!q.exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = 'codstnved'")))
        throw Stop{q.lastError().text()};
    }
    run.log(QStringLiteral("Очистка данных таблицы codstnved завершена"));
    QSqlQuery ins(db);
    ins.prepare(
        QStringLiteral("INSERT INTO codstnved (codtnved, infotnved, edizm, dateup, stavka, notes, IdGroup) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    run.progressMax(parse.rows.size());
    for (int i = 0; i < parse.rows.size(); ++i) {
      if (run.stopping()) throw Stop{};
      run.progressPos(i);
      TariffRow& r = parse.rows[i];
      // Spreads runs of dashes: "---" becomes "- - -". The longest run is tried first; starting
      // with pairs would turn "---" into "- --", which the later passes for longer runs would not
      // match.
      for (int n = 8; n >= 2; --n) {
        QString spaced = QStringLiteral("- ").repeated(n);
        spaced.chop(1);
        r.name.replace(QStringLiteral("-").repeated(n), spaced);
      }
      run.log(QStringLiteral("Код тнвэд:[") + myfunc::FormatTnv(r.code) + QStringLiteral("] Info:[") +
              r.name + QStringLiteral("] Ед.изм:[") + r.unit + QStringLiteral("] Пошлина:[") + r.duty +
              QStringLiteral("] Id группы:[") + r.groupId + QStringLiteral("] Коментарий[") + r.comment +
              QStringLiteral("]"));
      // A code with other characters is left out of the table, while an empty one passes, since
      // group rows and uncoded table rows are stored too.
      if (!trimText(r.code).isEmpty() && !myfunc::JustDigitsSpace(r.code)) continue;
      if (trimText(r.name).isEmpty()) {
        run.log(QStringLiteral("Не верный код тнвэд:[") + r.code + QStringLiteral("]"));
        continue;
      }
      ins.addBindValue(textValue(r.code));
      ins.addBindValue(textValue(r.name));
      ins.addBindValue(textValue(r.unit));
      ins.addBindValue(stamp);
      ins.addBindValue(textValue(r.duty));
      ins.addBindValue(textValue(r.comment));
      ins.addBindValue(idValue(r.groupId));
      if (!ins.exec()) throw Stop{ins.lastError().text()};
    }

    // E. temporary rates into the rows
    for (const TempRate& t : notes.rates)
      run.log(QStringLiteral("ссылка:[") + t.key + QStringLiteral("] ставка:[") + t.rate +
              QStringLiteral("] дата начала:[") + t.start + QStringLiteral("] дата:[") + t.end +
              QStringLiteral("] "));
    run.log(QStringLiteral(
        "==================== Начало анализа ссылки на доп информацию =========================="));
    for (const TariffRow& r : parse.rows)
      for (const auto& f : parse.footnotes)
        if (r.name.contains(f.first))
          run.log(QStringLiteral("Найдена ссылка:[") + f.first + QStringLiteral("] Код ТНВЭД [") +
                  myfunc::FormatTnv(r.code) + QStringLiteral("] информация [") + r.name +
                  QStringLiteral("] доп.информация:[") + f.second + QStringLiteral("]"));
    run.log(
        QStringLiteral("=================== Анализ  ссылок на временные пошлины ========================="));
    QSqlQuery up(db);
    // ifnull is needed because NULL joined with a text gives NULL in SQLite. When a duty cites
    // several rates, the last one's period and rate stay, while the comments add up.
    up.prepare(QStringLiteral(
        "UPDATE codstnved SET date_begin = ?, date_end = ?, stavka_work = ?, notes = ifnull(notes, '') || ? "
        "WHERE codtnved = ?"));
    for (const TariffRow& r : parse.rows) {
      // Leaves out short codes and rows without one; an empty code in the WHERE would hit all
      // uncoded rows at once.
      if (r.code.size() <= 9) continue;
      for (const TempRate& t : notes.rates) {
        if (t.key.isEmpty() || !r.duty.contains(t.key)) continue;
        if (run.stopping()) throw Stop{};
        run.log(QStringLiteral("Найдена ссылка:[") + t.key + QStringLiteral("] Код ТНВЭД [") +
                myfunc::FormatTnv(r.code) + QStringLiteral("] старая пошлина [") + r.duty +
                QStringLiteral("] новая:[") + t.rate + QStringLiteral("] дата от:[") + t.start +
                QStringLiteral("] до:[") + t.end + QStringLiteral("] Комментарий [") + r.comment +
                QStringLiteral("]"));
        up.addBindValue(t.start);
        up.addBindValue(t.end);
        up.addBindValue(t.rate);
        up.addBindValue(t.comment);
        up.addBindValue(r.code);
        if (!up.exec())
          run.log(QStringLiteral("Ошибка по ссылке:[") + t.key + QStringLiteral("][") + t.start +
                  QStringLiteral(" ") + t.end + QStringLiteral(" ") + t.rate + QStringLiteral("][") + r.code +
                  QStringLiteral("] [") + up.lastError().text() + QStringLiteral("]"));
      }
    }

    // F. closing
    run.log(QStringLiteral("=================== Анализ  завершен ========================="));
    run.log(QStringLiteral("Количество записей:[") + QString::number(parse.rows.size()) +
            QStringLiteral("]"));
    {
      QSqlQuery q(db);
      if (!q.exec(QStringLiteral("UPDATE codstnved SET nds = 20"))) throw Stop{q.lastError().text()};
      run.log(QStringLiteral("НДС добавлен"));
      // ifnull makes a NULL code count as length 0; length(NULL) is NULL, and such rows would not
      // be flagged.
      if (!q.exec(QStringLiteral("UPDATE codstnved SET notinn = 1 WHERE length(ifnull(codtnved, '')) < 10")))
        throw Stop{q.lastError().text()};
      run.log(QStringLiteral("Вложения добавлены"));
    }
    if (!db.commit()) throw Stop{db.lastError().text()};
    return true;
  } catch (const Stop& stop) {
    db.rollback();
    if (!stop.text.isEmpty())
      run.fail(QStringLiteral("Ошибка записи в базу, изменения отменены: ") + stop.text);
    return false;
  }
}

// The name depends on the day alone, so two rebuilds on one day share a path.
QString rebuildLogPath(const QString& folder, const QDate& date) {
  return folder + QStringLiteral("/new_log_poshlina_") + date.toString(QStringLiteral("dd.MM.yyyy")) +
         QStringLiteral(".txt");
}

}  // namespace tv::build
