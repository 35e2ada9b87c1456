#pragma once
// A text log that the synchronisation worker and other workers append to while the
// window thread shows or saves it (LogSync). Unlike a plain string list it may be
// written from any thread.
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

namespace tv {

class LogLines {
 public:
  LogLines() = default;
  // A copy takes the lines under the other log's lock (start values are put back whole).
  LogLines(const LogLines& o) : lines_(o.lines()) {}
  LogLines& operator=(const LogLines& o) {
    if (this != &o) {
      const QStringList l = o.lines();
      QMutexLocker lock(&mutex_);
      lines_ = l;
    }
    return *this;
  }
  void append(const QString& line) {
    QMutexLocker lock(&mutex_);
    lines_.append(line);
  }
  void clear() {
    QMutexLocker lock(&mutex_);
    lines_.clear();
  }
  QStringList lines() const {
    QMutexLocker lock(&mutex_);
    return lines_;
  }
  bool isEmpty() const {
    QMutexLocker lock(&mutex_);
    return lines_.isEmpty();
  }
  int count() const {
    QMutexLocker lock(&mutex_);
    return lines_.size();
  }
  // The whole log, one line after another (CR LF between lines, as saved).
  QString text() const {
    QMutexLocker lock(&mutex_);
    return lines_.isEmpty() ? QString() : lines_.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
  }

 private:
  mutable QMutex mutex_;
  QStringList lines_;
};

}  // namespace tv
