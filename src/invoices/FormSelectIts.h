#pragma once
// Chooses one of several matching agreed prices, and switches a price off or on again
// on the service.
#include <QDialog>
#include <QString>
#include <QVector>
#include <functional>

#include "invoices/InvoicePrices.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

class TFormSelectIts : public QDialog {
  Q_OBJECT
 public:
  explicit TFormSelectIts(QWidget* parent = nullptr);

  QLineEdit* Edit1 = nullptr;  // the row's description
  QLineEdit* Edit2 = nullptr;  // brand
  QLineEdit* Edit3 = nullptr;  // maker
  QTableWidget* StringGrid1 = nullptr;
  QPushButton* SelectBut = nullptr;  // "Выбрать"
  QPushButton* DelButton = nullptr;  // "Исключить"

  // Hidden cells beyond the visible columns.
  static constexpr int kColId = 7, kColNots = 8, kColPost = 9, kColDlt = 18, kColCount = 19;

  QString off_update_its;  // "1" exclude, "0" restore
  // The chooser's result (selest_data of the calculation).
  QString selest_data;

  // Empties the grid and fills one row per current record, the row's code in column 1
  // and the post's index in column 9. The selected row stays where it was when it
  // still exists.
  void fill(const QVector<tv::ItsRecord>& current, const QString& code, int postIndex);
  // Opens the chooser modally for a row and a post (the edits show the row's context),
  // with the selected row's choice preset; returns the choice, the preset when the window
  // was closed without one.
  QString choose(const QVector<tv::ItsRecord>& current, const QString& code, const QString& postName,
                 int postIndex, const QString& infnam, const QString& infstr, const QString& infprz);
  // The choice of the selected row: "[" column 4 "]{" column 6 "}".
  QString selectedChoice() const;

  // Called after the service confirmed an exclusion or a restore: the post's index, the
  // price's id and its new state in the cached replies ("Dell", or the state shown).
  std::function<void(int postIndex, const QString& id, const QString& state)> onStateChanged;

  void SelectButClick();
  void DelButtonClick();
  void StringGrid1Click();
  void StringGrid1DblClick();
  void DelIts();

 private:
  QString cellText(int row, int col) const;
  void setCellText(int row, int col, const QString& text);
  void paintRows();
};
