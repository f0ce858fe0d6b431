#pragma once

#include <QAbstractTableModel>

#include "conversion/record_table.h"

namespace window {

// The record table as the grid shows it: one cell of the grid per cell of
// the table, read only. The grid asks only for the cells it paints, so a
// table of any size shows at once.
class RecordTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit RecordTableModel(QObject* parent = nullptr)
      : QAbstractTableModel(parent) {}

  const conversion::RecordTable& Table() const { return table_; }
  // Replaces the whole table; views drop their selection.
  void SetTable(conversion::RecordTable table);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index,
                int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  conversion::RecordTable table_;
};

}  // namespace window
