/*
 * Turns a code and its context into a service request, reads the examples out of the reply and
 * prepares them for a grid; the texts stored locally for the same code are read separately.
 * fetchDeclExamples needs a code already cleaned by declExamplesCode, and its reply goes to
 * parseExamples. wrapExampleText is the one source of line breaks, so the row height computed here
 * agrees with the lines drawn by the grid's delegate. No state is kept between calls.
 */
#include "nomenclature/DeclExamples.h"

#include <QSqlQuery>
#include <QVariant>

#include "common/myfunc.h"
#include "nomenclature/CodeSelection.h"
#include "service/Gate.h"
#include "service/Tags.h"

namespace tv {

// Only the plain blank is removed: "8471 30" becomes "847130", while a tab or a dot stays in and
// makes the result empty.
QString declExamplesCode(const QString& codtn) {
  QString code = codtn;
  code.remove(u' ');
  return myfunc::JustDigits(code) ? code : QString();
}

service::Request declExamplesRequest(const QString& code, const QString& whr) {
  service::Request r;
  r.fields << QStringLiteral("FNDKOD2=") + code << QStringLiteral("MYWHR=") + whr;
  r.readTimeoutMs = 80000;
  r.acceptCharset = QStringLiteral("utf8");
  r.decoding = service::ReplyDecoding::Stream;
  return r;
}

// *failure is written only on the two unreachable paths and is not cleared on the others, so the
// caller has to pass in an empty string.
QString fetchDeclExamples(const QString& code, const QString& whr,
                          const std::function<void(const QString&)>& status, QString* failure) {
  const QString unreachable = QStringLiteral("Не удалось связаться с сервисом: примеры декларирования не загружены");
  if (!myfunc::InetTrue()) {
    if (failure) *failure = unreachable;
    return QString();
  }
  if (status) status(QStringLiteral("Идет загрузка данных. Ожидайте!"));
  // The reply rules are those of code selection: the same status texts.
  const CodeSelectionOutcome out =
      checkCodeSelectionReply(service::serviceRequest(declExamplesRequest(code, whr)));
  if (out.offline) {
    if (failure) *failure = unreachable;
    return QString();
  }
  if (!out.ok) {
    if (status) status(out.status);
    return QString();
  }
  if (status) status(QStringLiteral("Загрузка данных завершена!"));
  return out.reply;
}

QStringList parseExamples(const QString& reply) {
  QStringList out;
  for (const QString& record : myfunc::SplitRecords(reply))
    out << myfunc::FindTag2(QStringLiteral("<DES>"), QStringLiteral("</DES>"), record);
  return out;
}

namespace {
bool isBreak(QChar c) { return c == u' ' || c == u'-' || c == u',' || c == u'.'; }
}  // namespace

QStringList wrapExampleText(const QString& text) {
  constexpr int width = 65;
  if (text.size() <= width) return {text};
  QStringList lines;
  QString rest = text;
  while (rest.size() >= width && lines.size() < 6) {
    int cut = width;
    // The break character stays at the end of its line, so nothing is lost: 70 characters whose
    // last break in range is the 60th give lines of 60 and 10.
    for (int i = width - 2; i >= 0; --i)  // characters 1..64
      if (isBreak(rest[i])) {
        cut = i + 1;
        break;
      }
    lines.append(rest.left(cut));
    rest = rest.mid(cut);
  }
  if (!rest.isEmpty()) lines.append(rest);
  return lines;
}

int exampleRowHeight(const QString& text) {
  if (text.size() <= 65) return 22;
  // A text that gets here breaks into at least two lines, and two lines give 10 + 12 * 2 = 34.
  const int lines = int(wrapExampleText(text).size());
  return lines <= 1 ? 22 : 10 + 12 * lines;
}

QString examplesCopy(const QVector<QStringList>& rows) {
  QStringList lines;
  for (const QStringList& r : rows) lines << r.join(u'\t');
  return lines.join(u'\n');
}

QString squeezeGroupNote(const QString& text) {
  QString t = text;
  // Each replacement runs over the text once: four blanks become two here and one in the next
  // step.
  t.replace(QStringLiteral("   "), QStringLiteral(" "));
  t.replace(QStringLiteral("  "), QStringLiteral(" "));
  return t;
}

DescLocalInfo loadDescLocal(QSqlDatabase base, QSqlDatabase poysn, const QString& code) {
  DescLocalInfo out;
  if (code.isEmpty()) return out;
  if (base.isOpen()) {
    QSqlQuery q(base);
    q.prepare(
        QStringLiteral("SELECT infotextall, edizm, notes FROM codstnved "
                       "WHERE substr(codtnved, 1, length(?)) = ? ORDER BY Id LIMIT 1"));
    q.addBindValue(code);
    q.addBindValue(code);
    if (q.exec() && q.next()) {
      out.codeFound = true;
      out.infotextall = q.value(0).toString();
      out.edizm = q.value(1).toString();
      out.notes = q.value(2).toString();
    }
  }
  if (poysn.isOpen()) {
    QSqlQuery q(poysn);
    // The inner join drops a note that has no addpoysn row, while the left join keeps one without
    // a group text, whose null then reads as an empty string.
    q.prepare(QStringLiteral(
        "SELECT tnvedpoysn2.tnved, tnvedpoysn2.textpoysn, addpoysn.addpoysninfo, group_main.infogroups "
        "FROM tnvedpoysn2 INNER JOIN addpoysn ON addpoysn.idgrp = tnvedpoysn2.idgrp "
        "LEFT JOIN group_main ON addpoysn.Id = group_main.numall "
        "WHERE tnvedpoysn2.tnved = ? ORDER BY tnvedpoysn2.Id"));
    q.addBindValue(code);
    if (q.exec()) {
      QString lastGroup;
      while (q.next()) {
        out.poysn << q.value(1).toString();
        lastGroup = q.value(3).toString();
      }
      if (!out.poysn.isEmpty()) out.groupNote = squeezeGroupNote(lastGroup);
    }
  }
  return out;
}

}  // namespace tv
