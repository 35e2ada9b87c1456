/*
 * Turns a flat list of nomenclature rows into a tree and builds the full description of a code
 * from the texts above it. writeFull loads the joined rows in Id order and hands them to
 * deriveFull, which touches no database: it walks them once, carrying the current heading, the
 * open level texts and the last row ids, and returns the updates together with a log. writeFull
 * then applies the updates and sets the error lines into that log; writeFullStep wraps this for a
 * run and saves the log. Row order is part of the input: the same rows in another order give
 * another tree.
 */
#include "builder/FullText.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "builder/BuilderRun.h"
#include "common/Cp1251.h"
#include "common/SafeFile.h"
#include "common/myfunc.h"

namespace tv::build {

namespace {

// LF CR joins the pieces while a description is put together. It is taken apart again before
// anything is stored, and the stored lines end with CRLF.
const QString LFCR = QStringLiteral("\n\r");
const QString CRLF = QStringLiteral("\r\n");

// The depth of a row, taken from the dashes in its trimmed text. Rows and the lines of a
// description are measured alike, which lets deriveFull sort the lines by depth.
int levelOf(const QString& text) { return myfunc::CntWordsInStr(trimText(text), QStringLiteral("-")); }

// Log captions for one code length: before and after introduce the text ahead of and behind the
// sort, fill and filled frame the list of its lines.
struct Label {
  const char* before;
  const char* fill;
  const char* filled;
  // Null for ten-digit codes, whose closing log entry deriveFull builds without it.
  const char* after;
};

Label labelFor(int digits) {
  switch (digits) {
    case 6:
      return {"Inf2 kod6 до соритровки:[", "========= Информация о заполнении массива kod 6 ==========",
              "========= Информация о заполнении массива ==========", "Inf2 kod6 после соритровки:["};
    case 8:
      return {"Inf2 kod8 до соритровки:[", "========= Информация о заполнении массива kod 8 ==========",
              "========= Информация о заполнении массива ==========", "Inf2 kod8 после соритровки:["};
    case 9:
      return {"Inf2 kod9 до соритровки:[", "========= Информация о заполнении массива kod 9 ==========",
              "========= Информация о заполнении массива ==========]", "Inf2 kod9 после соритровки:["};
    // Reached for length 10 only, since deriveFull asks for a label after it has let through 6, 8,
    // 9 and 10.
    default:
      return {"Inf2 kod10 до соритровки:[", "========= Информация о заполнении массива kod 10 ==========",
              "============ Информация о заполнении массива ==========", nullptr};
  }
}

}  // namespace

// State carried from row to row: h and hc are the heading's text and code, T[1..8] the open level
// texts, I[n] the id of the last row at level n, D the level texts above a coded row, and s6/c6 to
// s9/c9 the last subheading of that length. Example: an uncoded level 1 row with id 20, then a
// coded level 2 row with id 21, gives row 21 the parent 20 and puts the text of row 20 into D.
FullResult deriveFull(const QVector<FullRow>& rows, const std::function<bool()>& stop) {
  FullResult out;
  // Starting values for rows ahead of any group row: an uncoded row of IdGroup 0 does not open a
  // group, and a row that finds no parent of its own keeps 1.
  QString parent = QStringLiteral("1"), lastGroup = QStringLiteral("0"), groupRowId;
  QString T[10], I[10], D;
  QString h, hc, s6, c6, s8, c8, s9, c9;
  auto clearT = [&](int from) {
    for (int k = from; k <= 8; ++k) T[k].clear();
  };
  // Levels without a text leave empty pieces, so several breaks can follow one another; the
  // clean-up of E deals with them.
  auto joinT = [&](int upTo) {
    QStringList parts;
    for (int k = 1; k <= upTo; ++k) parts << T[k];
    return parts.join(LFCR);
  };
  QStringList& log = out.log;
  int rowNo = 0;
  for (const FullRow& r : rows) {
    if (stop && stop()) return out;
    ++rowNo;
    const QString& code = r.code;
    const QString& info = r.info;
    const QString codeT = trimText(code);
    const int level = levelOf(info);

    // 1. heading
    if (code.size() == 4) {
      // A heading closes whatever was open under the one before it. c6, c8 and c9 may keep their
      // old codes, as they count only when a new code starts with them.
      h = info;
      hc = code;
      clearT(1);
      D.clear();
      s6.clear();
      s8.clear();
      s9.clear();
      for (int k = 0; k <= 8; ++k) I[k].clear();
    }
    // 2. group row
    if (codeT.isEmpty() && level == 0 && r.idGroup != lastGroup) {
      // The first uncoded row without dashes in a new IdGroup opens the group. It is written with
      // its own id as parentid, and coded rows of level 0 get it as parent through groupRowId.
      clearT(1);
      groupRowId = r.id;
      I[0] = r.id;
      parent = r.id;
      lastGroup = r.idGroup;
    }
    // 3. level text
    if (codeT.isEmpty() && level >= 1 && level <= 8) {
      // The deeper texts must go, or those of an earlier branch would enter the descriptions of
      // this one. If the level above has had no row since the heading, its id is empty and
      // parentid is stored as NULL.
      T[level] = info;
      clearT(level + 1);
      I[level] = r.id;
      parent = I[level - 1];
    }
    // 4. coded row
    if (!codeT.isEmpty()) {
      // Level 0 hangs on the group row, deeper levels on the last row one level up. A code deeper
      // than 9 keeps the parent of the row before it.
      if (level == 0) {
        I[0] = r.id;
        parent = groupRowId;
      } else if (level == 1) {
        clearT(1);
        D.clear();
        I[1] = r.id;
        parent = I[0];
      } else if (level <= 8) {
        // D is taken before the cut: at level 3 it holds T[1] and T[2], then T[3] to T[8] are
        // emptied so that the next code does not inherit them.
        D = joinT(level - 1);
        clearT(level);
        I[level] = r.id;
        parent = I[level - 1];
      } else if (level == 9) {
        D = joinT(8);
        I[9] = r.id;
        parent = I[8];
      }
    }
    // 5. subheadings remembered
    if (code.size() == 6) {
      // The untrimmed length decides here, so blanks in a code count like digits.
      s6 = info;
      c6 = code;
    } else if (code.size() == 8) {
      s8 = info;
      c8 = code;
    } else if (code.size() == 9) {
      s9 = info;
      c9 = code;
    }

    log << QStringLiteral("========================[%1]====================================").arg(rowNo)
        << QStringLiteral("Id:[") + r.id + QStringLiteral("]")
        << QStringLiteral("kodtnv:[") + code + QStringLiteral("]")
        << QStringLiteral("groupinf:[") + r.groupInfo + QStringLiteral("]")
        << QStringLiteral("inftnv:[") + info + QStringLiteral("]")
        << QStringLiteral(
               "============================= Информация о группах =======================================")
        << QStringLiteral("описание:[") + trimText(info) + QStringLiteral("][") + D +
               QStringLiteral("] crt:[") + QString::number(level) + QStringLiteral("]")
        << QStringLiteral("gr1:[") + h + QStringLiteral("]")
        << QStringLiteral("main4:[") + hc + QStringLiteral("]")
        << QStringLiteral("gr2:[") + s6 + QStringLiteral("]")
        << QStringLiteral("main6:[") + c6 + QStringLiteral("]")
        << QStringLiteral("gr3:[") + s8 + QStringLiteral("]")
        << QStringLiteral("main8:[") + c8 + QStringLiteral("]")
        << QStringLiteral("gr4:[") + s9 + QStringLiteral("]")
        << QStringLiteral("main9:[") + c9 + QStringLiteral("]")
        << QStringLiteral("Parent Id:[") + parent + QStringLiteral("]")
        << QStringLiteral(
               "crt0 Id:[%1] crt1 Id:[%2] crt2_id:[%3] crt3_id:[%4] crt4_id:[%5] crt5_id:[%6] crt6_id:[%7] "
               "crt7_id:[%8]")
               .arg(I[0], I[1], I[2], I[3], I[4], I[5], I[6], I[7])
        << QStringLiteral(
               "============================== Информация о группах =======================================");

    // 6. writes
    const int len = code.size();
    // Rows without a code and headings get a parentid only. A code of any length but 4, 6, 8, 9 or
    // 10 gets no write at all, though its log block is still closed.
    if (codeT.isEmpty() || codeT.size() == 4) {
      log << (codeT.isEmpty() ? QStringLiteral("Запись без кода тнвэд")
                              : QStringLiteral("Запись группы кода тнвэд:[") + code + QStringLiteral("]"));
      out.writes.push_back({r.id, parent, false, {}, {}});
      // Points behind this row's lines and ahead of its closing dashes, the place where writeFull
      // inserts an error.
      out.logAt.push_back(log.size());
    } else if (len == 6 || len == 8 || len == 9 || len == 10) {
      const QString hcT = trimText(hc);
      // hc is longer than four digits only when a six-digit code has taken the heading's place
      // (see below). Heading 010121 and code 0101210000 then match through their first four
      // digits, 0101.
      const bool headingMatches = ((len == 10 ? hcT.size() <= 4 : hcT.size() == 4) && code.left(4) == hcT) ||
                                  (hcT.size() > 4 && hcT.left(4) == code.left(4));
      QString E;
      if (len == 6) {
        // No heading row came for this code, so it becomes the heading itself and stays so until
        // the next four-digit row or the next six-digit code without a heading.
        if (codeT.left(4) != hcT.left(4)) {
          h = info;
          hc = code;
        }
        const QString hcT2 = trimText(hc);
        const bool m =
            (hcT2.size() == 4 && code.left(4) == hcT2) || (hcT2.size() > 4 && hcT2.left(4) == code.left(4));
        if (m) E = h + LFCR + D + LFCR + info;
      } else if (len == 8) {
        if (code.left(4) == hc) E = h + LFCR + D;
        // A subheading is added only when its code is the start of this one, which keeps out texts
        // of another branch: 01012100 takes the text of 010121 but not that of 010129.
        if (code.left(6) == c6) E += LFCR + s6;
        E += QStringLiteral(" ") + LFCR + info;
      } else if (len == 9) {
        if (headingMatches) E = h + LFCR + D;
        if (code.left(6) == c6) E += LFCR + s6;
        if (code.left(8) == c8) E += LFCR + s8;
        E += QStringLiteral(" ") + LFCR + info;
      } else {
        if (headingMatches) E = h + LFCR + D;
        // When a six-digit row stands as the heading, h already holds its text, so s6 is not added
        // a second time.
        if (code.left(6) == c6 && hcT.size() <= 4) E += LFCR + s6;
        if (code.left(8) == c8 && trimText(c6).size() <= 6) E += LFCR + s8;
        if (code.left(9) == c9 && trimText(c8).size() <= 8) E += LFCR + s9;
        E += QStringLiteral(" ") + LFCR + info;
      }
      // Single passes do not reduce every run of breaks to one: five in a row come out as two. The
      // blank pieces this leaves are dropped after the split.
      E.replace(LFCR + LFCR + LFCR, LFCR);
      E.replace(LFCR + LFCR, LFCR);
      E.replace(QStringLiteral("  "), QStringLiteral(" "));
      // Splitting at single characters puts an empty piece between LF and CR: two lines joined by
      // LF CR give three pieces, of which two are kept. In the log of a ten-digit code srt_all
      // counts the pieces and cnt_st the kept lines.
      const QStringList split = E.split(QRegularExpression(QStringLiteral("[\r\n]")));
      QStringList lines;
      QVector<int> levels;
      for (const QString& s : split) {
        QString noBlanks = s;
        noBlanks.remove(QLatin1Char(' '));
        if (noBlanks.isEmpty()) continue;
        lines << trimText(s);
        levels << levelOf(lines.last());
      }
      const Label lb = labelFor(len);
      log << QString::fromUtf8(lb.before) + E + QStringLiteral("]") << QString::fromUtf8(lb.fill);
      for (const QString& s : lines) log << QStringLiteral("z:[") + s + QStringLiteral("]");
      log << QStringLiteral("заполнено массив:cnt_st:") + QString::number(lines.size())
          << QString::fromUtf8(lb.filled);
      // These passes leave the lines in ascending level, but lines of equal level can change
      // places: levels 0, 0, 1, 1 come out with the last two lines exchanged. Another sorting
      // method, a stable one included, would therefore change the stored texts.
      const int n = lines.size();
      for (int i = n - 1; i >= 0; --i)
        for (int j = n - 1; j >= 1; --j)
          if (levels[j] < levels[i]) {
            std::swap(levels[j], levels[i]);
            lines.swapItemsAt(j, i);
          }
      QString full, html;
      for (const QString& s : lines) {
        full += s + CRLF;
        html += s + QStringLiteral("</br>") + CRLF;
      }
      // Only a ten-digit code keeps the text with break tags; for shorter codes infohtml equals
      // infotextall.
      if (len != 10) {
        html = full;
        log << QString::fromUtf8(lb.after) + full + QStringLiteral("]");
        if (len == 9) log << QStringLiteral("inf2:[") + full + QStringLiteral("+]");
      } else {
        log << QStringLiteral("srt_all:") + QString::number(split.size()) + QStringLiteral(" cnt_st:") +
                   QString::number(n) + QStringLiteral("\r") + QStringLiteral("inf2[") + full +
                   QStringLiteral("]") + QStringLiteral("\r") + QStringLiteral("srt_all[") +
                   split.join(CRLF) + QStringLiteral("]");
      }
      out.writes.push_back({r.id, parent, true, full, html});
      out.logAt.push_back(log.size());
    }
    log << QStringLiteral("----------------------------------------------------------");
  }
  return out;
}

QStringList writeFull(QSqlDatabase db, QString* error, RunState* run, bool* stopped) {
  if (stopped) *stopped = false;
  QVector<FullRow> rows;
  {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The inner joins leave out a code whose group or section is missing. deriveFull reads the
    // tree out of the order by Id, so it must stay.
    if (!q.exec(
            QStringLiteral("SELECT c.Id, c.IdGroup, c.codtnved, c.infotnved, g.infogroups FROM codstnved c "
                           "JOIN tnvedgroups g ON c.IdGroup = g.Id JOIN tnvedrazdel r ON g.IdRazdel = r.Id "
                           "ORDER BY c.Id"))) {
      if (error) *error = q.lastError().text();
      return {};
    }
    while (q.next()) {
      // Asked at 0, 1024, 2048 rows and so on, not at every row.
      if (run && (rows.size() & 1023) == 0 && run->stopping()) {
        if (stopped) *stopped = true;
        return {};
      }
      rows.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                      q.value(3).toString(), q.value(4).toString()});
    }
  }
  if (rows.isEmpty()) return {};
  FullResult res = deriveFull(rows, [run] { return run && run->stopping(); });
  // After a stop deriveFull hands back only the rows it reached, so its writes must not be
  // applied.
  if (run && run->stopping()) {
    if (stopped) *stopped = true;
    return {};
  }
  if (run) {
    run->progressMax(res.writes.size());
    run->progressPos(0);
  }
  // Commit and rollback depend on this flag. If no transaction could be opened, the updates still
  // run, each standing by itself.
  const bool inTransaction = db.transaction();
  QSqlQuery only(db), both(db);
  const QString onlySql = QStringLiteral("UPDATE codstnved SET parentid = :p WHERE Id = :id");
  const QString bothSql =
      QStringLiteral("UPDATE codstnved SET infotextall = :t, infohtml = :h, parentid = :p WHERE Id = :id");
  only.prepare(onlySql);
  both.prepare(bothSql);
  QVector<QPair<int, QString>> errors;
  for (int i = 0; i < res.writes.size(); ++i) {
    if (run && run->stopping()) {
      if (inTransaction) db.rollback();
      if (stopped) *stopped = true;
      return {};
    }
    if (run) run->progressPos(i + 1);
    const FullWrite& w = res.writes[i];
    QSqlQuery& q = w.withTexts ? both : only;
    // toLongLong would turn an empty text into 0; a missing parent has to be NULL.
    const QVariant p = w.parent.isEmpty() ? QVariant() : QVariant(w.parent.toLongLong());
    if (w.withTexts) {
      q.bindValue(QStringLiteral(":t"), w.infotextall);
      q.bindValue(QStringLiteral(":h"), w.infohtml);
    }
    q.bindValue(QStringLiteral(":p"), p);
    q.bindValue(QStringLiteral(":id"), w.id.toLongLong());
    if (!q.exec())
      errors.push_back({res.logAt[i], QStringLiteral("Запрос:[") + (w.withTexts ? bothSql : onlySql) +
                                          QStringLiteral("] ошибка:[") + q.lastError().text() +
                                          QStringLiteral("]")});
  }
  if (inTransaction && !db.commit()) {
    if (error) *error = db.lastError().text();
    db.rollback();
    return {};
  }
  // Inserted from the back, so the places still to come stay valid: with errors at 40 and 90, a
  // line put in at 40 first would shift the place 90 by one.
  for (int i = errors.size() - 1; i >= 0; --i) res.log.insert(errors[i].first, errors[i].second);
  return res.log;
}

bool saveLog(const QString& path, const QStringList& lines, QString* error) {
  QByteArray bytes;
  for (const QString& l : lines) bytes += cp1251::encode(l) + "\r\n";
  return safefile::writeAtomic(path, bytes, safefile::kSharedFile, error);
}

bool writeFullStep(QSqlDatabase db, RunState& run, const QString& logPath) {
  QString error;
  bool stopped = false;
  const QStringList log = writeFull(db, &error, &run, &stopped);
  // A stopped run leaves neither an error nor a log and would otherwise look like a table without
  // rows, so this is asked first.
  if (stopped) return false;
  if (!error.isEmpty()) {
    run.fail(QStringLiteral("Ошибка построения дерева ТН ВЭД: ") + error);
    return false;
  }
  if (log.isEmpty()) return true;
  if (!saveLog(logPath, log, &error)) {
    run.fail(QStringLiteral("Не удалось сохранить журнал ") + logPath + QStringLiteral(": ") + error);
    return false;
  }
  return true;
}

// The ids are gathered before the bar moves, because their number is its maximum. A stop ends the
// stepping early, yet the closing line is still logged.
void writeReadTnvedStep(QSqlDatabase db, RunState& run) {
  run.progressVisible(true);
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT codtnved, infotnved, Id FROM codstnved ORDER BY Id"))) {
    run.fail(q.lastError().text());
    return;
  }
  QVector<int> ids;
  while (q.next()) ids << q.value(2).toInt();
  if (!ids.isEmpty()) {
    run.progressMax(ids.size());
    run.clearLog();
    run.log(QStringLiteral("Записей[") + QString::number(ids.size()) + QStringLiteral("]"));
    for (int i = 0; i < ids.size() && !run.stopping(); ++i) run.progressPos(i + 1);
  }
  run.log(QStringLiteral("Завершено"));
  run.progressVisible(false);
}

// The date is the only part that varies, so two runs on one day with the same folder share a path.
QString fullLogPath(const QString& folder, const QDate& date) {
  return folder + QStringLiteral("/log_write_full_") + date.toString(QStringLiteral("dd.MM.yyyy")) +
         QStringLiteral(".txt");
}

}  // namespace tv::build
