/*
 * Feeds the grid from a record table that SetTable swaps whole; the views then ask for the counts
 * and for single cell texts as they need them.
 */
#include "window/record_table_model.h"

namespace window {

void RecordTableModel::SetTable(conversion::RecordTable table) {
  beginResetModel();
  table_ = std::move(table);
  endResetModel();
}

// A valid parent is a cell, and cells have no rows beneath them.
int RecordTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : table_.RowCount();
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : table_.ColumnCount();
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() ||
      (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
    return QVariant();
  }
  const std::string_view cell = table_.Cell(index.column(), index.row());
  // An empty cell still displays as an empty string.
  if (role == Qt::ToolTipRole && cell.empty()) return QVariant();
  return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace window
