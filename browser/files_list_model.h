// The file list's rows: the entry records in the list's order, answered on request
// (captions, icons, sub-items) the way an owner-data list view asks for them.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "file_type_info.h"
#include "folder_listing.h"

class TFilesListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum Column { NameColumn, SizeColumn, TypeColumn, ModifiedColumn, AttrColumn, ColumnCount };

  explicit TFilesListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const std::vector<TFileEntry>& Entries() const { return entries_; }
  const TFileEntry& EntryAt(int row) const { return entries_[size_t(row)]; }

  void Clear();
  // Merges a batch into the ordered rows (rows already shown keep their identity).
  void AddEntries(std::vector<TFileEntry>&& batch);
  void ReplaceEntries(std::vector<TFileEntry>&& entries);
  // Orders the rows afresh by the shared sort state.
  void Resort();
  void ToggleMark(int row);
  QString TypeName(const TFileEntry& entry) const { return types_.TypeName(entry); }

private:
  std::vector<TFileEntry> entries_;
  mutable TFileTypeCache types_;
};
