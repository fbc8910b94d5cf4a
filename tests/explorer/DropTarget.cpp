// A small drop target for the explorer's drag-out test, standing in for a file manager: a window
// titled "Drop target" that takes a drop of local files, copies each into the folder given as
// its argument (as a file manager copies a dropped file), prints each dropped path and ends.

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

class DropTarget : public QWidget {
 public:
  explicit DropTarget(QString folder) : folder_(std::move(folder)) {
    setWindowTitle(QStringLiteral("Drop target"));
    setAcceptDrops(true);
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    QTextStream out(stdout);
    for (const QUrl& url : event->mimeData()->urls()) {
      const QString path = url.toLocalFile();
      out << path << '\n';
      QFile::copy(path, QDir(folder_).filePath(QFileInfo(path).fileName()));
    }
    out.flush();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    QTimer::singleShot(0, qApp, &QApplication::quit);
  }

 private:
  QString folder_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) return 2;
  DropTarget target(QString::fromLocal8Bit(argv[1]));
  target.setGeometry(700, 100, 300, 300);
  target.show();
  return app.exec();
}
