#pragma once
// The explorer's file list: one model shown in four views (large icons, small icons, list, and a
// report with "File name" and "Size" columns), sharing one selection. It accepts files dropped
// from a file manager when DragAccept is set and hands them to OnShellDrop as local paths; it
// reports in-place renames, internal drags, the Delete key and clicks to its owner.

#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

class QAbstractItemView;
class QItemSelectionModel;
class QMimeData;
class QStackedWidget;

namespace explorer {

class FileListModel;

struct FileListItem {
  QString caption;
  QString sizeText;  // the "Size" column
  int icon = 4;  // index into the file-type icons: 0 .mp3, 1 .mp4, 2 .sm3, 3 .sm4, 4 other, 5 .mp2
};

class FileListView : public QWidget {
  Q_OBJECT

 public:
  enum class ViewStyle { Icon, SmallIcon, List, Report };
  using DropNotify = std::function<void(const QStringList& files)>;

  explicit FileListView(QWidget* parent = nullptr);
  ~FileListView() override;

  // The items, replacing all there were.
  void setItems(std::vector<FileListItem> items);
  int count() const;
  QString caption(int row) const;
  // Selected rows in list order; -1 when nothing is selected.
  QList<int> selectedRows() const;
  int firstSelectedRow() const;
  void selectRows(const QList<int>& rows);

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

 signals:
  void clicked();
  // The selection changed, by mouse or keyboard.
  void selectionChanged();
  void deleteKeyPressed();
  void renameStarted();
  void renameFinished(const QString& oldCaption, const QString& newCaption);
  void renameCancelled();
  // An internal drag (items of this list) is over row (-1: over no item) / was dropped.
  void dragOverRow(int row);
  void internalDropped();
  void contextMenuRequested(const QPoint& globalPosition);

 private:
  void addView(QAbstractItemView* view);
  void abandonRename();

  FileListModel* model_ = nullptr;
  QItemSelectionModel* selection_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  std::array<QAbstractItemView*, 4> views_{};  // by ViewStyle
  ViewStyle style_ = ViewStyle::Report;
  bool dragAccept_ = false;
  DropNotify onShellDrop_;
};

}  // namespace explorer
