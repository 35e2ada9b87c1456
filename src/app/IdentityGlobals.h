#pragma once
// Workstation identity, run-time keys, the database files and the country and currency
// lists. Written once at start on the window thread, read afterwards by every thread.
#include <QString>
#include <QStringList>
#include <QVector>

namespace tv {

struct IdentityGlobals {
  // ---- identity and run-time keys (never stored) ----
  QString serl;          // volume serial: 8 upper-case hexadecimal digits
  QString global_ident;  // the workstation identity sent with service requests
  QString global_mess;   // the user's own messenger id
  QString serlcur_1;     // first key of the mail-settings scrambling
  QString serlcur_2;     // second key of the mail-settings scrambling
  QString serlcur;       // keys of the stored database passwords (kept for the key chain;
  QString serlcur2;      //   the SQLite files carry no passwords)
  QString slcur;         // 64 hexadecimal digits: first key of the text scrambler pair
  QString slcur2;        // 64 hexadecimal digits: second key of the text scrambler pair

  // ---- the five local database files (full paths) ----
  QString str_connect;       // local_base.sqlite: nomenclature, customs fee scale
  QString str2_connect;      // local_sett.sqlite: countries, currencies, templates, mail, journal
  QString str3_connect;      // rusword.sqlite: word dictionary
  QString str4_connect;      // poysn.sqlite: explanatory notes
  QString str_mess_connect;  // local_mess.sqlite: messenger

  // ---- currencies: index = item of ComboBox1 ----
  QStringList val_id;   // CountryVal.Id as text
  QStringList val_nm;   // NameValuta
  QStringList val_buk;  // BukvKodValuta
  // ---- countries: element 0 = no particular country ("0" and empty texts), element i
  // = country row i; index = item of ComboBox2, ComboBox6, ComboBox7 ----
  QStringList cntr_id;
  QStringList cntr_nmru;
  QStringList cntr_nmen;
  QStringList cntr_buk2;
  QStringList cntr_buk3;
};

}  // namespace tv
