#pragma once
// One of the file list's four views (a QListView or the report's QTreeView) with what the list
// adds to it: in-place renames that never touch the model, drags of its own items and drops
// of files from a file manager, the Delete key, clicks and context-menu requests. The list decides
// through the hooks; the view only reports.

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDropEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <functional>
#include <utility>

namespace explorer {

struct PaneHooks {
  std::function<bool(const QMimeData*)> isOwnDrag;
  std::function<bool(const QMimeData*)> acceptsShellDrop;
  // Whether the list's own items may be moved by a drop now.
  std::function<bool()> acceptsOwnDrop;
  std::function<void(const QMimeData&)> shellDropped;
  // The row is the view's, counted from the top as shown; -1 over no item.
  std::function<void(int viewRow)> ownDragOver;
  std::function<void()> ownDropped;
  // A drag of the view's items ended, the pointer then at releasedAt (global).
  std::function<void(QPoint releasedAt)> dragEnded;
  std::function<void()> renameStarted;
  std::function<void(const QString& oldCaption, const QString& newCaption)> renameFinished;
  std::function<void()> renameCancelled;
  std::function<void()> clicked;
  std::function<void()> deleteKey;
  std::function<void(const QPoint& globalPosition)> contextMenu;
};

// Reports every caption editor it makes: editing has begun.
class CaptionDelegate : public QStyledItemDelegate {
 public:
  CaptionDelegate(std::function<void(QWidget*, const QModelIndex&)> opened, QObject* parent)
      : QStyledItemDelegate(parent), opened_(std::move(opened)) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (editor) opened_(editor, index);
    return editor;
  }

  // In a view laid out on a grid an item is no wider than its cell, so that a long caption ends in
  // an ellipsis instead of being drawn over the next column.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (const auto* list = qobject_cast<const QListView*>(option.widget);
        list && list->gridSize().isValid() && list->viewMode() == QListView::ListMode)
      size.setWidth(std::min(size.width(), list->gridSize().width()));
    return size;
  }

  // The whole caption as a tooltip, on the items whose caption is cut.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (!event || event->type() != QEvent::ToolTip || !index.isValid() || index.column() != 0)
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QRect textRect =
        view->style()->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    if (item.fontMetrics.horizontalAdvance(item.text) > textRect.width())
      QToolTip::showText(event->globalPos(), item.text, view->viewport(), option.rect);
    else
      QToolTip::hideText();
    return true;
  }

 private:
  std::function<void(QWidget*, const QModelIndex&)> opened_;
};

// What the list asks of every pane, whatever its view class.
class RenameHost {
 public:
  virtual ~RenameHost() = default;
  // Closes an open caption editor as cancelled.
  virtual void abandonRename() = 0;
};

template <class View>
class FileListPane : public View, public RenameHost {
 public:
  explicit FileListPane(PaneHooks hooks) : hooks_(std::move(hooks)) {
    this->setItemDelegate(new CaptionDelegate(
        [this](QWidget* editor, const QModelIndex& index) { editorOpened(editor, index); }, this));
  }

  void abandonRename() override {
    if (editor_) closeEditor(editor_, QAbstractItemDelegate::RevertModelCache);
  }

 protected:
  using View::edit;
  // F2 renames the row's caption whichever column of the row is current.
  bool edit(const QModelIndex& index, QAbstractItemView::EditTrigger trigger,
            QEvent* event) override {
    const QModelIndex target =
        trigger == QAbstractItemView::EditKeyPressed ? index.siblingAtColumn(0) : index;
    // A click on one row of several selected ones chooses that row; it does not rename it.
    if (trigger == QAbstractItemView::SelectedClicked && pressedInSeveral_) return false;
    return View::edit(target, trigger, event);
  }

  void mousePressEvent(QMouseEvent* event) override {
    pressedInSeveral_ = this->selectionModel() &&
                        this->selectionModel()->selectedRows().size() > 1 &&
                        this->selectionModel()->isRowSelected(
                            this->indexAt(event->position().toPoint()).row(), QModelIndex());
    View::mousePressEvent(event);
  }

  // The edited text is taken here and never written into the model.
  void commitData(QWidget* editor) override {
    if (editor != editor_) return View::commitData(editor);
    if (const auto* line = qobject_cast<QLineEdit*>(editor)) {
      newCaption_ = line->text();
      committed_ = true;
    }
  }

  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
    if (editor != editor_ || !editor_) return View::closeEditor(editor, hint);
    editor_ = nullptr;
    const bool committed = std::exchange(committed_, false);
    // An edit ends here: Tab does not go on to edit the next caption.
    const bool movesOn = hint == QAbstractItemDelegate::EditNextItem ||
                         hint == QAbstractItemDelegate::EditPreviousItem;
    View::closeEditor(editor, movesOn ? QAbstractItemDelegate::NoHint : hint);
    if (committed)
      hooks_.renameFinished(oldCaption_, newCaption_);
    else
      hooks_.renameCancelled();
  }

  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier &&
        this->state() != QAbstractItemView::EditingState) {
      event->accept();
      hooks_.deleteKey();
      return;
    }
    View::keyPressEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    View::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) hooks_.clicked();
  }

  void contextMenuEvent(QContextMenuEvent* event) override {
    event->accept();
    hooks_.contextMenu(event->globalPos());
  }

  void startDrag(Qt::DropActions supportedActions) override {
    View::startDrag(supportedActions);
    hooks_.dragEnded(QCursor::pos());
  }

  void dragEnterEvent(QDragEnterEvent* event) override {
    if (hooks_.isOwnDrag(event->mimeData())) {
      if (!hooks_.acceptsOwnDrop()) return event->ignore();
      View::dragEnterEvent(event);
      acceptOwn(event);
    } else {
      acceptShell(event);
    }
  }

  void dragMoveEvent(QDragMoveEvent* event) override {
    if (hooks_.isOwnDrag(event->mimeData())) {
      if (!hooks_.acceptsOwnDrop()) return event->ignore();
      View::dragMoveEvent(event);  // scrolls near the edges and shows where the items go
      acceptOwn(event);
      hooks_.ownDragOver(this->indexAt(event->position().toPoint()).row());
    } else {
      acceptShell(event);
    }
  }

  void dropEvent(QDropEvent* event) override {
    this->stopAutoScroll();
    this->setState(QAbstractItemView::NoState);
    this->viewport()->update();
    if (hooks_.isOwnDrag(event->mimeData())) {
      if (!hooks_.acceptsOwnDrop()) return event->ignore();
      acceptOwn(event);
      hooks_.ownDropped();
      return;
    }
    if (!acceptShell(event)) return;
    hooks_.shellDropped(*event->mimeData());
  }

 private:
  void editorOpened(QWidget* editor, const QModelIndex& index) {
    editor_ = editor;
    oldCaption_ = index.siblingAtColumn(0).data(Qt::EditRole).toString();
    newCaption_.clear();
    committed_ = false;
    hooks_.renameStarted();
  }

  static void acceptOwn(QDropEvent* event) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  }

  bool acceptShell(QDropEvent* event) {
    if (!hooks_.acceptsShellDrop(event->mimeData())) {
      event->ignore();
      return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
  }

  const PaneHooks hooks_;
  QPointer<QWidget> editor_;
  QString oldCaption_;
  QString newCaption_;
  bool committed_ = false;
  // The last press fell on a row of a selection of several rows.
  bool pressedInSeveral_ = false;
};

}  // namespace explorer
