/*
 * Serves the file list's rows to Qt views from a vector of entries kept in the shared sort order,
 * with icons and type names taken from a per-model type cache. Rows come either all at once
 * through ReplaceEntries, which resets the model, or in batches through AddEntries, which sorts
 * each batch and then appends or merges it; Resort reorders the existing rows. Both reorderings
 * remap persistent indexes through an old-row-to-new-row table, so the selection and current row
 * stay on their entries.
 */
#include "files_list_model.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <algorithm>

#include "browser_texts.h"

TFilesListModel::TFilesListModel(QObject* parent) : QAbstractTableModel(parent) {}

int TFilesListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(entries_.size());
}

int TFilesListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TFilesListModel::data(const QModelIndex& index, int role) const {
  // A stale index whose row lies past the entries gets an empty value instead of reading out of
  // range.
  if (!index.isValid() || index.row() >= int(entries_.size())) return {};
  const TFileEntry& entry = entries_[size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case NameColumn: return entry.DisplayName;
        case SizeColumn: return entry.SizeText;
        // The parent row shows no type; every other row's type name comes from the cache, which
        // may fill itself on first use, hence the mutable member.
        case TypeColumn: return entry.IsParent ? QString() : types_.TypeName(entry);
        case ModifiedColumn: return FormatFileTime(entry.Modified);
        case AttrColumn: return entry.AttributeText;
      }
      return {};
    case Qt::DecorationRole:
      if (index.column() != NameColumn) return {};
      return types_.Lookup(entry).Icon;
    case Qt::ForegroundRole:
      // Marked rows are red, others use the palette's text colour; ToggleMark signals only this
      // role.
      return entry.Marked ? QColor(Qt::red) : QApplication::palette().color(QPalette::WindowText);
    case Qt::TextAlignmentRole:
      return index.column() == SizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                          : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ToolTipRole:
      return index.column() == NameColumn ? entry.FullPath : QVariant();
  }
  return {};
}

QVariant TFilesListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) {
    // The captions follow the Column enum's order, so a section number indexes them directly.
    static const char* const captions[] = {BrowserText::NameColumn, BrowserText::SizeColumn, BrowserText::TypeColumn,
                                           BrowserText::ModifiedColumn, BrowserText::AttrColumn};
    if (section >= 0 && section < ColumnCount) return QString::fromLatin1(captions[section]);
  }
  if (role == Qt::TextAlignmentRole && section == SizeColumn) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

void TFilesListModel::Clear() { ReplaceEntries({}); }

void TFilesListModel::ReplaceEntries(std::vector<TFileEntry>&& entries) {
  beginResetModel();
  entries_ = std::move(entries);
  // Sorting happens between the reset signals, so views never see the rows unsorted; the Type
  // column sorts by the same cached text it shows.
  SortEntries(entries_, SharedSortState(), [this](const TFileEntry& e) { return types_.TypeName(e); });
  endResetModel();
}

void TFilesListModel::AddEntries(std::vector<TFileEntry>&& batch) {
  if (batch.empty()) return;
  const TSortState state = SharedSortState();
  auto typeName = [this](const TFileEntry& e) { return types_.TypeName(e); };
  SortEntries(batch, state, typeName);
  auto less = [&](const TFileEntry& a, const TFileEntry& b) { return CompareEntries(a, b, state, typeName) < 0; };
  // If the sorted batch's first entry is not less than the last shown row, the whole batch belongs
  // at the end. Example: rows a,b,c and batch d,e become rows 3 to 4. Equal keys count as not
  // less, so ties go after existing rows.
  if (entries_.empty() || !less(batch.front(), entries_.back())) {
    // Everything goes after the shown rows: a plain insertion.
    const int first = int(entries_.size());
    beginInsertRows({}, first, first + int(batch.size()) - 1);
    entries_.insert(entries_.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    endInsertRows();
    return;
  }
  // Merge, remembering where each old row went so selections and the current row
  // stay on their entries.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<int> newRowOfOld(entries_.size());
  std::vector<TFileEntry> merged;
  merged.reserve(entries_.size() + batch.size());
  size_t i = 0, j = 0;
  while (i < entries_.size() || j < batch.size()) {
    // An old row is taken unless the batch entry sorts strictly before it, so on ties old rows
    // stay first. Example: old a,c and batch b give a (0 to 0), b, c (1 to 2).
    if (j == batch.size() || (i < entries_.size() && !less(batch[j], entries_[i]))) {
      newRowOfOld[i] = int(merged.size());
      merged.push_back(std::move(entries_[i++]));
    } else {
      merged.push_back(std::move(batch[j++]));
    }
  }
  entries_ = std::move(merged);
  QModelIndexList after;
  after.reserve(before.size());
  // Each persistent index moves to its old row's new position and keeps its column.
  for (const QModelIndex& index : before) after << createIndex(newRowOfOld[size_t(index.row())], index.column());
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TFilesListModel::Resort() {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<int> order(entries_.size());
  // Sorting row numbers rather than entries leaves the permutation behind to build newRowOfOld;
  // stable_sort keeps equal entries in their present order.
  for (size_t k = 0; k < order.size(); ++k) order[k] = int(k);
  const TSortState state = SharedSortState();
  auto typeName = [this](const TFileEntry& e) { return types_.TypeName(e); };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return CompareEntries(entries_[size_t(a)], entries_[size_t(b)], state, typeName) < 0;
  });
  std::vector<int> newRowOfOld(entries_.size());
  std::vector<TFileEntry> sorted;
  sorted.reserve(entries_.size());
  for (size_t k = 0; k < order.size(); ++k) {
    // Example: order [2,0,1] puts old row 2 first, so newRowOfOld becomes [1,2,0].
    newRowOfOld[size_t(order[k])] = int(k);
    sorted.push_back(std::move(entries_[size_t(order[k])]));
  }
  entries_ = std::move(sorted);
  QModelIndexList after;
  for (const QModelIndex& index : before) after << createIndex(newRowOfOld[size_t(index.row())], index.column());
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TFilesListModel::ToggleMark(int row) {
  // Rows outside the list are ignored.
  if (row < 0 || row >= int(entries_.size())) return;
  entries_[size_t(row)].Marked = !entries_[size_t(row)].Marked;
  // The whole row is repainted because the foreground colour applies to every column.
  emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::ForegroundRole});
}
