#pragma once
// The nomenclature tree as the tab shows it: a table model over the rows that show (five
// visible columns: number, code, description, unit, rate) and the delegate that draws
// the levels, indents, wrapped descriptions, open/closed marks and search highlights.
// The rows are a flat list in Id order, indented by their level, as the tree has always
// looked; the model also answers the program's per-row cells by number (cell()).
#include <QAbstractTableModel>
#include <QStringList>
#include <QStyledItemDelegate>

namespace tv {

class TnvedBrowser;
struct TnvedRow;

// ---- layout rules of the description column ----------------------------------------

// The level of a row: the dashes among the leading dashes and blanks of the trimmed
// description, plus 1 for a row that is not a root.
int tnvedLevel(const QString& infotnved, bool root);
// Characters per description line at a level: Round(1.5n) - 3n + 61 (half to even).
int tnvedLineWidth(int level);
// The description cut into lines of at most `width` characters (at most 6 lines, the
// last takes the rest), each cut after the last blank, "-", "," or "."; one line when it
// fits.
QStringList tnvedWrap(const QString& text, int width);
// Row height in pixels: 22 for a description that fits, else 14 per line + 4.
int tnvedRowHeight(const QString& infotnved, bool root);
// Left edge of the open/closed mark and of the first text line in the description cell.
int tnvedIconLeft(int level);
int tnvedTextLeft(int level, bool expandable, bool firstLine);

class TnvedTreeModel : public QAbstractTableModel {
 public:
  enum Role { IdRole = Qt::UserRole + 1 };
  explicit TnvedTreeModel(TnvedBrowser* browser, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // Call after the browser's shown rows changed.
  void reload();
  const TnvedRow* rowAt(int row) const;
  // The per-row cells: 0 number, 1 code, 2 description, 3 unit, 4 current rate, 5 Id,
  // 6 notes, 7 infotextall, 8 and 9 the dates, 10 stavka_work, 11 stavka, 13 infogroups,
  // 14 textgroups, 15 inforazdel, 20 notinn, 21 "1" at a root, 22 "1" when open.
  QString cell(int column, int row) const;

 private:
  TnvedBrowser* browser_;
};

class TnvedDelegate : public QStyledItemDelegate {
 public:
  explicit TnvedDelegate(TnvedBrowser* browser, QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // True when (x, y), relative to the description cell's top left, lies on the row's mark.
  static bool hitsIcon(const TnvedRow& row, int x, int y);
  // The column whose cell was clicked last (its background differs while the current
  // column is another one).
  int clickedColumn = 1;

 private:
  TnvedBrowser* browser_;
};

}  // namespace tv
