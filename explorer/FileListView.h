#pragma once
// The explorer's file list: one model in the player's order shown in four views (large icons,
// small icons, list, and a report with "File name", "Size" and "Date" columns), sharing one
// selection. The views may show the files sorted by name, size or date (the report's header or
// sortBy); whatever they show, every row this class takes or gives is the file's index in the
// player's order, so that what is done to a selected row reaches that file. Moving its own items
// within the list is possible only in the player's order. It accepts files dropped from a file
// manager when DragAccept is set and hands them to OnShellDrop as local paths; it reports in-place
// renames, internal drags, the Delete key and clicks to its owner. Its items drag out to a file
// manager as the files the owner's DragOutUrls gives; a drag out that had none is reported.

#include <QDateTime>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

class QAbstractItemView;
class QItemSelectionModel;
class QMimeData;
class QModelIndex;
class QSortFilterProxyModel;
class QStackedWidget;
class QTreeView;

namespace explorer {

class FileListModel;

struct FileListItem {
  QString caption;
  QString sizeText;  // the "Size" column
  int icon = 4;  // index into the file-type icons: 0 .mp3, 1 .mp4, 2 .sm3, 3 .sm4, 4 other, 5 .mp2
  qint64 size = 0;       // bytes, what the size column sorts by
  QDateTime modified{};  // the "Date" column; invalid when the player gave none
};

class FileListView : public QWidget {
  Q_OBJECT

 public:
  enum class ViewStyle { Icon, SmallIcon, List, Report };
  // What the views are sorted by; PlayerOrder is the order the player keeps (and plays) them in.
  enum class SortKey { PlayerOrder, Name, Size, Date };
  Q_ENUM(SortKey)
  using DropNotify = std::function<void(const QStringList& files)>;
  // The local files of the given rows for a drag out of the list; none when not all are at hand.
  using DragOutUrls = std::function<QList<QUrl>(const QList<int>& rows)>;

  explicit FileListView(QWidget* parent = nullptr);
  ~FileListView() override;

  // The items in the player's order, replacing all there were; the views keep their sorting.
  void setItems(std::vector<FileListItem> items);
  int count() const;
  // Rows here are indexes in the player's order, however the views are sorted.
  QString caption(int row) const;
  // Selected rows in the player's order; -1 when nothing is selected.
  QList<int> selectedRows() const;
  int firstSelectedRow() const;
  void selectRows(const QList<int>& rows);
  // The row the views show at position viewRow (from the top); -1 when there is none.
  int rowAtViewPosition(int viewRow) const;

  void sortBy(SortKey key, Qt::SortOrder order = Qt::AscendingOrder);
  SortKey sortKey() const { return sortKey_; }
  Qt::SortOrder sortOrder() const { return sortOrder_; }

  void setViewStyle(ViewStyle style);
  ViewStyle viewStyle() const;
  // The view now shown (for tests and accessibility).
  QAbstractItemView* currentView() const;

  // Files dropped from a file manager: accepted only while DragAccept is set. Without a handler
  // a drop is accepted and ignored.
  void setDragAccept(bool accept);
  bool dragAccept() const;
  void setOnShellDrop(DropNotify handler);
  // The local paths of a drop as the handler receives them: file:// URLs only, each cut to 255
  // characters at a whole character, empty ones left out.
  static QStringList droppedPaths(const QMimeData& data);

  void setDragOutUrls(DragOutUrls urls);
  // What a drag of the selected rows carries: the list's tag and, when at hand, the files.
  QMimeData* dragData() const;
  // A drag of the selection ended, released outside the window or not: a drag out that carried
  // no files is reported as outwardDragUnserved.
  void dragEnded(bool releasedOutside);

 signals:
  void clicked();
  // The selection changed, by mouse or keyboard.
  void selectionChanged();
  void deleteKeyPressed();
  void renameStarted();
  void renameFinished(const QString& oldCaption, const QString& newCaption);
  void renameCancelled();
  // The views' sorting changed, by the header or by sortBy.
  void sortChanged(SortKey key, Qt::SortOrder order);
  // An internal drag (items of this list) is over row (-1: over no item) / was dropped; only
  // while the views show the player's order.
  void dragOverRow(int row);
  void internalDropped();
  void contextMenuRequested(const QPoint& globalPosition);
  // The selected rows were dragged out of the window while their files were not at hand.
  void outwardDragUnserved(const QList<int>& rows);

 private:
  void addView(QAbstractItemView* view);
  void abandonRename();
  int sourceRow(const QModelIndex& viewIndex) const;

  FileListModel* model_ = nullptr;
  // Between the model and the views: the sorting.
  QSortFilterProxyModel* proxy_ = nullptr;
  SortKey sortKey_ = SortKey::PlayerOrder;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  QItemSelectionModel* selection_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QTreeView* report_ = nullptr;
  std::array<QAbstractItemView*, 4> views_{};  // by ViewStyle
  ViewStyle style_ = ViewStyle::Report;
  bool dragAccept_ = false;
  DropNotify onShellDrop_;
  DragOutUrls dragOutUrls_;
};

}  // namespace explorer
