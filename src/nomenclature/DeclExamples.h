#pragma once
// Declaration examples of a code: the request for examples, the reading of its reply,
// the local texts shown beside them (the code's lines, rate, unit, remarks and the
// explanatory notes), and the line breaking of the examples grid. No widget here; the
// window is TFormDesc.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "service/ServiceRequest.h"

namespace tv {

// The code as the examples take it: every blank removed; "" when the result is empty or
// holds anything but digits (then nothing is opened and nothing sent).
QString declExamplesCode(const QString& codtn);

// "FNDKOD2=" + code, "MYWHR=" + context; read time-out 80 s; Accept-Charset "utf8";
// reply stream.
service::Request declExamplesRequest(const QString& code, const QString& whr);

// The whole examples request as the window uses it: the gate, the status texts on the
// main window's status line through `status`, and the reply when it is good ("" otherwise).
// Safe on any thread. `failure`, when given, gets a Russian sentence when nothing was
// asked because the service cannot be reached ("" otherwise: a failed request says so on
// the status line).
QString fetchDeclExamples(const QString& code, const QString& whr,
                          const std::function<void(const QString&)>& status, QString* failure = nullptr);

// The examples of a reply: the text between "<DES>" and "</DES>" of each record ended by
// "<br>". A reply with one record gives that one example.
QStringList parseExamples(const QString& reply);

// Lines of an example: a text of more than 65 characters is cut after the last blank,
// "-", "," or "." among its first 64 characters (after the 65th when there is none);
// the remainder is cut the same way while it has 65 characters or more; at most seven
// lines, the seventh takes what is left.
QStringList wrapExampleText(const QString& text);
// Row height of an example: 22 for one line, 34, 46, ... 94 for two to seven lines.
int exampleRowHeight(const QString& text);

// Ctrl+C of a block of rows: cells joined by a tab, rows by a line feed.
QString examplesCopy(const QVector<QStringList>& rows);

// The local texts beside the examples.
struct DescLocalInfo {
  bool codeFound = false;  // a codstnved row begins with the code
  QString infotextall, edizm, notes;
  QString rate;  // "" when the rate table has no such code
  // Explanatory notes of exactly this code, in stored order, and the group note of the
  // last of them (blanks squeezed).
  QStringList poysn;
  QString groupNote;
};
// Reads the code's row (the first in Id order whose codtnved begins with the code; the
// code is a value, never a pattern) and its notes. `rate` is filled by the caller.
DescLocalInfo loadDescLocal(QSqlDatabase base, QSqlDatabase poysn, const QString& code);

// Squeezes the blanks of a group note: every three blanks become one, then every two.
QString squeezeGroupNote(const QString& text);

}  // namespace tv
