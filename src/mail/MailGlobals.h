#pragma once
// State of the mail client shared with the rest of the program.
#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

namespace tv {

struct MailGlobals {
  QPointer<QThread> MyThread3;  // the running mail-fetch worker
};

MailGlobals& mailg();

}  // namespace tv
