#pragma once
// The file list's items as a table in the player's order: the caption (editable in place, though
// an edit never changes the model: the owner renames on the player and lists again), the size
// text and the date. SortRole gives what a column sorts by: the name, the size in bytes, the date.
// Drags of its items carry a tag naming the list they come from, so that a drop can tell its own
// items from files of a file manager, and the items' files as URLs when the owner has them.

#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <vector>

#include "FileListView.h"

namespace explorer {

class FileListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { CaptionColumn, SizeColumn, DateColumn, ColumnCount };
  static constexpr int SortRole = Qt::UserRole;
  static const QString kDragMimeType;
  // How the date column writes a date: the same everywhere, and it reads in the order it sorts.
  static const QString kDateFormat;

  explicit FileListModel(QObject* parent = nullptr);

  void setItems(std::vector<FileListItem> items);
  const std::vector<FileListItem>& items() const { return items_; }
  // What this model's drags carry, unique to the model within the machine.
  const QByteArray& dragTag() const { return dragTag_; }
  // The local files that stand for the given rows in a drag; none when they are not at hand.
  using DragUrls = std::function<QList<QUrl>(const QList<int>& rows)>;
  void setDragUrls(DragUrls urls) { dragUrls_ = std::move(urls); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override;
  Qt::DropActions supportedDropActions() const override;

 private:
  std::vector<FileListItem> items_;
  QByteArray dragTag_;
  DragUrls dragUrls_;
};

}  // namespace explorer
