#pragma once
// The letters list's rows (StringGrid4): the shown columns 0-2 and the hidden ones that
// the other mail functions read by number. A letter's text (column 8) is read from the
// store when asked for, not held for thousands of rows. Its delegate is
// mail/LetterListDelegate.h.
#include <QAbstractTableModel>
#include <functional>

#include "mail/MailList.h"

namespace tv::mail {

class LetterListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit LetterListModel(QObject* parent = nullptr);
  void setRows(QVector<LetterListRow> rows);
  const QVector<LetterListRow>& rows() const { return rows_; }
  LetterListRow* rowAt(int row) { return row >= 0 && row < rows_.size() ? &rows_[row] : nullptr; }
  // The text of a cell by the documented column numbers ("" outside the list).
  QString cell(int row, int column) const;
  void setRead(int row);
  // Reads a letter's text (column 8).
  std::function<QString(qint64)> textOf;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QVector<LetterListRow> rows_;
};

}  // namespace tv::mail
