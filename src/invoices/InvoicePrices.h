#pragma once
// Agreed prices ("ИТС") in the invoice calculation: the records of a row's reply for one
// post, the choice among them, the judgement of the chosen price and the lowest price
// over the posts.
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

namespace tv {

// One agreed-price record of the service's reply, ended by "<br>".
struct ItsRecord {
  QString ITS;   // price
  QString TW;    // "Work" current, "Over" outdated, "Dell" switched in this run
  QString ID;    // service id
  QString DLT;   // "1" excluded
  QString NT;    // description
  QString BRN;   // brand
  QString DB;    // agreement date
  QString NOTS;  // comment
  QString raw;   // the record as it came, "<br>" included
};

// The records of a reply; text after the last "<br>" is no record.
QVector<ItsRecord> parseItsRecords(const QString& reply);
// The price choice "[" price "]{" state "}".
QString itsChoiceText(const QString& price, const QString& state);
inline QString itsChoiceText(const ItsRecord& r) { return itsChoiceText(r.ITS, r.TW); }
// The price between "[" and "]" and the state between "{" and "}" of a choice.
struct ItsChoice {
  QString price;
  QString state;
};
ItsChoice parseItsChoice(const QString& choice);

// The chooser's part of a choice: gets the current records (two or more), returns the
// chosen record's choice text, or the preset when the window was closed.
using ItsChooser = std::function<QString(const QVector<ItsRecord>& current)>;

// Chooses the price of a row for one post (NewFind_out_its): one record is taken
// whatever its state; of several, the only current one is taken silently, none current
// gives the first record, two or more current ones go to the chooser.
QString chooseItsPrice(const QString& reply, const ItsChooser& chooser);

// What the calculation makes of a chosen price for one row and post.
struct ItsJudgement {
  QString comment;                  // notes added to the row's comment
  std::optional<QString> gridCell;  // the "ИТС2+ [" cell, when a price text remains
  std::optional<double> number;     // the price as a number, for the lowest-price search
  bool usable = false;              // false: the row goes to the post's request book
};

// komCell: the row's comment cell as the preparation pass left it; allCodes: "Все коды
// в запрос" is checked.
ItsJudgement judgeItsPrice(const QString& choice, const QString& postName, const QString& komCell,
                           bool allCodes);

// The index of the lowest price (a later one wins a tie), -1 when there is none.
int lowestPriceIndex(const QVector<std::optional<double>>& prices);

// The agreed price's fill colour of the lowest price, Excel's 12713921.
inline constexpr long kLowestPriceColor = 12713921;
// The fill of an excluded row in the chooser, Excel's 8421631.
inline constexpr long kExcludedItsColor = 8421631;

// Gives every record with that id the state (the value after "<TW>") in a cached reply;
// the records come back one per line. "Dell" marks a price excluded in this run;
// restoring gives back the state the chooser showed.
QString setItsState(const QString& reply, const QString& id, const QString& state);

}  // namespace tv
