/*
 * Stands in for the user in tests: prompts, choosers, open requests and balloons are logged as
 * Call entries, and scripted replies come back. Each such call goes through record() first, then
 * the methods that need a reply take the front of their own queue. A test therefore fills the
 * queues before the code under test asks, and reads the log afterwards. Log and queues share one
 * mutex.
 */
#include "support/UiRecorder.h"

#include <QMutexLocker>

namespace tv {

// Locks on its own and releases on return. QMutex is not recursive here, so a caller must not hold
// mutex_ yet; that is why the methods below lock only after recording.
void UiRecorder::record(Call call) {
  QMutexLocker lock(&mutex_);
  calls_.append(std::move(call));
}

void UiRecorder::inform(QWidget*, const QString& title, const QString& text, UiIcon icon) {
  record({QStringLiteral("inform"), title, text, icon, UiOk, QString(), QString()});
}

// The queued answer is returned without checking it against `buttons`. With one answer queued, the
// first ask() returns it and the second falls back to defaultButton.
int UiRecorder::ask(QWidget*, const QString& title, const QString& text, UiIcon icon, int buttons,
                    int defaultButton) {
  record({QStringLiteral("ask"), title, text, icon, buttons, QString(), QString()});
  QMutexLocker lock(&mutex_);
  if (answers_.empty()) return defaultButton;
  const int a = answers_.front();
  answers_.pop_front();
  return a;
}

// Delegates without recording, so one call leaves one entry, with an empty selectedFilter. Both
// variants draw from openFiles_.
QString UiRecorder::chooseOpenFile(QWidget* owner, const QString& title, const QString& folder,
                                   const QString& filter) {
  return chooseOpenFileFiltered(owner, title, folder, filter, QString());
}

QString UiRecorder::chooseOpenFileFiltered(QWidget*, const QString& title, const QString& folder,
                                           const QString& filter, const QString& selectedFilter) {
  // Call is filled by position: filter and selectedFilter are both strings, so swapping them would
  // still compile.
  record({QStringLiteral("chooseOpenFile"), title, folder, UiIcon::None, 0, filter, selectedFilter});
  QMutexLocker lock(&mutex_);
  if (openFiles_.empty()) return {};
  QString p = openFiles_.front();
  openFiles_.pop_front();
  return p;
}

QString UiRecorder::chooseSaveFile(QWidget*, const QString& title, const QString& suggested, const QString&) {
  record({QStringLiteral("chooseSaveFile"), title, suggested, UiIcon::None, 0, QString(), QString()});
  QMutexLocker lock(&mutex_);
  if (saveFiles_.empty()) return {};
  QString p = saveFiles_.front();
  saveFiles_.pop_front();
  return p;
}

QString UiRecorder::chooseFolder(QWidget*, const QString& title, const QString& folder) {
  record({QStringLiteral("chooseFolder"), title, folder, UiIcon::None, 0, QString(), QString()});
  QMutexLocker lock(&mutex_);
  if (folders_.empty()) return {};
  QString p = folders_.front();
  folders_.pop_front();
  return p;
}

// One queue entry is one whole selection: enqueueOpenFiles({a, b}) answers a single call with both
// paths. This queue is separate from openFiles_.
QStringList UiRecorder::chooseOpenFiles(QWidget*, const QString& title, const QString& folder,
                                        const QString&) {
  record({QStringLiteral("chooseOpenFiles"), title, folder, UiIcon::None, 0, QString(), QString()});
  QMutexLocker lock(&mutex_);
  if (openFileLists_.empty()) return {};
  QStringList p = openFileLists_.front();
  openFileLists_.pop_front();
  return p;
}

bool UiRecorder::openUrl(const QString& url) {
  record({QStringLiteral("openUrl"), QString(), url, UiIcon::None, 0, QString(), QString()});
  // The result is a setting, not a queue: it stays the same for openUrl() and openFile() until the
  // test changes it.
  return openResult;
}

void UiRecorder::enqueueOpenFiles(const QStringList& paths) {
  QMutexLocker lock(&mutex_);
  openFileLists_.push_back(paths);
}

bool UiRecorder::openFile(const QString& path) {
  record({QStringLiteral("openFile"), QString(), path, UiIcon::None, 0, QString(), QString()});
  return openResult;
}

void UiRecorder::balloon(const QString& title, const QString& text) {
  record({QStringLiteral("balloon"), title, text, UiIcon::None, 0, QString(), QString()});
}

void UiRecorder::enqueueAnswer(int button) {
  QMutexLocker lock(&mutex_);
  answers_.push_back(button);
}

void UiRecorder::enqueueOpenFile(const QString& path) {
  QMutexLocker lock(&mutex_);
  openFiles_.push_back(path);
}

void UiRecorder::enqueueFolder(const QString& path) {
  QMutexLocker lock(&mutex_);
  folders_.push_back(path);
}

void UiRecorder::enqueueSaveFile(const QString& path) {
  QMutexLocker lock(&mutex_);
  saveFiles_.push_back(path);
}

// Returns a copy taken under the lock, so calls recorded later don't alter what the test is
// looking at.
QVector<UiRecorder::Call> UiRecorder::calls() const {
  QMutexLocker lock(&mutex_);
  return calls_;
}

int UiRecorder::count(const QString& kind) const {
  QMutexLocker lock(&mutex_);
  int n = 0;
  // The comparison adds 1 or 0: for the kinds inform, ask, inform, count("inform") gives 2.
  for (const Call& c : calls_) n += c.kind == kind;
  return n;
}

QStringList UiRecorder::texts(const QString& kind) const {
  QMutexLocker lock(&mutex_);
  QStringList out;
  for (const Call& c : calls_)
    if (c.kind == kind) out << c.text;
  return out;
}

// Empties only the log; queued replies and openResult stay in force.
void UiRecorder::clear() {
  QMutexLocker lock(&mutex_);
  calls_.clear();
}

}  // namespace tv
