#pragma once
// Risk profiles of a row in the invoice calculation: the records of the row's reply and
// the risk columns they fill after the last result column.
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

#include "invoices/InvoiceSettleCells.h"

namespace tv {

// The risk records of the current row (NewFind_out_rsk) and the widest row so far.
struct RiskState {
  QStringList my_prikaz_rsk;   // <NM> the order
  QStringList my_tnved_rsk;    // <TNM>
  QStringList my_brend_rsk;    // <BD>
  QStringList my_utoch_rsk;    // <UT> the clarification
  QStringList my_country_rsk;  // <ZN> the risk price level
  QStringList my_edizm_rsk;    // <EDIZ>
  int my_rsk_cnt = 0;          // records of the current row
  int my_rsk = 0;              // the largest count seen in the run; sizes the arrays
};

// Reads a row's decoded risk reply into the state; an empty reply gives no records.
void NewFind_out_rsk(const QString& reply, RiskState& st);

// The risk columns start after the last result column L (last_cols): the first record
// fills L+2 to L+9, every further record r three columns from L + 4r + 7.
int riskGridColumns(int lastCols, int maxRecords);

// What the risk records of one row write. netCol 0: the book has no net column; net is
// the net cell's number, or none when that cell is not a number. poshCol is the column
// "Пошлина ставка+", poshRate its value in per cent.
QVector<CellWrite> riskWrites(const RiskState& st, int row, int lastCols, int netCol,
                              std::optional<double> net, int poshCol, double poshRate);

}  // namespace tv
