#pragma once
// Code selection from a goods description: the request for candidate codes, the
// reading of its reply, and the block of result rows that the tab "Подбор кода" puts on
// top of its grid. Nothing here touches a widget; the grid and its drawing live in
// FormMainCodeSelection.cpp and CodeSelectionGrid.h.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "service/ServiceRequest.h"

namespace tv {

struct RateTable;

// What one request asks, captured when "Подобрать" is pressed: the description and the
// exclusion words as typed, lower-cased, and the algorithm box.
struct CodeSelectionQuery {
  QString description;  // text_find_kod
  QString exclusion;    // text_find_kod_out (as typed; see exclusionWords for what is sent)
  bool oldAlgorithm = false;
};

// The state of the tab kept between requests.
struct CodeSelectionGlobals {
  QString text_find_kod;       // description of the latest request
  QString text_find_kod_out;   // exclusion words of the latest request
  bool find_cod_algo = false;  // "старый алгоритм" (work-space tag FIND_ALGO_OLD)
};
CodeSelectionGlobals& codeSel();

// The exclusion words as sent: every "," and "." a blank; "" when only blanks remain.
QString exclusionWords(const QString& exclusion);

// The request: two form fields by the algorithm, read time-out 50 s, reply stream.
service::Request codeSelectionRequest(const CodeSelectionQuery& query);
// The read time-out of the request; tests shorten it (0 restores the 50 s).
void setCodeSelectionTimeoutForTests(int ms);

// The outcome of one request as the status line tells it.
struct CodeSelectionOutcome {
  bool ok = false;
  bool offline = false;  // nothing was sent and nothing is to be shown
  QString status;        // the status-line text of a failure ("" when ok or offline)
  QString reply;         // the good reply
};
// Reads a transport result: error, no "<RESP>", an "<err>" text, a <HED2> status without
// "200 OK" are failures with their status texts.
CodeSelectionOutcome checkCodeSelectionReply(const service::Result& result);

// One candidate of a reply.
struct CodeCandidate {
  QString tnv;     // <TNV>: the code as digits
  QString rnk;     // <RNK>: relevance
  QString addPre;  // <ADD_PRE>: preliminary classification decisions
  QString addOut;  // <ADD_OUT>
  QString whr;     // <WHR>: passed on to the declaration examples
};
// The records of a reply, each ended by "<br>"; text after the last "<br>" is ignored.
QVector<CodeCandidate> parseCandidates(const QString& reply);

// The texts of a code in the local nomenclature: the first codstnved row (in Id order)
// whose codtnved begins with the code. The code is compared as a value, never as a
// pattern. An empty code or one that no row begins with gives empty texts.
struct CodeTexts {
  QString infotnved;
  QString infotextall;
};
CodeTexts codeTexts(QSqlDatabase db, const QString& code);

// The rate of the first rate-table entry whose display form equals the display form
// given ("" when none).
QString firstRateByDisplayCode(const RateTable& table, const QString& displayCode);

// Cells of the result grid; cells 5 and beyond are not shown.
constexpr int kSelCells = 13;
enum SelCell {
  SelNumber = 0,
  SelCode = 1,
  SelInfo = 2,
  SelRank = 3,
  SelRate = 4,
  SelAddPre = 5,
  SelAddOut = 6,
  SelTextAll = 7,
  SelMark = 8,
  SelDescription = 10,
  SelExclusion = 11,
  SelWhr = 12,
};

// The rows of one block: the query row, then one row per candidate. `mark` is "0" or
// "1" (the block colour); the lookups give a candidate's texts and its rate.
QVector<QStringList> buildSelectionBlock(const CodeSelectionQuery& query, const QString& reply,
                                         const QString& mark,
                                         const std::function<CodeTexts(const QString& code)>& texts,
                                         const std::function<QString(const QString& displayCode)>& rate);

// The description cell's lines: a text of more than 60 characters is cut into at most 7
// lines, each after the last blank, "-", "," or "." within its 60 characters (the 60th
// counts only when no earlier one does; with none the line is cut at 60); the seventh
// line takes what is left. A shorter text is one line.
QStringList wrapSelectionText(const QString& text);

// The relevance as a number when it is digits with at most one "," or "."; false otherwise.
bool relevanceValue(const QString& text, double* value);

// What Ctrl+C copies of a result row: a tab before each of cells 1 to 4.
QString selectionRowCopy(const QStringList& cells);

// Hands a good reply to the window thread together with the query it answers. Replies
// are handed over one at a time: `send` (the blocking message 1039) runs with the query
// published, and the window's handler asks for it with queryOf().
void handOverReply(const CodeSelectionQuery& query, const QString& reply, const std::function<void()>& send);
// The query of the reply being handed over, when `reply` is that reply.
bool queryOf(const QString& reply, CodeSelectionQuery* query);

}  // namespace tv
