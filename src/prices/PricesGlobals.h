#pragma once
// State of the agreed prices and risk profiles.
#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

namespace tv {

struct PricesGlobals {
  int my_rsk = 0;                 // number of risk profiles stored by the last request
  QStringList rsk_nm, rsk_tnm, rsk_bd, rsk_ut, rsk_zn, rsk_ediz;  // the stored risk profiles
  bool sync_its = false;          // an agreed-price search runs
  QDate find_its_dto, find_its_dtd;  // period of the agreed-price search
  QPointer<QThread> MyTreadIts;   // the running agreed-price search worker
};

PricesGlobals& prices();

}  // namespace tv
