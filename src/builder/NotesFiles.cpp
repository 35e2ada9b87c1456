/*
 * Imports explanatory notes from two export formats and tidies section texts that are already
 * stored. For the HTML export parseNotesHtml only gathers entries and storeNotesHtml inserts them,
 * so a caller can drop a parse that was stopped or failed before any note is stored.
 * importNotesText hands sections to the writers while it reads, but groups and subgroups only
 * after the last line, when their texts are complete. reditPoysn works on the database alone. The
 * group id of the HTML export and the hand-over values of the text export belong to the caller and
 * carry over from one call to the next.
 */
#include "builder/NotesFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "builder/BuilderRun.h"
#include "builder/NotesPage.h"
#include "builder/Reading.h"
#include "common/Cp1251.h"
#include "common/Seams.h"
#include "common/myfunc.h"

namespace tv::build {

namespace {

QString withoutTags(QString s) {
  static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  return s.remove(tag);
}

// Only these three are decoded. parseNotesHtml removes tags after this step, so markup written
// with entities is treated like real tags.
QString entities(QString s) {
  s.replace(QStringLiteral("&quot;"), QStringLiteral("\""), Qt::CaseInsensitive);
  s.replace(QStringLiteral("&lt;"), QStringLiteral("<"), Qt::CaseInsensitive);
  s.replace(QStringLiteral("&gt;"), QStringLiteral(">"), Qt::CaseInsensitive);
  return s;
}

// The cell text of a piece of a line: after its first `">` up to the next "</div></td>",
// without tags, trimmed.
QString cellText(const QString& piece) {
  // The first match may close the attributes of the cell tag or of the div tag inside it. In the
  // former case the div tag goes out with the other tags, so the text is the same. A cell that
  // does not end within the piece yields an empty text.
  const qsizetype at = piece.indexOf(QStringLiteral("\">"));
  if (at < 0) return QString();
  const qsizetype from = at + 2;
  const qsizetype end = piece.indexOf(QStringLiteral("</div></td>"), from);
  if (end < 0) return QString();
  return trimText(withoutTags(piece.mid(from, end - from)));
}

// Gives NULL for a text that is no number, so a note without a known group is stored with an empty
// group column.
QVariant idValue(const QString& id) {
  bool ok = false;
  const qlonglong v = id.trimmed().toLongLong(&ok);
  return ok ? QVariant(v) : QVariant(QMetaType(QMetaType::LongLong));
}

// Raises only a to z and leaves Cyrillic letters in their case, which toUpper would not: "Раздел
// xvi" becomes "Раздел XVI".
QString latinUpper(QString s) {
  for (QChar& c : s)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
  return s;
}

// Lines split at CR LF, CR or LF, keeping a last empty one.
QStringList breakLines(const QString& text) {
  // CR LF has to stand ahead of the single characters, or each such pair would split twice and add
  // an empty line.
  static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
  return text.split(breaks);
}

}  // namespace

// ---- the HTML export ----------------------------------------------------------------

HtmlNotesResult parseNotesHtml(const QStringList& input, const NotesGroupLookup& findGroup, QString& groupId,
                               RunState* run, bool* stopped) {
  HtmlNotesResult r;
  if (stopped) *stopped = false;
  // collecting holds from a group heading to the group's first code table. inTable means a table
  // not yet recognised as a code table, so code rows are read while it is false. inRow carries a
  // row over several lines.
  bool groupFound = false, collecting = false, inTable = false, inRow = false;
  QString collected, groupName;
  const QString heading = QStringLiteral(";\">ГРУППА ");
  TimeLeft left(true);
  QElapsedTimer timer;
  // Zero-based like index; qMax keeps an empty input from giving -1.
  const qint64 maximum = qMax<qint64>(0, input.size() - 1);
  if (run) run->progressMax(maximum);
  auto status = [&](const QString& text) {
    r.statuses << text;
    if (run) run->status(text);
  };
  for (qsizetype index = 0; index < input.size(); ++index) {
    if (run && run->stopping()) {
      if (stopped) *stopped = true;
      return r;
    }
    timer.start();
    const QString line = entities(input[index]);
    // a group heading
    const qsizetype h = line.indexOf(heading);
    if (h >= 0) {
      // Skips the three characters ahead of the name, so that it begins with the word ГРУППА.
      // Without the closing tags the rest of the line is taken.
      const qsizetype from = h + 3;
      const qsizetype end = line.indexOf(QStringLiteral("</span></div>"), from);
      groupName = end < 0 ? line.mid(from) : line.mid(from, end - from);
      const std::optional<QString> id = findGroup ? findGroup(groupName) : std::optional<QString>(QString());
      // No value means the lookup itself failed, which ends the parse. An empty id means no such
      // group was found: the parse goes on and groupId keeps the value it had.
      if (!id) {
        r.error = QStringLiteral("Не удалось найти группу «") + groupName +
                  QStringLiteral("» в базе пояснений. Пояснения не сохранены.");
        r.log << QStringLiteral("Ошибка поиска группы:[") + groupName + QStringLiteral("] обработка прервана");
        return r;
      }
      if (!id->isEmpty()) groupId = *id;
      groupFound = true;
      collecting = true;
      inTable = false;
      r.log << QStringLiteral("Найдена группа:[") + groupName + u']';
    }
    // Set ahead of the check below, so the text gathered before a table is put out on the line
    // that opens it.
    if (line.contains(QLatin1String("<table"))) inTable = true;
    // more about the group: shown, not stored
    if (groupFound && collecting && inTable) {
      QStringList kept;
      for (const QString& l : breakLines(trimText(entities(myfunc::DelTag(collected)))))
        if (!trimText(l).isEmpty()) kept << l + kNotesBreak;
      const QString text = kept.join(QString());
      if (!text.isEmpty()) {
        status(QStringLiteral("Обновлен раздел в группе:") + groupName);
        r.log << QStringLiteral("Доп. информация о группе:[") + groupName + QStringLiteral("] [") + text +
                     u']';
      }
      collected.clear();
    }
    // Comes after the output above, so a line of the table starts a new collection and does not
    // join the text before it.
    if (groupFound && collecting && !trimText(line).isEmpty()) collected += u' ' + kNotesBreak + line;
    const QString first = cellText(line);
    // every table of the group whose first cell reads like a code is a code table, also
    // the ones after the first
    if (inTable) {
      // Blanks pass beside digits, so "0101 21" and "01 0" both count as codes. The cell is
      // trimmed, so four cannot consist of blanks alone.
      const QString four = first.left(4);
      bool codeLike = !four.isEmpty();
      for (const QChar c : four) codeLike = codeLike && (c.isDigit() || c == u' ');
      if (line.contains(QStringLiteral("Пояснения к")) || codeLike) {
        // Clearing inTable lets the block below read this same line, so the row that reveals the
        // code table is not lost.
        collecting = false;
        inTable = false;
        collected.clear();
      }
    }
    // the code table
    if (groupFound && !inTable) {
      if (line.contains(QLatin1String("<tr"))) inRow = true;
      const int cells = myfunc::CntSlovo(QStringLiteral("</td>"), line);
      // Text that comes before the first entry has no note to join and is dropped.
      auto append = [&](const QString& text) {
        if (r.entries.isEmpty() || text.isEmpty()) return;
        QString& note = r.entries.last().note;
        note += (note.isEmpty() ? QString() : kNotesBreak) + text;
      };
      // Both cells stand on one line. 5 is the length of the closing cell tag, so the second
      // search starts right behind the first cell.
      if (cells == 2) {
        const qsizetype end1 = line.indexOf(QStringLiteral("</td>")) + 5;
        const QString c1 = cellText(line.left(end1));
        const qsizetype end2 = line.indexOf(QStringLiteral("</td>"), end1) + 5;
        const QString c2 = cellText(line.mid(end1, end2 - end1));
        // An empty first cell adds no entry, and the second cell continues the note above: a row
        // 0101 with A, then a row with an empty code and B, give one entry 0101 with A and B
        // joined by kNotesBreak.
        if (!c1.isEmpty()) r.entries.append(HtmlNote{c1, QString(), groupId});
        const QString n = QString::number(r.entries.size());
        r.log << QStringLiteral("Найдена строка таблицы(") + n + QStringLiteral("):[1][") + c1 + u']';
        r.log << QStringLiteral("Найдена строка таблицы(") + n + QStringLiteral("):[2][") + c2 + u']';
        append(c2);
      } else if (inRow) {
        // A row spread over several lines: a line without exactly two cell ends adds its first
        // cell to the last note.
        if (!first.isEmpty()) {
          append(first);
          r.log << QStringLiteral("Найдена строка таблицы(") + QString::number(r.entries.size()) +
                       QStringLiteral("):[add][") + first + u']';
        }
      }
      // Tested after the cells are read, so the line that ends a row still counts as part of it.
      if (line.contains(QLatin1String("</tr>")) && !line.contains(QLatin1String("<tr"))) inRow = false;
    }
    if (line.contains(QLatin1String("</table>"))) inTable = false;
    if (run) {
      run->progressPos(index);
      const QString eta = left.next(timer.nsecsElapsed(), maximum, index);
      if (!eta.isEmpty()) run->status(eta);
    }
  }
  return r;
}

// No value means that the query failed, an empty text that there is no such group; parseNotesHtml
// relies on the difference. Of several matches the highest Id wins.
std::optional<QString> findNotesGroup(QSqlDatabase db, const QString& name, QString* error) {
  QSqlQuery q(db);
  q.prepare(
      QStringLiteral("SELECT Id FROM grouppoysn WHERE lowerfold(namegroups) = lowerfold(?) ORDER BY Id"));
  q.addBindValue(name);
  if (!q.exec()) {
    if (error) *error = q.lastError().text();
    return std::nullopt;
  }
  QString id;
  while (q.next()) id = q.value(0).toString();
  return id;
}

// A failed insert gets a log line and the remaining entries go on; a failed begin or commit means
// that nothing is stored. The lines about added rows therefore hold only once the commit has
// succeeded.
bool storeNotesHtml(QSqlDatabase db, const QVector<HtmlNote>& entries, QStringList& log, QString* error) {
  log << QStringLiteral("==================== Начало анализа ==========================")
      << QStringLiteral("==================== Начало вывода информацию по кодам ==========================");
  auto failed = [&](const QString& why) {
    log << QStringLiteral("Ошибка записи в базу:[") + why + QStringLiteral("] Пояснения не сохранены.");
    if (error)
      *error = QStringLiteral("Не удалось сохранить пояснения в базе. Ни одна запись не сохранена.");
    return false;
  };
  if (!db.transaction()) return failed(db.lastError().text());
  const QString sql =
      QStringLiteral("INSERT INTO tnvedpoysn (tnvedpoysn, infopoysn, idgroups) VALUES (?, ?, ?)");
  for (int i = 0; i < entries.size(); ++i) {
    const HtmlNote& e = entries[i];
    const QString n = QString::number(i + 1);
    log << QStringLiteral("-----------[") + n + QStringLiteral("]---------")
        << QStringLiteral("Группа ID:[") + e.groupId + u']' << QStringLiteral("Код ТНВЭД:[") + e.code + u']'
        << QStringLiteral("Описание:[") + e.note + u']';
    QSqlQuery q(db);
    q.prepare(sql);
    q.addBindValue(e.code);
    // A code that never got a text has a null note, which would be bound as NULL; this stores an
    // empty text.
    q.addBindValue(e.note.isNull() ? QStringLiteral("") : e.note);
    q.addBindValue(idValue(e.groupId));
    if (q.exec())
      log << QStringLiteral("Добавлено в базу!");
    else
      log << QStringLiteral("Ошибка записи пояснения -[") + n + QStringLiteral("]-:[") +
                 q.lastError().text() + QStringLiteral("][") + sql + u']';
  }
  if (!db.commit()) {
    const QString why = db.lastError().text();
    db.rollback();
    return failed(why);
  }
  log << QStringLiteral("==================== Начало анализа на доп информацию ==========================")
      << QStringLiteral("=================== Анализ  завершен =========================")
      << QStringLiteral("Количество записей:[") + QString::number(entries.size()) + u']';
  return true;
}

QString notesLogPath(const QString& folder) {
  return QDir(folder).filePath(QStringLiteral("new_log_poysn") +
                               Clock::today().toString(QStringLiteral("dd.MM.yyyy")) +
                               QStringLiteral(".txt"));
}

// ---- the plain-text export ----------------------------------------------------------

QStringList importNotesText(const QStringList& lines, const QString& file, NotesWriters& writers,
                            NotesHandOver& h, TextCounters& c, RunState* run) {
  QStringList log;
  TimeLeft left(false);
  QElapsedTimer timer;
  const qint64 maximum = qMax<qint64>(0, lines.size() - 1);
  if (run) run->progressMax(maximum);
  // The counters start anew for each file while h does not, so groups ahead of the file's first
  // section heading take the section id left in h.
  c = TextCounters{};
  enum class Mode { None, Section, Group, Subgroup } mode = Mode::None;
  QString sectionText, groupText, subgroupText, groupNumber;
  QVector<TextHeading> entries;
  log << QStringLiteral("==================== Начало анализа файла:[") + file +
             QStringLiteral("] ==========================");
  // Hands over the text under the name still in fnd_raz. sectionText is not emptied, so each
  // further group heading of the section hands it over again.
  auto handSection = [&]() {
    if (sectionText.isEmpty()) return;
    h.fnd_razinfo = sectionText;
    writers.NewPars_info_razdel(h);
  };
  for (int i = 0; i < lines.size(); ++i) {
    timer.start();
    const QString& line = lines[i];
    if (line.startsWith(QStringLiteral("Том "))) {
      // Such a line ends the text of a subgroup, and what follows is passed over until the next
      // heading. Within a section or group the line is taken as text.
      if (mode == Mode::Subgroup) mode = Mode::None;
    }
    if (i == lines.size() - 1) handSection();
    // The length tells a heading from a sentence that starts with the same word: "Раздел XVIII"
    // has 12 characters and still passes.
    if (line.startsWith(QStringLiteral("Раздел ")) && line.size() < 13) {
      mode = Mode::Section;
      ++c.chk1;
      log << QStringLiteral("Найден раздел:[") + line + QStringLiteral("] chk1:[") + QString::number(c.chk1) +
                 u']';
      sectionText.clear();
      // The section goes to the writer at once, still without text, because the entries below take
      // their section id from h. The text follows through handSection.
      h.fnd_raz = latinUpper(trimText(line));
      h.fnd_razinfo.clear();
      writers.NewPars_info_razdel(h);
    } else if (line.startsWith(QStringLiteral("Группа ")) && line.size() < 13) {
      mode = Mode::Group;
      ++c.chk2;
      // A group heading ends the section's text, so it can be handed over here.
      handSection();
      log << QStringLiteral("Найдена группа:[") + line.toUpper() + QStringLiteral("] chk2:[") +
                 QString::number(c.chk2) + u']';
      groupNumber = myfunc::ClearDigitals(line);
      groupText.clear();
      entries.append(TextHeading{trimText(line), groupNumber, QString(), QString(), h.id_raz});
    } else if (c.chk2 > 0 && line.size() >= 4 && myfunc::JustDigits(line.left(4)) &&
               (line.size() == 4 || (line.size() > 6 && line[5] == u' '))) {
      // In a longer line the sixth character must be a blank: "0101. Лошади" opens a subgroup,
      // while "0101 21 000" stays text of the current part. The length is tested first, so that
      // line[5] exists.
      mode = Mode::Subgroup;
      ++c.chk2;
      log << QStringLiteral("Найдена подгруппа:[") + latinUpper(line) + QStringLiteral("] chk3:[") +
                 QString::number(c.chk2) + u']';
      const QString digits = line.left(4);
      subgroupText.clear();
      entries.append(
          TextHeading{QStringLiteral("Подгруппа ") + digits, groupNumber, digits, QString(), h.id_raz});
    }
    // A heading line reaches the switch as well and becomes the first line of its own text.
    const bool text = !trimText(line).isEmpty();
    switch (mode) {
      case Mode::Section:
        log << QStringLiteral("Инфо раздела:[") + line + u']';
        if (text) sectionText += u' ' + kNotesBreak + line;
        break;
      case Mode::Group:
        log << QStringLiteral("Инфо группа:[") + line + u']';
        if (text && !entries.isEmpty()) {
          // The entry receives the grown text with each line, so no closing step is needed when
          // the next heading comes.
          groupText += u' ' + kNotesBreak + line;
          entries.last().text = groupText;
          entries.last().sectionId = h.id_raz;
        }
        break;
      case Mode::Subgroup:
        log << QStringLiteral("Инфо подгруппа:[") + line + u']';
        if (text && !entries.isEmpty()) {
          subgroupText += u' ' + kNotesBreak + line;
          entries.last().text = subgroupText;
          entries.last().sectionId = h.id_raz;
        }
        break;
      case Mode::None:
        break;
    }
    if (run) {
      run->progressPos(i);
      const QString eta = left.next(timer.nsecsElapsed(), maximum, i);
      if (!eta.isEmpty()) run->status(eta);
    }
  }
  log << QStringLiteral("==================== Конец анализа файла:[") + file +
             QStringLiteral("] ==========================")
      << QStringLiteral("==================== Начало анализа текста ==========================");
  // Entries go out in file order, a group ahead of its subgroups. The section id is set back from
  // the entry, since after reading h holds that of the file's last section.
  for (const TextHeading& e : entries) {
    log << QStringLiteral("==================== [") + e.name + QStringLiteral("] ==========================")
        << QStringLiteral("№ группы:[") + e.group + QStringLiteral("] ID razdel:[") + e.sectionId + u']'
        << QStringLiteral("Num:[") + e.subgroup + QStringLiteral("][") + e.text + u']'
        << QStringLiteral("Обновление базы данных!");
    h.fnd_grp = e.name;
    h.num_grps = e.group;
    h.num_podgrp = e.subgroup;
    h.fnd_grpinfo = e.text;
    h.id_raz = e.sectionId;
    writers.NewPars_info_groups(h);
    log << QString(68, u'-');
  }
  log << QStringLiteral("==================== Закончили анализ текста ==========================");
  return log;
}

// ---- the stored section texts -------------------------------------------------------

QString rejoinSectionText(const QString& text) {
  QStringList kept;
  // Trims each line and drops blank ones: " a ", an empty line and "b" become a and b with one
  // kNotesBreak between them.
  for (const QString& line : breakLines(text)) {
    const QString t = trimText(line);
    if (QString(t).remove(u' ').isEmpty()) continue;
    kept << t;
  }
  const QString joined = kept.join(kNotesBreak);
  // A text of nothing but blanks comes back as it was, so reditPoysn does not empty it.
  return joined.isEmpty() && !text.isEmpty() ? text : joined;
}

// No transaction is opened: each update stands by itself, and after a failure the next row
// follows.
void reditPoysn(QSqlDatabase db, const std::function<void(const QString&)>& failure,
                const std::function<void(int, int)>& step) {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT razpoysn.id, razpoysn.inforazdel, namerazdel FROM razpoysn"))) {
    if (failure)
      failure(QStringLiteral("error[") + q.lastError().text() + QStringLiteral("] end_str cnt:[0] "));
    return;
  }
  // The rows are read to the end before the first update, which also gives step its total.
  QVector<QPair<QString, QString>> rows;
  while (q.next()) rows.append({q.value(0).toString(), q.value(1).toString()});
  for (int i = 0; i < rows.size(); ++i) {
    if (step) step(i, int(rows.size()));
    const QString text = rejoinSectionText(rows[i].second);
    // Rows that already have this form are not written again.
    if (text == rows[i].second) continue;
    QSqlQuery u(db);
    u.prepare(QStringLiteral("UPDATE razpoysn SET inforazdel = ? WHERE Id = ?"));
    u.addBindValue(text);
    u.addBindValue(idValue(rows[i].first));
    // Splitting an empty text gives one empty piece, so its line count is set to 0 by hand.
    if (!u.exec() && failure)
      failure(QStringLiteral("error[") + u.lastError().text() + QStringLiteral("] end_str cnt:[") +
              QString::number(text.isEmpty() ? 0 : text.split(kNotesBreak).size()) + QStringLiteral("] ") +
              text);
  }
}

}  // namespace tv::build
