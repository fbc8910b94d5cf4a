/*
 * Shows one file model through a sorting proxy in four stacked views that share a selection model.
 * The constructor gives every pane the same hooks, so renames, clicks, keys and drags in whichever
 * view is shown become this widget's signals or a call to the drop handler. The selection and the
 * positions on screen are the proxy's and are mapped back to model rows before they are handed
 * out. Header clicks and callers both sort through sortBy, which keeps proxy, header and stored
 * state in step. The views are stored by ViewStyle, so they must be added in that order before
 * setViewStyle first runs.
 */
#include "FileListView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QMimeData>
#include <QSortFilterProxyModel>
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

// Counted in UTF-16 units, as QString::size does, and applied by droppedPaths to the whole path.
constexpr int kMaxDroppedNameLength = 255;
const QColor kBackground(254, 251, 239);

// Grids of the icon views: one caption per cell, so that thousands of items lay out at once.
constexpr QSize kLargeIconGrid(96, 72);
constexpr QSize kSmallIconGrid(168, 20);
constexpr QSize kListGrid(200, 20);

// One local file among the URLs is enough: a mixed drop is accepted here, and droppedPaths later
// leaves the other URLs out.
bool hasLocalFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  const QList<QUrl> urls = data->urls();
  return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl& url) { return url.isLocalFile(); });
}

// A name cut to the longest length the owner takes, never between the halves of a surrogate pair.
QString cutName(QString name) {
  if (name.size() <= kMaxDroppedNameLength) return name;
  qsizetype length = kMaxDroppedNameLength;
  // With 300 units and a high surrogate at index 254, the cut falls at 254 instead of 255, so the
  // whole pair goes rather than half of it staying.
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
  // CaptionDelegate also reads this grid: in ListMode a caption 260 pixels wide in a 200-pixel
  // cell gets a size hint of 200, and the rest is elided.
  view->setGridSize(grid);
  view->setUniformItemSizes(true);
  // Only the large-icon cells are tall enough for a second caption line; the other grids are 20
  // pixels high.
  view->setWordWrap(mode == QListView::IconMode);
  view->setTextElideMode(Qt::ElideRight);
  return view;
}

QTreeView* makeReportView(PaneHooks hooks) {
  auto* view = new FileListPane<QTreeView>(std::move(hooks));
  // The list is flat, so the tree's branch column and expanding are turned off and it reads as a
  // plain table.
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
  proxy_ = new QSortFilterProxyModel(this);
  proxy_->setSourceModel(model_);
  proxy_->setSortRole(FileListModel::SortRole);
  // Names compare without case by their characters, which also puts Hangul in dictionary order;
  // the locale's collation would put every capital first where the locale is "C".
  proxy_->setSortCaseSensitivity(Qt::CaseInsensitive);
  // New items (a listing after a change) take their places in the order shown.
  proxy_->setDynamicSortFilter(true);
  // Built on the proxy, so its indexes are positions as sorted; sourceRow must translate them
  // before they are used as model rows.
  selection_ = new QItemSelectionModel(proxy_, this);
  connect(selection_, &QItemSelectionModel::selectionChanged, this,
          &FileListView::selectionChanged);

  QPalette colours = palette();
  colours.setColor(QPalette::Base, kBackground);
  setPalette(colours);

  PaneHooks hooks;
  // Only a drag carrying this model's own tag counts as internal; a drag with another tag is
  // judged as a file drop instead.
  hooks.isOwnDrag = [this](const QMimeData* data) {
    return data && data->data(FileListModel::kDragMimeType) == model_->dragTag();
  };
  hooks.acceptsShellDrop = [this](const QMimeData* data) {
    return dragAccept_ && hasLocalFile(data);
  };
  hooks.shellDropped = [this](const QMimeData& data) {
    if (onShellDrop_) onShellDrop_(droppedPaths(data));
  };
  // Where a moved item lands is a place in the player's order: shown only in that order.
  hooks.acceptsOwnDrop = [this] { return sortKey_ == SortKey::PlayerOrder; };
  hooks.ownDragOver = [this](int viewRow) { emit dragOverRow(rowAtViewPosition(viewRow)); };
  hooks.ownDropped = [this] { emit internalDropped(); };
  // The pane knows only the global release point; comparing it with the top-level window's frame
  // means that a release over another part of the same window is not a drag out.
  hooks.dragEnded = [this](QPoint releasedAt) {
    dragEnded(!window()->frameGeometry().contains(releasedAt));
  };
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
  report->header()->resizeSection(FileListModel::DateColumn, 130);
  // A click on a header sorts by its column, the next click reverses, the third one returns to
  // the player's order.
  QHeaderView* header = report->header();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setSortIndicatorClearable(true);
  header->setSortIndicator(-1, Qt::AscendingOrder);
  // This connection is what makes a header click sort, as the tree view's own sorting is not
  // enabled. Sections are one below the SortKey values: section 1 becomes key 2, Size, and a
  // cleared indicator (-1) becomes PlayerOrder.
  connect(header, &QHeaderView::sortIndicatorChanged, this,
          [this](int section, Qt::SortOrder order) {
            sortBy(section < 0 ? SortKey::PlayerOrder : static_cast<SortKey>(section + 1), order);
          });
  report_ = report;

  setViewStyle(ViewStyle::Report);
}

FileListView::~FileListView() = default;

// Gives a view the shared proxy, selection and editing and drag settings, then files it under the
// next ViewStyle. The view must be a FileListPane, since abandonRename casts it to RenameHost.
void FileListView::addView(QAbstractItemView* view) {
  view->setModel(proxy_);
  QItemSelectionModel* own = view->selectionModel();
  view->setSelectionModel(selection_);
  // setModel made a selection model for this view, and setSelectionModel does not delete the one
  // it replaces.
  delete own;
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  // Needed after makeListView, where setMovement(Static) switched dragging off for the list views.
  view->setDragEnabled(true);
  view->setAcceptDrops(true);
  view->setDropIndicatorShown(true);
  view->setDragDropMode(QAbstractItemView::DragDrop);
  view->setDefaultDropAction(Qt::MoveAction);
  // The stack's count before the insertion is the view's index: the first view added gets 0, Icon,
  // and the fourth gets 3, Report.
  views_[static_cast<size_t>(stack_->count())] = view;
  stack_->addWidget(view);
}

void FileListView::abandonRename() {
  for (QAbstractItemView* view : views_) dynamic_cast<RenameHost&>(*view).abandonRename();
}

void FileListView::setItems(std::vector<FileListItem> items) {
  // Closing the editor first reports the rename as cancelled while the old items are still in
  // place.
  abandonRename();
  model_->setItems(std::move(items));
}

int FileListView::count() const { return model_->rowCount(); }

QString FileListView::caption(int row) const {
  if (row < 0 || row >= count()) return {};
  return model_->items()[static_cast<size_t>(row)].caption;
}

int FileListView::sourceRow(const QModelIndex& viewIndex) const {
  return viewIndex.isValid() ? proxy_->mapToSource(viewIndex).row() : -1;
}

// Example: if sorting shows model row 5 at the top, view position 0 gives 5. A position past the
// end gives an invalid proxy index and so -1.
int FileListView::rowAtViewPosition(int viewRow) const {
  return viewRow < 0 ? -1 : sourceRow(proxy_->index(viewRow, 0));
}

QList<int> FileListView::selectedRows() const {
  QList<int> rows;
  // Whole rows are selected, so each one appears once per column; keeping the caption column
  // counts it once. The sort that follows is needed because the selection comes in no promised
  // order.
  for (const QModelIndex& index : selection_->selectedIndexes())
    if (index.column() == FileListModel::CaptionColumn) rows << sourceRow(index);
  std::sort(rows.begin(), rows.end());
  return rows;
}

int FileListView::firstSelectedRow() const {
  const QList<int> rows = selectedRows();
  return rows.isEmpty() ? -1 : rows.first();
}

// Replaces the selection; rows out of range are skipped, and if none remain the selection is
// cleared.
void FileListView::selectRows(const QList<int>& rows) {
  QItemSelection chosen;
  for (int row : rows) {
    if (row < 0 || row >= count()) continue;
    const QModelIndex shown = proxy_->mapFromSource(model_->index(row, 0));
    chosen.select(shown, shown);
  }
  // Rows widens each caption index to its full row. The current index is then moved with NoUpdate,
  // so that keyboard moves start from the first chosen row without changing the selection.
  selection_->select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (!chosen.isEmpty())
    selection_->setCurrentIndex(chosen.first().topLeft(), QItemSelectionModel::NoUpdate);
}

void FileListView::sortBy(SortKey key, Qt::SortOrder order) {
  if (key == SortKey::PlayerOrder) order = Qt::AscendingOrder;
  // Also ends the recursion: setSortIndicator below makes the header signal back into sortBy,
  // which finds the key and order already stored. The fields must therefore be set before the
  // header is touched.
  if (key == sortKey_ && order == sortOrder_) return;
  sortKey_ = key;
  sortOrder_ = order;
  // Column -1 gives the views the model's own order back.
  const int column = static_cast<int>(key) - 1;
  proxy_->sort(column, order);
  report_->header()->setSortIndicator(column, order);
  if (const QModelIndex current = selection_->currentIndex(); current.isValid())
    currentView()->scrollTo(current);
  emit sortChanged(key, order);
}

void FileListView::setViewStyle(ViewStyle style) {
  abandonRename();
  // Read before style_ changes, because currentView follows style_ and would then name the new
  // view, which cannot have the focus yet.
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

void FileListView::setDragOutUrls(DragOutUrls urls) {
  // Copied before the move below: dragEnded asks this copy for the files again once the drag is
  // over.
  dragOutUrls_ = urls;
  model_->setDragUrls(std::move(urls));
}

QMimeData* FileListView::dragData() const {
  QModelIndexList indexes;
  // These are the model's own indexes, not the proxy's, because mimeData is called on the model
  // directly.
  for (int row : selectedRows()) indexes << model_->index(row, 0);
  return model_->mimeData(indexes);
}

// Reports nothing for a release inside the window or an empty selection. Otherwise the provider is
// asked again, and having no provider counts the same as its returning no URLs.
void FileListView::dragEnded(bool releasedOutside) {
  const QList<int> rows = selectedRows();
  if (!releasedOutside || rows.isEmpty()) return;
  if (!dragOutUrls_ || dragOutUrls_(rows).isEmpty()) emit outwardDragUnserved(rows);
}

QStringList FileListView::droppedPaths(const QMimeData& data) {
  QStringList paths;
  // The order of the drop is kept and repeated files stay repeated.
  for (const QUrl& url : data.urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = cutName(url.toLocalFile());
    if (!path.isEmpty()) paths << path;
  }
  return paths;
}

}  // namespace explorer
