#include "DragOutFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "RuntimeFolder.h"
#include "TransferNames.h"
#include "platform/Leftovers.h"

namespace explorer {

namespace {
constexpr std::string_view kLead = "playerexplorer-drag-";
}  // namespace

DragOutFolder::DragOutFolder() {
  const std::string runtime = runtimeFolder();
  if (runtime.empty()) return;
  // An explorer that was killed could not remove its folder; its name says whose it was.
  plyrlink::removeLeftovers(runtime, kLead, true);
  // QTemporaryDir makes the folder for its owner alone (0700) and removes it with its contents.
  const std::string pattern = runtime + "/" + std::string(kLead) + plyrlink::ownerTag() + "XXXXXX";
  auto made = std::make_unique<QTemporaryDir>(QString::fromStdString(pattern));
  if (made->isValid()) folder_ = std::move(made);
}

DragOutFolder::~DragOutFolder() = default;

bool DragOutFolder::isValid() const { return folder_ != nullptr; }

QString DragOutFolder::path() const { return folder_ ? folder_->path() : QString(); }

QString DragOutFolder::pathFor(const QString& playerName) const {
  if (!folder_) return {};
  return QDir(folder_->path()).filePath(safePcFileName(playerName));
}

bool DragOutFolder::holds(const ListedFile& file) const {
  if (!folder_) return false;
  const QString target = pathFor(file.name);
  {
    std::lock_guard lock(mutex_);
    const auto found = received_.constFind(target);
    if (found == received_.cend() || found->name != file.name || found->size != file.size ||
        found->modified != file.modified)
      return false;
  }
  // The user may have moved it away (a drop that moved instead of copying).
  const QFileInfo info(target);
  return info.isFile() && !info.isSymLink() && info.size() == file.size;
}

bool DragOutFolder::received(const ListedFile& file) {
  const QString target = pathFor(file.name);
  const QFileInfo info(target);
  std::lock_guard lock(mutex_);
  if (target.isEmpty() || !info.isFile() || info.size() != file.size) {
    received_.remove(target);
    return false;
  }
  received_.insert(target, file);
  return true;
}

QList<QUrl> DragOutFolder::urlsFor(const QList<ListedFile>& files) const {
  QList<QUrl> urls;
  for (const ListedFile& file : files) {
    if (!holds(file)) return {};
    urls << QUrl::fromLocalFile(pathFor(file.name));
  }
  return urls;
}

}  // namespace explorer
