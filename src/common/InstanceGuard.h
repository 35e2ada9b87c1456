#pragma once
// The single-instance guard: a lock file named after the program file (file name
// only, so copies under another name run side by side and a copy in another folder
// under the same name counts as the same program) in the user's runtime folder (the
// temporary folder where there is none). The lock is taken before any window exists
// and held until the program ends; a lock left by a crashed copy is taken over.
#include <QLockFile>
#include <QString>
#include <memory>

namespace tv {

class InstanceGuard {
 public:
  // name: the lock's name (normally the program file's name); folder: where the lock
  // lives (empty: the runtime folder).
  explicit InstanceGuard(const QString& name, const QString& folder = QString());
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // Takes the lock without waiting; true when this process holds it.
  bool acquire();
  bool held() const { return held_; }
  void release();
  QString path() const { return path_; }

  // The guard's name for the running program: its file name.
  static QString programLockName();

 private:
  QString path_;
  std::unique_ptr<QLockFile> lock_;
  bool held_ = false;
};

}  // namespace tv
