#pragma once
#include "service/ServiceAddress.h"
// The settings of settings.dat (with their defaults) and the mail servers' settings of
// email.dat and email2.dat. The service address that the same file carries (http_type,
// my_connect, http_port, ssl_true) lives in service/ServiceAddress.h.
#include <QString>
#include <QStringList>
#include <QVector>

namespace tv {

// One mail server's settings (the record of email.dat / email2.dat).
struct TData {
  QString email;    // account address (login)
  QString pass;     // account password
  QString pop3s;    // POP3 host
  QString smtps;    // SMTP host
  QString portout;  // POP3 port as text
  QString portin;   // SMTP port as text
  QString ssl;      // "y" when the server is reached over TLS
  qint32 Size = 0;  // written as 0, not used
  bool operator==(const TData&) const = default;
};

struct SettingsGlobals {
  // ---- mail options ----
  int two_mail_use = 0;   // replies through mail server 2 ("EM_CNT" 2)
  int all_read_mail = 0;  // fetch every letter ("EM_ALL")
  int del_read_mail = 0;  // delete fetched letters on the server ("EM_DEL")
  int wait_filter = 1;    // letter list filters ("WF", "CF", "HF", "MF")
  int comp_filter = 1;
  int hide_filter = 1;
  int mark_filter = 1;
  int send_2mail = 1;     // send through mail server 2 ("SM2")
  int auto_mail = 0;      // automatic mail check ("AEM")
  int log_auto_mail = 0;  // mail log file ("LAEM")
  int time_auto = 5;      // interval of the automatic mail check, minutes ("TAEM")
  // ---- window ----
  int tray_only_true = 0;  // minimising hides the window in the tray ("TRAY")
  // ---- invoice options (the work-space file holds the first five as well) ----
  int add_stp_comp_true = 0;  // settlement columns ("ADC")
  int rsk_true_read = 0;      // risk profiles per row ("RSK")
  int its_true_read = 1;      // agreed prices per chosen post ("ITS")
  int comp_clients_true = 1;  // calculation at the client's prices ("TVD_CMP")
  int all_its_true_read = 0;  // comparison of agreed prices by post ("TVD_ALL")
  int tnved_name_true = 0;    // agreed prices must match the goods name ("TVD_NAM")
  int analiz_true = 0;        // cleared by every launch of the calculation ("TVD_ANL")
  int trans_nds = 1;          // "TRS_NDS"
  double trans_sum = 0;       // "TRS_ADD"
  double koef_sum = 0;        // "KFS_ADD"
  double sale_sum = 0;        // "SLS_ADD"
  double uslug_sum = 0;       // "USL_ADD"
  double bank_sum = 0;        // "BAN_ADD"
  double pogr_sum = 0;        // "POG_ADD"
  double nds_sum = 18;        // "NDS_ADD"
  double sum_upmoney = 0;     // "UPM_ADD"
  // ---- the central bank's daily exchange-rate service: host ("CBR") ----
  QString cbr_host = defaultRateServiceHost();
  // ---- the service's download folder ("UPD"); empty: "https://" + service host + "/tnved/" ----
  QString upd_url;
  // ---- the service's information endpoint ("INF"); empty: "https://" + service host + "/log.php" ----
  QString inf_url;
  // ---- support: the support telephone ("TEL") and the maker's site ("SITE"), empty by default ----
  QString support_tel;
  QString site;
  // ---- the builder's outside sites, "http://host[:port]", empty by default: the
  //      legal-documents site ("HOSTDOC"), the commission's site ("HOSTEEC"), the
  //      nomenclature site ("HOSTTNVD"), the explanatory-notes site ("HOSTNOTES") ----
  QString host_doc;
  QString host_eec;
  QString host_tnvd;
  QString host_notes;
  // ---- mail servers 1 and 2 ----
  TData mail1;
  TData mail2;
};

}  // namespace tv
