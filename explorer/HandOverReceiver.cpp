/*
 * Waits on the manager's local socket and turns each fixed-size record a client sends into signals
 * for the window. A files message leads through shared memory: the block is copied out, the sender
 * is released through a semaphore, and then the names are decoded and emitted. A main-window
 * message is answered on the same socket with the window's identifier. Nothing happens until
 * listen() has returned true, and the work is then driven by the socket's signals, so the object
 * needs a running event loop.
 */
#include "HandOverReceiver.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <array>

#include "HandOver.h"
#include "HandOverBlock.h"
#include "ManagerLink.h"
#include "platform/CodePage.h"

namespace explorer {
namespace {

// A hand-over is a list of file names: more than this is no hand-over a start can make.
constexpr uint32_t kMaxBlockBytes = 1u << 20;

QString decode(const QByteArray& bytes, const QByteArray& codePage) {
  const std::u16string text =
      plyrlink::toUtf16(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                        codePage.toStdString());
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

HandOverReceiver::HandOverReceiver(std::function<uint32_t()> windowId, QObject* parent)
    : QObject(parent), windowId_(std::move(windowId)) {}

HandOverReceiver::~HandOverReceiver() {
  if (server_) server_->close();
}

bool HandOverReceiver::listen() {
  const QString path = QString::fromStdString(managerSocketPath());
  // The probe has to come before the removal below, which would otherwise unlink the socket of a
  // live manager.
  if (path.isEmpty() || ManagerLink::find()) return false;
  // Nobody answers there: what is left is the socket of a program that died.
  QFile::remove(path);
  server_ = new QLocalServer(this);
  // Must be set before listen(), which creates the socket with access for the current user only.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(path)) {
    delete server_;
    server_ = nullptr;
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* client = server_->nextPendingConnection()) {
      connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      connect(client, &QLocalSocket::readyRead, this, [this, client] { serve(client); });
      // Bytes may have arrived before readyRead was connected, and no signal would announce those
      // again.
      serve(client);
    }
  });
  return true;
}

void HandOverReceiver::serve(QLocalSocket* client) {
  // An incomplete record stays in the socket's buffer until readyRead brings the rest.
  while (client->bytesAvailable() >= static_cast<qint64>(kMessageRecordSize)) {
    std::array<uint8_t, kMessageRecordSize> record{};
    client->read(reinterpret_cast<char*>(record.data()), record.size());
    const ManagerMessage message = decodeMessage(record);
    if (message.message == kHandOverFilesMessage) {
      // lParam carries the mapping's number and wParam its byte count. The copy is taken before
      // the acknowledgement because the sender unlinks the mapping once it is released.
      const QByteArray block = readMapping(message.lParam, message.wParam);
      // Acknowledged whatever the block held: the start waits for nothing more.
      acknowledge();
      const QStringList names = namesOf(block, QByteArray::fromStdString(handOverCodePage()));
      if (!names.isEmpty()) emit filesHandedOver(names);
      emit windowWanted();
    } else if (message.message == kAskMainWindowMessage) {
      emit windowWanted();
      const uint32_t window = windowId_ ? windowId_() : 0;
      char answer[kAnswerRecordSize];
      // Least significant byte first: 0x01020304 goes out as 04 03 02 01.
      for (size_t i = 0; i < kAnswerRecordSize; ++i)
        answer[i] = static_cast<char>(window >> (8 * i));
      client->write(answer, sizeof answer);
      client->flush();
    }
  }
}

QByteArray HandOverReceiver::readMapping(uint32_t number, uint32_t size) {
  if (number < 1000 || number > 1999 || size == 0 || size > kMaxBlockBytes) return {};
  const int fd = ::shm_open(handOverMappingName(number).c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return {};
  QByteArray block;
  struct stat info {};
  // Never beyond the mapping: the size in the message is the sender's word only.
  if (::fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(size)) {
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (view != MAP_FAILED) {
      // This constructor copies the bytes, so the block outlives the unmapping.
      block = QByteArray(static_cast<const char*>(view), static_cast<qsizetype>(size));
      ::munmap(view, size);
    }
  }
  ::close(fd);
  return block;
}

void HandOverReceiver::acknowledge() {
  // Without O_CREAT a missing event is not created, so a sender that has gone leaves nothing
  // behind.
  sem_t* event = ::sem_open(handOverEventName().c_str(), 0);
  if (event == SEM_FAILED) return;
  ::sem_post(event);
  ::sem_close(event);
}

// "a.mp3\r\nb.mp3\r\n" splits into "a.mp3\r", "b.mp3\r" and an empty tail, giving two names.
// Splitting bytes before decoding is sound in CP949, whose trail bytes are never CR or LF.
QStringList HandOverReceiver::namesOf(const QByteArray& block, const QByteArray& codePage) {
  QStringList names;
  for (const QByteArray& line : block.split('\n')) {
    const QByteArray name = line.endsWith('\r') ? line.chopped(1) : line;
    if (!name.isEmpty()) names << decode(name, codePage);
  }
  return names;
}

}  // namespace explorer
