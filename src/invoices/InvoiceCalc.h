#pragma once
// The pure core of the invoice calculation: the duty text parser, the duty / VAT / total
// of a row, the code check against the rate table and the row code's normalisation.
// Nothing here touches widgets, the workbook or the network.
#include <QString>
#include <QStringList>
#include <optional>

#include "nomenclature/RateTable.h"

namespace tv::invoice {

// Comment lines end in LF CR.
inline const QString kLineEnd = QStringLiteral("\n\r");
inline const QString kDutyNotFound = QStringLiteral("пошлина не найдена");
inline const QString kQuantityWarning =
    QStringLiteral(" Укажите столбец количество с дополнительными единицами езмерения.");

// A duty text split into its parts.
struct DutyParts {
  QString first;         // ad-valorem percent, or the amount of a purely specific duty
  QString second;        // specific amount, or the "per" quantity of a purely specific duty
  QString third;         // "per" quantity of the specific part
  QString currency;      // "EUR", "USD" or empty
  QString kind;          // "<" ("не менее"), "+" ("плюс"), "X", or empty for a bare number
  QString unit;          // "кг" or empty
  QString cleanedFirst;  // the first number as the "Пошлина ставка+" cell shows it
  QString comment;       // the notes the text adds to the row's comment
  // "A% плюс B за N, но не менее C за M": the minimum amount C and its "per" quantity M
  // (the combined duty is the larger of ad valorem + specific and the minimum)
  QString minimum, minimumPer;
  // the text reads as one of the known forms; otherwise the numbers are taken by
  // position and the comment asks for attention
  bool recognised = true;
  bool hasSecond() const { return !second.isEmpty(); }
  bool hasMinimum() const { return !minimum.isEmpty(); }
};

// Splits a duty text (the rate table's text of a code). The forms read by their words:
//   "5", "5%"                                  ad valorem
//   "0,3 евро за 1 кг", "2 доллара США за шт"  specific only (a missing "per" number is 1)
//   "10%, но не менее 0,5 евро за 1 кг"        the larger of ad valorem and specific ("<");
//   "10, но не менее 0,5 евро за 1 кг"         the rate also without its "%"
//   "10% плюс 0,2 евро за 1 кг"                ad valorem plus specific ("+")
//   "10% плюс 0,2 евро за 1 кг, но не менее 0,5 евро за 1 кг"
//                                              the larger of the sum and the minimum ("<")
//   "-"                                        no duty
// Footnote markers "<...С>" are left out, blanks of any kind and runs of them count as
// one, a "," or "." that belongs to no number is a separator, a leading "*" or "!" marks
// the text but does not hide its first number. Any other text (an "или" choice, stray
// numbers such as dates) is split by position and noted " Требует внимание при расчетах.".
DutyParts parseDuty(const QString& dutyText);

// The note of a duty text that reads as none of the known forms.
inline const QString kDutyNeedsAttention = QStringLiteral(" Требует внимание при расчетах.");

// A number as the calculation reads it: rounded to four decimal places.
double fixed4(double v);

// A cell number: "." -> ",", the first number, read with the decimal comma, rounded to
// four places. No value when the cell holds no number.
std::optional<double> cellNumber(const QString& cell);
// A number text of a duty ("0,3", "1", ",5"); no value when it is empty or no number.
std::optional<double> dutyNumber(const QString& text);

// What the duty of one cost needs besides the parsed text.
struct DutyInput {
  double cost = 0;              // customs value in the invoice currency
  double percent = 0;           // the ad-valorem percent ("Пошлина ставка+" as a number, else 0)
  double net = 0;               // the row's net weight
  double quantity = 0;          // the row's quantity (col_cnt), 0 without one
  bool quantityColumn = false;  // the invoice has a quantity column
  QString invoiceCurrency;      // letter code of the invoice currency ("USD", "EUR", "RUB", ...)
  std::optional<double> cross;  // the EUR/USD cross rate; no value when it is no number
  double usdRub = 0, eurRub = 0;  // roubles per dollar / euro of the day (0 = unknown)
};

struct DutyResult {
  double duty = 0;
  QString note;  // added to the row's comment (a specific part that could not be computed
                 // or converted); empty when all went through
};

// The duty of a cost: ad valorem, or the "X", "<" and "+" forms with the specific part
// converted into the invoice currency.
DutyResult computeDuty(const DutyParts& parts, const DutyInput& in);

// The quantity a specific duty uses: the net weight when the unit is "кг" or there is no
// quantity column, else the quantity.
double specificQuantity(const DutyParts& parts, double net, double quantity, bool quantityColumn);

// VAT = (cost + duty) * rate / 100.
double vatOf(double cost, double duty, double ratePercent);

// The code of a cell: blanks removed, the first number, and ten characters from the
// first digit when longer than ten with at least ten digits.
QString normaliseCode(const QString& cell);

// The result of the code check.
struct TInfoEqTn {
  QString tnvedfnd;     // the code checked
  QString tnvednew;     // the best local code, empty when none wins
  double tnvedeql = 0;  // similarity, per cent
  QString tnvedstavka;  // its duty text
  QString tnvedinf;     // its description
};

// The closest code of the table among the codes longer than nine characters that share
// the first six characters of `kodtn`; the first of equal similarities wins.
TInfoEqTn EqualTnved(const RateTable& table, const QString& kodtn);

// "код [" fnd "] c [" new "] вероятность[" eql "%] инфо[" inf "]" + LF
QString codeCheckNote(const TInfoEqTn& info);

// The first "брутто", "нетто" or "масса" in the description gives
// " * Просмотрите[" + description + "]"; empty otherwise.
QString descriptionWordsNote(const QString& description);

// Grid masks "0.000#" and "0.0#" with the decimal comma.
QString mask0000(double v);
QString mask00(double v);

// The workbook comment cell is coloured when the comment holds one of these marks.
bool commentNeedsColour(const QString& comment);
inline constexpr int kCommentColour = 4678655;  // $4763FF, BGR

}  // namespace tv::invoice
