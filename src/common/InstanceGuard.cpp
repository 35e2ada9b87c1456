/*
 * Settles the lock file's path once, at construction; acquire and release then work on that one
 * lock, with held_ recording ownership.
 */
#include "common/InstanceGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tv {

InstanceGuard::InstanceGuard(const QString& name, const QString& folder) {
  QString dir = folder;
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // A given folder that is missing or unwritable also gives way to the temporary one.
  if (dir.isEmpty() || !QFileInfo(dir).isWritable()) dir = QDir::tempPath();
  path_ = QDir(dir).filePath(name + QStringLiteral(".lock"));
  lock_ = std::make_unique<QLockFile>(path_);
  lock_->setStaleLockTime(0);  // only a lock whose process is gone is stale
}

InstanceGuard::~InstanceGuard() { release(); }

bool InstanceGuard::acquire() {
  // QLockFile must not be locked twice, so a repeated call skips it.
  if (!held_) held_ = lock_->tryLock(0);
  return held_;
}

void InstanceGuard::release() {
  if (held_) lock_->unlock();
  held_ = false;
}

QString InstanceGuard::programLockName() {
  return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

}  // namespace tv
