#pragma once
// The program's log lines (qDebug, qWarning, ...) caught while a CaughtLog lives: the
// handler before it is put back when it goes.
#include <QStringList>
#include <QtGlobal>

namespace tv::test {

class CaughtLog {
 public:
  CaughtLog() {
    lines().clear();
    previous_ = qInstallMessageHandler(&CaughtLog::keep);
  }
  ~CaughtLog() { qInstallMessageHandler(previous_); }
  CaughtLog(const CaughtLog&) = delete;
  CaughtLog& operator=(const CaughtLog&) = delete;

  // What the last CaughtLog caught (kept after it is gone).
  static QStringList& lines() {
    static QStringList caught;
    return caught;
  }

 private:
  static void keep(QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; }
  QtMessageHandler previous_ = nullptr;
};

}  // namespace tv::test
