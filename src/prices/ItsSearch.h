#pragma once
// The agreed-price search without widgets: what the search text becomes, the request
// it sends, how a record of the reply fills the 22 fields of a grid row, and the rules
// the grid paints by (row state, the wrap of a long goods name, the highlighted word
// of a searched stem, the searched code prefix).
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "service/ServiceRequest.h"

namespace tv::its {

// Fields of one grid row of the agreed-price tab.
inline constexpr int kFields = 22;
inline constexpr int kShownColumns = 10;

// The search text after the click's preparation.
struct PreparedText {
  QString its_fnd;             // lower case, or the "#"-joined stems of its words
  int its_text_find = 0;       // 1 = by code, 0 = by name
  QStringList text_word2;      // the words kept for highlighting (searches by words only)
  bool wordsReplaced = false;  // text_word2 / cnt_array1 were rebuilt
};
PreparedText prepareText(const QString& editText);

// Everything the worker needs, captured on the window thread.
struct SearchParams {
  bool byCode = true;  // its_text_find
  QString its_fnd;
  bool withDate = false;  // find_with_date
  QString countryId;      // "" = every country
  QStringList postIds;    // every post id of the chosen name; empty = every post
  QDateTime from, to;
  QString identity;  // global_ident
};

// The post ids whose names equal the chosen entry's text, in index order.
QStringList postIdsNamed(const QString& name, const QStringList& ids, const QStringList& names);

service::Request searchRequest(const SearchParams& p);

// The 22 fields of row n from one record; the looked-up fields 4, 6, 7 and the rate
// of field 8 are left to the caller (empty here).
QStringList rowFields(const QString& record);
// The integer of "<NN>" n "</NN>"; -1 when there is none.
int recordNumber(const QString& message);

// Look-ups of the shown names, "" when the id matches nothing (the last match wins).
QString postName(const QString& id, const QStringList& ids, const QStringList& names);
QString countryText(const QString& id, const QStringList& cntrId, const QStringList& buk2,
                    const QStringList& nmru);
QString currencyText(const QString& id, const QStringList& valId, const QStringList& valBuk);

enum class RowState { Current, Outdated, Excluded };
RowState rowState(const QString& field18, const QString& field21);

// The goods name in 1..4 lines of at most 36 characters each (the last line uncut).
QStringList wrapName(const QString& name);
int rowHeightFor(int lines);  // 20, 34, 48, 62

// The whole word around the first occurrence of stem in line: start and length, or
// start -1 when the stem does not occur (an empty stem never occurs).
struct Span {
  int start = -1;
  int length = 0;
};
Span wordSpan(const QString& line, const QString& stem);

// The searched code's display form when a code cell begins with it, else "".
QString codePrefix(const QString& cell, const QString& its_fnd);

// Latin letters in lower case, other letters unchanged.
QString latinLower(const QString& text);

}  // namespace tv::its
