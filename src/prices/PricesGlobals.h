#pragma once
// State of the agreed prices and risk profiles.
#include <QDate>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include "invoices/InvoiceRisks.h"

namespace tv {

struct PricesGlobals {
  // ---- risk profiles of the last single-code lookup (Find_rsk) ----
  // my_prikaz_rsk, my_tnved_rsk, my_brend_rsk, my_utoch_rsk, my_country_rsk (the level),
  // my_edizm_rsk, my_rsk (the arrays' length, only grows), my_rsk_cnt (valid entries).
  RiskState rsk;

  // ---- the agreed-price search ----
  QString its_fnd;                     // the prepared search text
  int its_text_find = 1;               // 1 by code, 0 by name
  int find_with_date = 0;              // 1: the request carries the period
  bool sync_its = false;               // an agreed-price search runs
  QStringList text_word2;              // the words of the last search by words
  int cnt_array1 = 0;                  // entries of text_word2
  QPointer<QThread> MyTreadIts;        // the running agreed-price search worker
  int sl_row_its = 0, sl_col_its = 0;  // the last selected cell of SgIts
  QHash<QString, QString> rateCache;   // duty rates of the codes of the current search

  // ---- remembered filters (work space) ----
  QString find_its_edit;
  int find_its_combo9 = 0;           // CBPostIts index
  int find_its_combo8 = 0;           // ComboBox8 index
  QDate find_its_dto, find_its_dtd;  // period of the agreed-price search

  QString text_resp_its;  // the older batch lookup's failure note

  // ---- editing (agreed-price editor) ----
  QString id_update_its, del_update_its, commn, its_input;
  QDate ItsDate;
};

PricesGlobals& prices();

}  // namespace tv
