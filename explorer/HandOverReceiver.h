#pragma once
// The running explorer's own answer to a second start when no communication manager runs: it
// listens where the manager would (the manager's socket), on the same records, shared memory and
// acknowledgement event, so that the wire contract with a manager stays as it is. A hand-over of
// files (3016) gives their names; a request for the main window (3020) raises the window and is
// answered with its identifier. When a manager already listens, the explorer stays out of its way.

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <cstdint>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace explorer {

class HandOverReceiver : public QObject {
  Q_OBJECT

 public:
  // windowId names the window a 3020 is answered with (0: none to name).
  explicit HandOverReceiver(std::function<uint32_t()> windowId, QObject* parent = nullptr);
  ~HandOverReceiver() override;

  // Starts listening unless a manager answers on its socket; false when the explorer does not
  // listen.
  bool listen();

  // The names in a hand-over block: the lines between CR LF, from the code page to UTF-8, empty
  // lines left out.
  static QStringList namesOf(const QByteArray& block, const QByteArray& codePage);

 signals:
  void filesHandedOver(const QStringList& names);
  void windowWanted();

 private:
  void serve(QLocalSocket* client);
  // The block of the mapping numbered number, at most size bytes; empty when it cannot be read.
  static QByteArray readMapping(uint32_t number, uint32_t size);
  static void acknowledge();

  std::function<uint32_t()> windowId_;
  QLocalServer* server_ = nullptr;
};

}  // namespace explorer
