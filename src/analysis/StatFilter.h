#pragma once
// The filters and the layout rules of a result window of the statistics search, without
// the window: which stored rows pass the post and КТС lists, how a long description
// wraps and how tall its row becomes, and what the clipboard receives.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>

#include "analysis/StatSearch.h"

namespace tv::stat {

// One check list as the user left it: the checks (item 0 "Все") and its last clicked
// item (-1 before any click).
struct ListState {
  QVector<bool> checked;
  int clicked = -1;
};

struct FilterResult {
  QVector<QStringList> rows;              // the rows shown, renumbered from 1
  QVector<bool> postChecked, ktsChecked;  // the lists' checks after the rule
  bool allPosts = false, allMarks = false;
  QString postSummary, ktsSummary, countLine;
};

// Applies both lists' rules, sets the entries' flags and filters the stored rows.
FilterResult filterRows(const QVector<QStringList>& stored, QVector<PostEntry>* entries,
                        const ListState& posts, const ListState& marks, int total);

// The lines of a description as the grid shows it (at most 7) and the row's height.
QStringList wrapDescription(const QString& text);
int rowHeight(int lines);

// The background of a row by its КТС mark; invalid for a mark it does not know.
QColor markColour(const QString& mark);
// The background of item `k` of the КТС list (invalid: the window colour).
QColor ktsItemColour(int k);
// Latin capital letters made small (Cyrillic keeps its case).
QString smallLatin(const QString& text);

// Ctrl+C over a block: its headers joined by tabs, a line feed, then its rows.
QString copyBlock(const QStringList& headers, const QVector<QStringList>& cells);
// A double click: a tab and the cell for columns 1 to 13 of a row; "" when column 1 is empty.
QString copyRow(const QStringList& row);

}  // namespace tv::stat
