#pragma once
// Results of a row at the statistics minimum price of each customs area (the RF and RB
// groups) and the settlement columns "СТП2+" at the agreed and the client's price.
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

#include "invoices/InvoiceSettle.h"
#include "invoices/InvoiceSettleCells.h"

namespace tv {

// The row's duty on a cost with a quantity, in the invoice currency (the row's parsed
// duty text, its kind, numbers and currency are inside).
using DutyOn = std::function<double(double cost, double quantity)>;

// The note of a row whose settlement price per kilogram needs a net weight it does not have.
inline const QString kStpNoNetNote = QStringLiteral(" Нет веса нетто: СТП2+ не рассчитана.");

// The quantity a specific duty of a settlement per N kilograms counts: N itself for a duty
// per kilogram (or without a quantity column), else the pieces that fall on N kilograms,
// quantity x N / net. No value when that needs a net weight of 0.
std::optional<double> stpQuantity(bool kgOrNoQuantity, double n, double quantity, double net);

// The minimum price of a minimum text: the part before the first "|", 0 when there is
// no "|" or that part is no number.
double minimumPrice(const QString& minText);
// The row's VAT per cent: its text as a number, 18 when it is empty or no number.
double rowVatPercent(const QString& ndsText);
// The settlement net weight of the RF/RB group: the text when it is a number, else 1.
double stpNetGroup(const QString& stpText);
// The settlement net weight of the "СТП2+" columns: the text when it is a number, else 0.
double stpNetColumns(const QString& stpText);

// The columns of one customs area of a group.
struct AreaColumns {
  int its = 0, stoim = 0, plat = 0, stavkands = 0, platnds = 0, itog = 0;
};

// The row's inputs shared by the areas.
struct AreaRow {
  int row = 0;
  int netCol = 0;              // col_netto, 0 = none
  double net = 0;              // the row's net weight
  bool kgOrNoQuantity = true;  // the duty's unit is "кг" or the book has no quantity column
  double quantity = 0;         // the row's quantity
  bool secondNumber = false;   // the duty text has a second number
  int poshCol = 0;             // "Пошлина ставка+"
  QString ndsText;             // text_row_nds of the row
  QString stpText;             // EditStp
  DutyOn duty;
};

// One area of a group for one row: the cells, and the cost and duty that the area's sums
// grow by. The settlement columns of the area follow from stpColumns (the running index
// over areas and pairs): one per pair, empty when stpColumns is empty.
struct AreaResult {
  QVector<CellWrite> writes;
  double cost = 0;
  double duty = 0;
  bool noNet = false;  // settlement cells left empty for want of a net weight
};
AreaResult areaWrites(const AreaRow& in, const QString& minText, const AreaColumns& cols,
                      const QVector<SettlePair>& pairs, const QVector<int>& stpColumns);

// One "СТП2+" cell: the grid text by the mask, the sheet the number formatted to four
// decimals; no value (N = 0) leaves both empty.
CellWrite stpCell(int row, int col, std::optional<double> value, const QString& gridMask);

// The "СТП2+" value at the agreed price of one pair: V = price x N (0 when the price
// cell is no number), D on V with the quantity of stpQuantity. No value when N is 0 or
// the pieces need a net weight of 0 (*noNet is then set).
std::optional<double> stpAtAgreedPrice(const SettleVariant& v, std::optional<double> price,
                                       const QString& stpText, bool kgOrNoQuantity, double quantity,
                                       double net, const DutyOn& duty, bool* noNet = nullptr);

// The "СТП2+" value at the client's price: with a unit-price column its cell x N;
// otherwise the invoice cost / net x N, N of 0 taken as 1 for that case. A net weight of 0
// where the price needs one (the invoice form, a duty per piece) gives no value and sets
// row.noNet.
struct ClientStpRow {
  bool hasUnitPriceCol = false;
  std::optional<double> unitPrice;  // the unit-price cell, none when empty or no number
  std::optional<double> invoice;    // the invoice cell, none when no column or no number
  double net = 0;
  bool kgOrNoQuantity = true;
  double quantity = 0;
  bool noNet = false;
};
std::optional<double> stpAtClientPrice(const SettleVariant& v, ClientStpRow& row, double& n,
                                       const DutyOn& duty);

}  // namespace tv
