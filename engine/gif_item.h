// Base of the document's items and the owning lists that hold frames and extensions.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gif_errors.h"
#include "gif_types.h"

class TStream;
class TGifDocument;

// Forwards a warning to the document's warning event (nothing without a document).
void ReportDocumentWarning(TGifDocument* document, TPersistent* sender, WarningSeverity severity,
                           const std::string& message);

class TGifItem : public TPersistent {
public:
  explicit TGifItem(TGifDocument* owner) : owner_(owner) {}
  TGifItem(const TGifItem&) = delete;
  TGifItem& operator=(const TGifItem&) = delete;

  TGifDocument* OwnerDocument() const { return owner_; }
  virtual GIFVersion RequiredVersion() const { return Version87a; }
  virtual void ReportWarning(WarningSeverity severity, const std::string& message);
  virtual void SaveToStream(TStream& stream) = 0;
  virtual void LoadFromStream(TStream& stream) = 0;
  // Creates (or empties) the file and writes this item; the old file is replaced
  // only once the new bytes are complete.
  void WriteToFile(const std::string& fileName);
  void ReadFromFile(const std::string& fileName);

protected:
  TGifDocument* owner_;
};

// An owning list: deleting an item frees it, destroying the list frees all items.
template <class T>
class TGifList : public TPersistent {
public:
  explicit TGifList(TGifDocument* owner) : owner_(owner) {}
  TGifList(const TGifList&) = delete;
  TGifList& operator=(const TGifList&) = delete;
  ~TGifList() override { ClearItems(); }

  int ItemCount() const { return int(items_.size()); }
  T* ItemAt(int index) const {
    if (index < 0 || index >= ItemCount()) throw EListError(index);
    return items_[size_t(index)].get();
  }
  int IndexOf(const T* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].get() == item) return int(i);
    return -1;
  }
  int AppendItem(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return ItemCount() - 1;
  }
  void DeleteItem(int index) {
    std::unique_ptr<T> item = TakeAt(index);
    item.reset();  // the item may still look at the list while it goes
  }
  void MoveItem(int from, int to) {
    if (from == to) return;
    std::unique_ptr<T> item = TakeAt(from);
    if (to < 0 || to > ItemCount()) throw EListError(to);
    items_.insert(items_.begin() + to, std::move(item));
  }
  std::unique_ptr<T> DetachItem(const T* item) {
    int index = IndexOf(item);
    return index < 0 ? nullptr : TakeAt(index);
  }
  // Removes and frees the item wherever it is in the list.
  void Remove(const T* item) {
    int index = IndexOf(item);
    if (index >= 0) DeleteItem(index);
  }
  // From the last item back, so a long list empties in one pass.
  void ClearItems() {
    while (!items_.empty()) {
      std::unique_ptr<T> item = std::move(items_.back());
      items_.pop_back();
      item.reset();  // the item may still look at the list while it goes
    }
  }
  TGifDocument* OwnerDocument() const { return owner_; }
  void ReportWarning(WarningSeverity severity, const std::string& message) {
    ReportDocumentWarning(owner_, this, severity, message);
  }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

protected:
  std::unique_ptr<T> TakeAt(int index) {
    if (index < 0 || index >= ItemCount()) throw EListError(index);
    std::unique_ptr<T> item = std::move(items_[size_t(index)]);
    items_.erase(items_.begin() + index);
    return item;
  }

  TGifDocument* owner_;
  std::vector<std::unique_ptr<T>> items_;
};
