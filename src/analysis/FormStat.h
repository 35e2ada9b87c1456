#pragma once
// The window "Примеры декларирования": the declaration examples of one statistics
// search. The design-time instance is never shown; every search opens a copy of its own
// (a parentless window with its own taskbar entry) that keeps its rows, post entries,
// total and search parameters. Closing hides a copy; copies are deleted with the
// design-time instance at program end.
#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include "analysis/StatFilter.h"
#include "analysis/StatSearch.h"

class QLabel;
class QListWidget;
class QTabWidget;
class QTableView;
class QToolButton;

namespace tv {
class ClickPanel;

// The rows a result window shows: 14 columns of the 16 stored values per row.
class StatRowsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_.size(); }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 14; }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  // The rows shown (each 16 values); an empty list shows one empty row.
  void setRows(QVector<QStringList> rows);
  // The lines each shown row's description takes (computed with the rows).
  int lines(int row) const { return wraps_.value(row).size(); }
  const QVector<QStringList>& rows() const { return rows_; }
  QString cell(int row, int column) const { return rows_.value(row).value(column); }
  // The header texts, columns 0 to 13 (those of the current search unless set).
  void setHeaders(const QStringList& headers) { headers_ = headers; }
  const QStringList& headers() const { return headers_; }

 private:
  QVector<QStringList> rows_;
  QVector<QStringList> wraps_;  // the description's lines per row
  QStringList headers_ = stat::gridHeaders();
};

}  // namespace tv

class TFormStat : public QDialog {
  Q_OBJECT
 public:
  explicit TFormStat(QWidget* parent = nullptr);
  ~TFormStat() override;

  // A new result window for a search, filled and shown.
  static TFormStat* openResult(const tv::stat::SearchParams& params, const QStringList& records,
                               const QString& cntdek);
  // A result window of an older request: its tab caption, its rows (16 values each,
  // no marks and no posts) and the older headers.
  static TFormStat* openOlder(const QString& caption, const QVector<QStringList>& rows);
  // The result windows opened so far (still alive).
  static QList<TFormStat*> resultWindows();
  // Deletes every result window (the design-time instance does it at program end).
  static void deleteResultWindows();

  // Fills the window with the rows of a search.
  void fill(const tv::stat::SearchParams& params, const QStringList& records, const QString& cntdek);

  void ButCloseClick();
  // Both lists' rules and the rows that pass them (either list's check box).
  void CheckListBox1ClickCheck();
  void SpeedButton1Click();  // also Panel1
  void SpeedButton2Click();  // also Panel4
  void ComboCustomsDropDown();
  void ComboCustomsCloseUp();
  void SG1Click();
  void SG1DblClick();
  void SBFollowClick();
  // Ctrl+C: the selected block with its headers.
  void copySelection();
  // Each shown row as tall as its description's lines.
  void applyRowHeights();

  // the window's own search
  tv::stat::SearchParams params;
  QVector<QStringList> storedRows;           // 16 values per record
  QVector<tv::stat::PostEntry> postEntries;  // parallel to CheckListBox1's items
  int total = 0;

  QLabel *Panel2 = nullptr, *Panel3 = nullptr;          // "Пост:", "Признак КТС:"
  tv::ClickPanel *Panel1 = nullptr, *Panel4 = nullptr;  // the two summaries
  QLabel* Panel5 = nullptr;                             // the count line
  QToolButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SBFollow = nullptr, *ButClose = nullptr;
  QListWidget *CheckListBox1 = nullptr, *CheckListBox2 = nullptr;  // posts, КТС marks
  QTabWidget* PageControl3 = nullptr;
  QWidget* TabSheet8 = nullptr;
  QTableView* SG1 = nullptr;
  tv::StatRowsModel* model = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  int clicked_[2] = {-1, -1};  // the last clicked item of the post and the КТС list
  bool filtering_ = false;
};
