/*
 * Presents a vector of items as a flat table for Qt's views, where a row number is the index into
 * that vector. The list changes only as a whole, through a model reset, and the views then ask for
 * texts, icons and sort values by role. For a drag the model packs its own tag and, when a
 * callback supplies them, the URLs of the dragged rows.
 */
#include "FileListModel.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMimeData>
#include <algorithm>
#include <array>
#include <utility>

#include "FileTypeIcons.h"

namespace explorer {

namespace {

// The icons are made once, on the first request for a decoration, and shared by all models of the
// process.
const std::array<QIcon, kFileTypeIconCount>& icons() {
  static const std::array<QIcon, kFileTypeIconCount> all = [] {
    std::array<QIcon, kFileTypeIconCount> made;
    for (int kind = 0; kind < kFileTypeIconCount; ++kind)
      made[static_cast<size_t>(kind)] = fileTypeIcon(kind);
    return made;
  }();
  return all;
}

}  // namespace

const QString FileListModel::kDragMimeType = QStringLiteral("application/x-playerexplorer-items");
const QString FileListModel::kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm");

// The tag is the process id in decimal, a colon and this object's address in hexadecimal, such as
// "4021:55d0". The first part tells processes apart, the second the models living in one process.
FileListModel::FileListModel(QObject* parent)
    : QAbstractTableModel(parent),
      dragTag_(QByteArray::number(QCoreApplication::applicationPid()) + ':' +
               QByteArray::number(reinterpret_cast<quintptr>(this), 16)) {}

// The items must be replaced between the two reset calls: views drop their indexes and selection
// then, so none keeps pointing at a row of the old list.
void FileListModel::setItems(std::vector<FileListItem> items) {
  beginResetModel();
  items_ = std::move(items);
  endResetModel();
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells of a table have no children.
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const FileListItem& item = items_[static_cast<size_t>(index.row())];
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      if (column == CaptionColumn) return item.caption;
      if (column == SizeColumn) return item.sizeText;
      return item.modified.isValid() ? item.modified.toString(kDateFormat) : QString();
    // Sizes go out as numbers because text would sort "1000" before "900".
    case SortRole:
      if (column == CaptionColumn) return item.caption;
      if (column == SizeColumn) return QVariant::fromValue<qint64>(item.size);
      return item.modified;
    case Qt::DecorationRole:
      if (column != CaptionColumn) return {};
      // std::array does not check its subscript, so an icon number out of range is replaced by the
      // general one.
      return icons()[static_cast<size_t>(
          item.icon >= 0 && item.icon < kFileTypeIconCount ? item.icon : kOtherFileIcon)];
    case Qt::TextAlignmentRole:
      return column == SizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
      return {};
  }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) {
    if (section == CaptionColumn) return tr("File name");
    return section == SizeColumn ? tr("Size") : tr("Date");
  }
  if (role == Qt::TextAlignmentRole && section == SizeColumn)
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
  // The invalid index stands for the empty area outside the rows, which accepts drops as well.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
                        Qt::ItemIsDropEnabled | Qt::ItemNeverHasChildren;
  if (index.column() == CaptionColumn) flags |= Qt::ItemIsEditable;
  return flags;
}

QStringList FileListModel::mimeTypes() const { return {kDragMimeType}; }

// The caller takes ownership of the returned object. A selected row arrives as one index per
// column, so rows 5 and 2 may come as six indexes; they are reduced to 2, 5 before the callback
// sees them.
QMimeData* FileListModel::mimeData(const QModelIndexList& indexes) const {
  auto* data = new QMimeData;
  data->setData(kDragMimeType, dragTag_);
  QList<int> rows;
  for (const QModelIndex& index : indexes)
    if (index.isValid() && !rows.contains(index.row())) rows << index.row();
  std::sort(rows.begin(), rows.end());
  // Without URLs the data holds the tag alone, so no files are offered to other programs.
  if (dragUrls_ && !rows.isEmpty())
    if (const QList<QUrl> urls = dragUrls_(rows); !urls.isEmpty()) data->setUrls(urls);
  return data;
}

// A move within the list, a copy of the files to a file manager.
Qt::DropActions FileListModel::supportedDragActions() const {
  return Qt::MoveAction | Qt::CopyAction;
}

// The base class allows only copying, which would rule out moves within the list.
Qt::DropActions FileListModel::supportedDropActions() const {
  return Qt::MoveAction | Qt::CopyAction;
}

}  // namespace explorer
