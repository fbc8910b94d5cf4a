#include "FileListView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QMimeData>
#include <QStackedWidget>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "FileListModel.h"
#include "FileListPane.h"
#include "FileTypeIcons.h"

namespace explorer {

namespace {

constexpr int kMaxDroppedNameLength = 255;
const QColor kBackground(254, 251, 239);

// Grids of the icon views: one caption per cell, so that thousands of items lay out at once.
constexpr QSize kLargeIconGrid(96, 72);
constexpr QSize kSmallIconGrid(168, 20);
constexpr QSize kListGrid(200, 20);

bool hasLocalFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  const QList<QUrl> urls = data->urls();
  return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl& url) { return url.isLocalFile(); });
}

// A name cut to the longest length the owner takes, never between the halves of a surrogate pair.
QString cutName(QString name) {
  if (name.size() <= kMaxDroppedNameLength) return name;
  qsizetype length = kMaxDroppedNameLength;
  if (name.at(length - 1).isHighSurrogate()) --length;
  name.truncate(length);
  return name;
}

QListView* makeListView(PaneHooks hooks, QListView::ViewMode mode, QListView::Flow flow, int icon,
                        QSize grid) {
  auto* view = new FileListPane<QListView>(std::move(hooks));
  view->setViewMode(mode);
  view->setFlow(flow);
  view->setWrapping(true);
  view->setMovement(QListView::Static);
  view->setResizeMode(QListView::Adjust);
  view->setIconSize(QSize(icon, icon));
  view->setGridSize(grid);
  view->setUniformItemSizes(true);
  view->setWordWrap(mode == QListView::IconMode);
  view->setTextElideMode(Qt::ElideRight);
  return view;
}

QTreeView* makeReportView(PaneHooks hooks) {
  auto* view = new FileListPane<QTreeView>(std::move(hooks));
  view->setRootIsDecorated(false);
  view->setItemsExpandable(false);
  view->setUniformRowHeights(true);
  view->setAllColumnsShowFocus(true);
  view->setIconSize(QSize(kSmallIconSize, kSmallIconSize));
  view->header()->setStretchLastSection(false);
  view->header()->setSectionsMovable(false);
  return view;
}

}  // namespace

FileListView::FileListView(QWidget* parent) : QWidget(parent) {
  model_ = new FileListModel(this);
  selection_ = new QItemSelectionModel(model_, this);
  connect(selection_, &QItemSelectionModel::selectionChanged, this,
          &FileListView::selectionChanged);

  QPalette colours = palette();
  colours.setColor(QPalette::Base, kBackground);
  setPalette(colours);

  PaneHooks hooks;
  hooks.isOwnDrag = [this](const QMimeData* data) {
    return data && data->data(FileListModel::kDragMimeType) == model_->dragTag();
  };
  hooks.acceptsShellDrop = [this](const QMimeData* data) {
    return dragAccept_ && hasLocalFile(data);
  };
  hooks.shellDropped = [this](const QMimeData& data) {
    if (onShellDrop_) onShellDrop_(droppedPaths(data));
  };
  hooks.ownDragOver = [this](int row) { emit dragOverRow(row); };
  hooks.ownDropped = [this] { emit internalDropped(); };
  hooks.renameStarted = [this] { emit renameStarted(); };
  hooks.renameFinished = [this](const QString& oldCaption, const QString& newCaption) {
    emit renameFinished(oldCaption, newCaption);
  };
  hooks.renameCancelled = [this] { emit renameCancelled(); };
  hooks.clicked = [this] { emit clicked(); };
  hooks.deleteKey = [this] { emit deleteKeyPressed(); };
  hooks.contextMenu = [this](const QPoint& position) { emit contextMenuRequested(position); };

  stack_ = new QStackedWidget(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack_);

  addView(makeListView(hooks, QListView::IconMode, QListView::LeftToRight, kLargeIconSize,
                       kLargeIconGrid));
  addView(makeListView(hooks, QListView::ListMode, QListView::LeftToRight, kSmallIconSize,
                       kSmallIconGrid));
  addView(
      makeListView(hooks, QListView::ListMode, QListView::TopToBottom, kSmallIconSize, kListGrid));
  auto* report = makeReportView(hooks);
  addView(report);
  report->header()->resizeSection(FileListModel::CaptionColumn, 320);
  report->header()->resizeSection(FileListModel::SizeColumn, 100);

  setViewStyle(ViewStyle::Report);
}

FileListView::~FileListView() = default;

void FileListView::addView(QAbstractItemView* view) {
  view->setModel(model_);
  QItemSelectionModel* own = view->selectionModel();
  view->setSelectionModel(selection_);
  delete own;
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  view->setDragEnabled(true);
  view->setAcceptDrops(true);
  view->setDropIndicatorShown(true);
  view->setDragDropMode(QAbstractItemView::DragDrop);
  view->setDefaultDropAction(Qt::MoveAction);
  views_[static_cast<size_t>(stack_->count())] = view;
  stack_->addWidget(view);
}

void FileListView::abandonRename() {
  for (QAbstractItemView* view : views_) dynamic_cast<RenameHost&>(*view).abandonRename();
}

void FileListView::setItems(std::vector<FileListItem> items) {
  abandonRename();
  model_->setItems(std::move(items));
}

int FileListView::count() const { return model_->rowCount(); }

QString FileListView::caption(int row) const {
  if (row < 0 || row >= count()) return {};
  return model_->items()[static_cast<size_t>(row)].caption;
}

QList<int> FileListView::selectedRows() const {
  QList<int> rows;
  for (const QModelIndex& index : selection_->selectedIndexes())
    if (index.column() == FileListModel::CaptionColumn) rows << index.row();
  std::sort(rows.begin(), rows.end());
  return rows;
}

int FileListView::firstSelectedRow() const {
  int first = -1;
  for (const QModelIndex& index : selection_->selectedIndexes())
    if (first < 0 || index.row() < first) first = index.row();
  return first;
}

void FileListView::selectRows(const QList<int>& rows) {
  QItemSelection chosen;
  for (int row : rows)
    if (row >= 0 && row < count()) chosen.select(model_->index(row, 0), model_->index(row, 0));
  selection_->select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (!chosen.isEmpty())
    selection_->setCurrentIndex(chosen.first().topLeft(), QItemSelectionModel::NoUpdate);
}

void FileListView::setViewStyle(ViewStyle style) {
  abandonRename();
  const bool focused = currentView() && currentView()->hasFocus();
  style_ = style;
  stack_->setCurrentWidget(currentView());
  // Focus given to the list goes to the view shown.
  setFocusProxy(currentView());
  if (selection_->currentIndex().isValid()) currentView()->scrollTo(selection_->currentIndex());
  if (focused) currentView()->setFocus();
}

FileListView::ViewStyle FileListView::viewStyle() const { return style_; }

QAbstractItemView* FileListView::currentView() const { return views_[static_cast<size_t>(style_)]; }

void FileListView::setDragAccept(bool accept) { dragAccept_ = accept; }

bool FileListView::dragAccept() const { return dragAccept_; }

void FileListView::setOnShellDrop(DropNotify handler) { onShellDrop_ = std::move(handler); }

QStringList FileListView::droppedPaths(const QMimeData& data) {
  QStringList paths;
  for (const QUrl& url : data.urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = cutName(url.toLocalFile());
    if (!path.isEmpty()) paths << path;
  }
  return paths;
}

}  // namespace explorer
