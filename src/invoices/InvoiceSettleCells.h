#pragma once
// One result cell of the invoice calculation, written the same way into the client grid
// and into the working copy's sheet: the grid gets a text, the sheet a number, a text or
// a formula with its computed value. The row steps build lists of these, so the values
// can be checked without a window or a workbook.
#include <QColor>
#include <QString>
#include <QVector>
#include <optional>

#include "excel/Workbook.h"

namespace tv {
class ClientGridModel;

struct CellWrite {
  int col = 0;
  int row = 0;
  std::optional<QString> header;  // written into the header row of both
  std::optional<QString> grid;    // the grid's text; unset: the grid cell stays
  enum class Sheet { None, Number, Text, Formula } sheet = Sheet::None;
  double number = 0;  // the number, or the formula's computed value
  QString text;       // the text, or the formula
  bool wrap = false;  // the sheet column wraps its text
  std::optional<QString> numberFormat;
  std::optional<QColor> fill;

  static CellWrite gridOnly(int row, int col, const QString& grid);
  static CellWrite num(int row, int col, double v, const QString& grid);
  static CellWrite txt(int row, int col, const QString& s, const QString& grid);
  static CellWrite formula(int row, int col, const QString& f, double cached, const QString& grid);
};

// Writes the cells: headers into headerRow (the header row of the data, inl_client) of
// the grid and the sheet, values into their own rows. A null grid or sheet is skipped.
void applyWrites(const QVector<CellWrite>& writes, int headerRow, ClientGridModel* grid,
                 excel::Worksheet* sheet);

// L(c): the column's letters followed by the row number ("C12").
QString cellName(int col, int row);

}  // namespace tv
