/*
 * Carries results of the invoice calculation into the client grid and the Excel sheet in one pass.
 * The factory functions build a CellWrite whose optional parts say what is to be touched, and
 * applyWrites replays a list of them in order, so a later write to the same cell wins. Parts left
 * unset change nothing in either target.
 */
#include "invoices/InvoiceSettleCells.h"

#include "common/myfunc.h"
#include "invoices/ClientGrid.h"

namespace tv {

CellWrite CellWrite::gridOnly(int row, int col, const QString& grid) {
  CellWrite w;
  w.row = row;
  w.col = col;
  w.grid = grid;
  return w;
}

CellWrite CellWrite::num(int row, int col, double v, const QString& grid) {
  CellWrite w = gridOnly(row, col, grid);
  w.sheet = Sheet::Number;
  w.number = v;
  return w;
}

CellWrite CellWrite::txt(int row, int col, const QString& s, const QString& grid) {
  CellWrite w = gridOnly(row, col, grid);
  w.sheet = Sheet::Text;
  w.text = s;
  return w;
}

// The sheet gets both the formula and its computed value, while the grid shows only the given
// text.
CellWrite CellWrite::formula(int row, int col, const QString& f, double cached, const QString& grid) {
  CellWrite w = gridOnly(row, col, grid);
  w.sheet = Sheet::Formula;
  w.text = f;
  w.number = cached;
  return w;
}

QString cellName(int col, int row) { return myfunc::ColsExcel(col) + QString::number(row); }

void applyWrites(const QVector<CellWrite>& writes, int headerRow, ClientGridModel* grid,
                 excel::Worksheet* sheet) {
  for (const CellWrite& w : writes) {
    // A column below 1 drops the whole write, header and wrapping included.
    if (w.col < 1) continue;
    if (grid) {
      auto reach = [grid](int c, int r) {
        // Indexes count from 0 here, so reaching column 5 needs 6 columns; the max keeps the grid
        // from shrinking in the other direction.
        if (!grid->inside(c, r))
          grid->setSize(std::max(grid->ColCount(), c + 1), std::max(grid->RowCount(), r + 1));
      };
      if (w.header && headerRow >= 0) {
        reach(w.col, headerRow);
        grid->setCell(w.col, headerRow, *w.header);
      }
      // A set but empty text is still written and so blanks the cell.
      if (w.grid) {
        reach(w.col, w.row);
        grid->setCell(w.col, w.row, *w.grid);
      }
    }
    if (!sheet) continue;
    // The sheet counts rows from 1, so header row 0 goes to the grid only.
    if (w.header && headerRow >= 1) sheet->setText(headerRow, w.col, *w.header);
    excel::Format f;
    bool formatted = false;
    if (w.numberFormat) {
      f.setNumberFormat(*w.numberFormat);
      formatted = true;
    }
    if (w.fill) {
      f.setFillColor(*w.fill);
      formatted = true;
    }
    if (formatted && w.row >= 1) sheet->format(excel::Range(w.row, w.col), f);
    if (w.row >= 1) {
      switch (w.sheet) {
        case CellWrite::Sheet::None:
          break;
        case CellWrite::Sheet::Number:
          sheet->setNumber(w.row, w.col, w.number);
          break;
        case CellWrite::Sheet::Text:
          sheet->setText(w.row, w.col, w.text);
          break;
        case CellWrite::Sheet::Formula:
          sheet->setFormula(w.row, w.col, w.text, excel::Value::number(w.number));
          break;
      }
    }
    // Applies to the entire column, whatever the row of this write.
    if (w.wrap) sheet->formatColumns(w.col, w.col, excel::Format().setWrapText(true));
  }
}

}  // namespace tv
