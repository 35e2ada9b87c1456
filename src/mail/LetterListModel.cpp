/*
 * Serves the letters list from rows held in memory, which setRows() replaces as a whole. cell()
 * gives a column's text by number to other code, while data() gives the view its display text and,
 * under two user roles, the read mark and status that choose the row's colours.
 */
#include "mail/LetterListModel.h"

namespace tv::mail {

LetterListModel::LetterListModel(QObject* parent) : QAbstractTableModel(parent) {}

void LetterListModel::setRows(QVector<LetterListRow> rows) {
  // The swap has to lie between the two reset calls, or the view would keep using indexes into the
  // old rows.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

QString LetterListModel::cell(int row, int column) const {
  if (row < 0 || row >= rows_.size()) return {};
  const LetterListRow& r = rows_.at(row);
  switch (column) {
    case kColNumber:
      return QString::number(row + 1);
    case kColSubject:
      return r.subject;
    case kColDate:
      return r.dateShown();
    case kColId:
      return QString::number(r.id);
    case kColRead:
      return r.read ? QStringLiteral("True") : QStringLiteral("False");
    case kColOwner:
      return r.owner;
    case kColEmail:
      return r.email;
    case kColUid:
      return r.uid;
    case kColText:
      // Without a reader, or for a row marked as having no text, the cell is empty and nothing is
      // read.
      return textOf && !r.noText ? textOf(r.id) : QString();
    case kColStatus:
      return r.status;
    default:
      return {};
  }
}

void LetterListModel::setRead(int row) {
  if (row < 0 || row >= rows_.size()) return;
  rows_[row].read = true;
  // The whole row is reported, since the read mark takes part in the colours of its every cell.
  emit dataChanged(index(row, 0), index(row, kLetterColumns - 1));
}

int LetterListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}
int LetterListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kLetterColumns;
}

QVariant LetterListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const LetterListRow& r = rows_.at(index.row());
  // The text column shows nothing here, so that drawing the list never reads letter texts.
  if (role == Qt::DisplayRole)
    return index.column() == kColText ? QVariant() : QVariant(cell(index.row(), index.column()));
  if (role == Qt::UserRole) return r.read;
  if (role == Qt::UserRole + 1) return r.status;
  return {};
}

QVariant LetterListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == kColSubject) return QStringLiteral("Тема письма");
  if (section == kColDate) return QStringLiteral("Дата");
  return {};
}

}  // namespace tv::mail
