/*
 * Turns lines of tagged values into the settings globals and the service address, and a settings
 * page back into such lines. A read starts from defaults and lets the lines override them one by
 * one; a save checks the page, writes the whole file and only then changes memory. The save itself
 * applies just the connection and mail-check fields, so saveAndReread follows it with a read that
 * brings the other boxes into the globals. Nothing here touches a timer: both directions return a
 * TimerChange, where -1 means no change, for the caller to apply.
 */
#include "app/SettingsFile.h"

#include <QtGlobal>
#include <climits>

#include "app/ShellGlobals.h"
#include "app/TaggedFile.h"
#include "common/RuFormat.h"
#include "common/Seams.h"
#include "common/myfunc.h"

namespace tv {

namespace {

// Stricter than toInt, which also takes a sign or surrounding blanks: "+5" and " 5" fail here.
// Length is not limited, so callers still need toInt's ok flag for overflow.
bool allDigits(const QString& s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

QString flagText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

int timerMs(int minutes) { return mailTimerMs(minutes); }

// "1" sets the flag, "0" clears it, anything else leaves it.
void applyFlag(const QString& line, const char* tag, int& flag) {
  const QString v = tagged::value(line, QString::fromLatin1(tag));
  if (v == u"1")
    flag = 1;
  else if (v == u"0")
    flag = 0;
}

// A number with a fraction: the line must contain the tag's name, the value must pass
// JustDigitsCurr and convert with the decimal comma; otherwise the setting stays.
void applyNumber(const QString& line, const char* tag, double& target) {
  const QString name = QString::fromLatin1(tag);
  if (!line.contains(name)) return;
  const QString v = tagged::value(line, name);
  if (v.isEmpty() || !myfunc::JustDigitsCurr(v)) return;
  bool ok = false;
  const double d = ru::toDouble(v, &ok);
  if (ok) target = d;
}

}  // namespace

QString defaultDownloadFolder(const ServiceAddress& address) {
  return QStringLiteral("https://") + address.my_connect + QStringLiteral("/tnved/");
}

// The default is worked out on each call rather than stored, so while upd_url is empty the folder
// follows a change of the service host.
QString downloadFolder() {
  const QString set = shell().settings.upd_url;
  return set.isEmpty() ? defaultDownloadFolder(serviceAddress()) : set;
}

QString defaultInformationEndpoint(const ServiceAddress& address) {
  return QStringLiteral("https://") + address.my_connect + QStringLiteral("/log.php");
}

// Same rule as downloadFolder(): an empty inf_url means the endpoint is derived from the current
// host at every call.
QString informationEndpoint() {
  const QString set = shell().settings.inf_url;
  return set.isEmpty() ? defaultInformationEndpoint(serviceAddress()) : set;
}

// No separator is added before pathuser because its default value brings its own leading slash.
QString settingsFilePath() {
  return DataRoot::documentsFolder() + shell().start.pathuser + QStringLiteral("/LocalSett/settings.dat");
}

TimerChange readSettingsFile(const QString& path, SettingsGlobals& g, ServiceAddress& address) {
  // Defaults first; the mail servers' records come from their own files.
  const TData mail1 = g.mail1, mail2 = g.mail2;
  // This assignment wipes the whole struct, mail records included, which is why they are copied
  // out before it and put back after it.
  g = SettingsGlobals{};
  g.mail1 = mail1;
  g.mail2 = mail2;
  address = ServiceAddress{};
  address.http_type = QStringLiteral("http://");
  address.my_connect = defaultServiceHost();
  address.http_port = QStringLiteral("80");
  address.ssl_true = false;

  TimerChange timer;
  QStringList lines;
  // When the lines can't be read the defaults set above stand, and both timer fields stay -1, so
  // the caller's timer is left alone.
  if (!tagged::readLines(path, &lines)) return timer;

  for (const QString& line : lines) {
    {
      // Stored as a count of servers, not as a 0/1 flag: "2" gives two_mail_use 1 and "1" gives 0,
      // so applyFlag would misread it.
      const QString v = tagged::value(line, QStringLiteral("EM_CNT"));
      if (v == u"2")
        g.two_mail_use = 1;
      else if (v == u"1")
        g.two_mail_use = 0;
    }
    applyFlag(line, "EM_ALL", g.all_read_mail);
    applyFlag(line, "EM_DEL", g.del_read_mail);
    applyFlag(line, "WF", g.wait_filter);
    applyFlag(line, "CF", g.comp_filter);
    applyFlag(line, "HF", g.hide_filter);
    applyFlag(line, "MF", g.mark_filter);
    applyFlag(line, "SM2", g.send_2mail);
    applyFlag(line, "AEM", g.auto_mail);
    applyFlag(line, "LAEM", g.log_auto_mail);
    applyFlag(line, "TRAY", g.tray_only_true);
    {
      // applyFlag needs an int, so the bool goes through a copy that starts from its current
      // value; a line without a valid SSL flag then changes nothing.
      int ssl = address.ssl_true ? 1 : 0;
      applyFlag(line, "SSL", ssl);
      address.ssl_true = ssl != 0;
    }
    if (line.contains(u"URL")) address.my_connect = tagged::value(line, QStringLiteral("URL"));
    if (line.contains(u"LNKP")) address.http_port = tagged::value(line, QStringLiteral("LNKP"));
    if (line.contains(u"TAEM")) {
      const QString v = tagged::value(line, QStringLiteral("TAEM"));
      bool ok = false;
      const int minutes = v.toInt(&ok);
      // Both tests are needed: "-5" converts but is not all digits, while "99999999999" is all
      // digits but overflows int. A rejected value leaves time_auto as it was; "2000" is capped to
      // 1440.
      if (allDigits(v) && ok) g.time_auto = cappedMailMinutes(minutes);
      // Works from time_auto rather than from the parsed value, so a rejected TAEM still asks for
      // the interval in force: the default 5 gives 300000 ms. With 0 minutes this line sets no
      // interval.
      if (g.time_auto > 0) timer.intervalMs = timerMs(g.time_auto);
    }
    applyFlag(line, "ADC", g.add_stp_comp_true);
    applyFlag(line, "RSK", g.rsk_true_read);
    applyFlag(line, "ITS", g.its_true_read);
    applyFlag(line, "TVD_NAM", g.tnved_name_true);
    applyFlag(line, "TVD_ANL", g.analiz_true);
    applyFlag(line, "TVD_CMP", g.comp_clients_true);
    applyFlag(line, "TVD_ALL", g.all_its_true_read);
    applyFlag(line, "TRS_NDS", g.trans_nds);
    applyNumber(line, "TRS_ADD", g.trans_sum);
    applyNumber(line, "KFS_ADD", g.koef_sum);
    applyNumber(line, "SLS_ADD", g.sale_sum);
    applyNumber(line, "USL_ADD", g.uslug_sum);
    applyNumber(line, "BAN_ADD", g.bank_sum);
    applyNumber(line, "POG_ADD", g.pogr_sum);
    applyNumber(line, "NDS_ADD", g.nds_sum);
    applyNumber(line, "UPM_ADD", g.sum_upmoney);
    // The hosts, addresses and telephone from here down are replaced only by a non-empty value.
    // Every line passes through all these tests, so a line without the tag's value must not wipe
    // what an earlier line set.
    if (const QString v = tagged::value(line, QStringLiteral("CBR")); !v.isEmpty()) g.cbr_host = v;
    if (const QString v = tagged::value(line, QStringLiteral("UPD")); !v.isEmpty()) g.upd_url = v;
    if (const QString v = tagged::value(line, QStringLiteral("INF")); !v.isEmpty()) g.inf_url = v;
    if (const QString v = tagged::value(line, QStringLiteral("TEL")); !v.isEmpty()) g.support_tel = v;
    if (const QString v = tagged::value(line, QStringLiteral("SITE")); !v.isEmpty()) g.site = v;
    if (const QString v = tagged::value(line, QStringLiteral("HOSTDOC")); !v.isEmpty()) g.host_doc = v;
    if (const QString v = tagged::value(line, QStringLiteral("HOSTEEC")); !v.isEmpty()) g.host_eec = v;
    if (const QString v = tagged::value(line, QStringLiteral("HOSTTNVD")); !v.isEmpty()) g.host_tnvd = v;
    if (const QString v = tagged::value(line, QStringLiteral("HOSTNOTES")); !v.isEmpty()) g.host_notes = v;
  }
  // Derived after the loop because the SSL flag may stand on any line, or on several with the last
  // valid one winning.
  address.http_type = address.ssl_true ? QStringLiteral("https://") : QStringLiteral("http://");
  return timer;
}

// Builds a fresh page from the stored values; the int flags count as set when they are non-zero.
SettingsPage settingsPageFrom(const SettingsGlobals& g, const ServiceAddress& address) {
  SettingsPage p;
  p.RadioButton6 = g.two_mail_use != 0;
  p.CheckBox5 = g.all_read_mail != 0;
  p.CheckBox6 = g.del_read_mail != 0;
  p.CheckBox1 = g.wait_filter != 0;
  p.CheckBox2 = g.comp_filter != 0;
  p.CheckBox3 = g.hide_filter != 0;
  p.CheckBox4 = g.mark_filter != 0;
  p.CheckBox9 = g.send_2mail != 0;
  p.CheckBox10 = g.auto_mail != 0;
  p.CheckBox12 = g.log_auto_mail != 0;
  p.CheckBox14 = g.tray_only_true != 0;
  p.RadioButton8 = address.ssl_true;
  // The panel's text is the scheme itself, and saveSettingsFile copies it back into http_type.
  p.Panel39 = address.http_type;
  p.EdHttp = address.my_connect;
  p.Edit18 = address.http_port;
  p.EditTime = QString::number(g.time_auto);
  return p;
}

SaveResult saveSettingsFile(const QString& path, const SettingsPage& page, SettingsGlobals& g,
                            ServiceAddress& address) {
  SaveResult r;
  // Fills the shared result and returns a copy of it. It undoes nothing, so it may be used only
  // while g and address are still unchanged; the timer fields are then still -1.
  auto refuse = [&](const QString& why) {
    r.ok = false;
    r.status = QStringLiteral("Ошибка сохранения:") + why;
    return r;
  };

  // Every field is checked before anything is written or applied.
  int minutes = 0;
  // An empty interval is allowed and means "not given": its tag is left out and the timer is not
  // touched. "0" is a valid entry and is kept as 0 minutes.
  if (!page.EditTime.isEmpty()) {
    bool ok = false;
    minutes = page.EditTime.toInt(&ok);
    if (!allDigits(page.EditTime) || !ok)
      return refuse(QStringLiteral("интервал автопроверки почты «%1» не является целым числом минут")
                        .arg(page.EditTime));
    // Too long an interval is shortened, not refused: "2000" is written and applied as 1440.
    minutes = cappedMailMinutes(minutes);
  }
  if (!page.Edit18.isEmpty()) {
    bool ok = false;
    const int port = page.Edit18.toInt(&ok);
    // "0" and "65536" are refused by the range test, "+80" by the digit test. The number serves
    // only for checking; the port is stored as the text that was typed, so "0080" stays "0080".
    if (!allDigits(page.Edit18) || !ok || port < 1 || port > 65535)
      return refuse(QStringLiteral("порт сервера «%1» должен быть числом от 1 до 65535").arg(page.Edit18));
  }
  // isSpace also catches tabs and line breaks, and a line break inside a value would split it in a
  // file that is read line by line. An empty host passes the loop.
  for (QChar c : page.EdHttp)
    if (c.isSpace() || c == u'<' || c == u'>')
      return refuse(QStringLiteral("адрес сервера «%1» не должен содержать пробелов и знаков < >").arg(page.EdHttp));

  QStringList lines;
  // The values must mirror what readSettingsFile accepts: EM_CNT takes "2" or "1", the flags after
  // it "1" or "0".
  lines << tagged::element(QStringLiteral("EM_CNT"), page.RadioButton6 ? QStringLiteral("2") : QStringLiteral("1"))
        << tagged::element(QStringLiteral("EM_ALL"), flagText(page.CheckBox5))
        << tagged::element(QStringLiteral("EM_DEL"), flagText(page.CheckBox6))
        << tagged::element(QStringLiteral("WF"), flagText(page.CheckBox1))
        << tagged::element(QStringLiteral("CF"), flagText(page.CheckBox2))
        << tagged::element(QStringLiteral("HF"), flagText(page.CheckBox3))
        << tagged::element(QStringLiteral("MF"), flagText(page.CheckBox4))
        << tagged::element(QStringLiteral("SM2"), flagText(page.CheckBox9))
        << tagged::element(QStringLiteral("AEM"), flagText(page.CheckBox10))
        << tagged::element(QStringLiteral("LAEM"), flagText(page.CheckBox12))
        << tagged::element(QStringLiteral("TRAY"), flagText(page.CheckBox14))
        << tagged::element(QStringLiteral("SSL"), flagText(address.ssl_true));
  // An empty field writes no tag, so the next read falls back to the default for it:
  // defaultServiceHost(), port 80 or 5 minutes.
  if (!page.EdHttp.isEmpty()) lines << tagged::element(QStringLiteral("URL"), page.EdHttp);
  if (!page.Edit18.isEmpty()) lines << tagged::element(QStringLiteral("LNKP"), page.Edit18);
  if (!page.EditTime.isEmpty()) lines << tagged::element(QStringLiteral("TAEM"), QString::number(minutes));
  // Taken from the globals, not from the page, which has no field for it.
  lines << tagged::element(QStringLiteral("ADC"), flagText(g.add_stp_comp_true != 0));
  // The rate service's host has no field on the page; a host set in the file is kept.
  if (g.cbr_host != SettingsGlobals{}.cbr_host) lines << tagged::element(QStringLiteral("CBR"), g.cbr_host);
  // The download folder likewise; it is written only when it differs from its default.
  if (!g.upd_url.isEmpty() && g.upd_url != defaultDownloadFolder(address))
    lines << tagged::element(QStringLiteral("UPD"), g.upd_url);
  // Leaving out an address equal to the default lets it follow the host later. The comparison uses
  // the host from before this save, since address is changed only after the write.
  if (!g.inf_url.isEmpty() && g.inf_url != defaultInformationEndpoint(address))
    lines << tagged::element(QStringLiteral("INF"), g.inf_url);
  // The support settings have no field on the page either; written only when set.
  if (!g.support_tel.isEmpty()) lines << tagged::element(QStringLiteral("TEL"), g.support_tel);
  if (!g.site.isEmpty()) lines << tagged::element(QStringLiteral("SITE"), g.site);
  // The builder's sites likewise.
  if (!g.host_doc.isEmpty()) lines << tagged::element(QStringLiteral("HOSTDOC"), g.host_doc);
  if (!g.host_eec.isEmpty()) lines << tagged::element(QStringLiteral("HOSTEEC"), g.host_eec);
  if (!g.host_tnvd.isEmpty()) lines << tagged::element(QStringLiteral("HOSTTNVD"), g.host_tnvd);
  if (!g.host_notes.isEmpty()) lines << tagged::element(QStringLiteral("HOSTNOTES"), g.host_notes);

  QString error;
  // The last point at which a save can be refused; the writer's own error text goes into the
  // status, and memory is still untouched.
  if (!tagged::writeLines(path, lines, &error)) return refuse(error);

  // Written: apply what the save applies at once.
  if (!page.EdHttp.isEmpty()) address.my_connect = page.EdHttp;
  // Port and scheme are applied as a pair, so an empty port field also leaves http_type as it is.
  if (!page.Edit18.isEmpty()) {
    address.http_port = page.Edit18;
    address.http_type = page.Panel39;
  }
  // With an interval given, the check box decides both the timer's state and auto_mail. "15" asks
  // for 900000 ms; "0" leaves the period alone but still switches the timer on or off.
  if (!page.EditTime.isEmpty()) {
    g.time_auto = minutes;
    if (g.time_auto > 0) r.timer.intervalMs = timerMs(g.time_auto);
    r.timer.enabled = page.CheckBox10 ? 1 : 0;
    g.auto_mail = page.CheckBox10 ? 1 : 0;
  }
  r.ok = true;
  r.status = QStringLiteral("Настройки успешно сохранены!");
  return r;
}

SaveResult saveAndReread(const QString& path, const SettingsPage& page, SettingsGlobals& g,
                         ServiceAddress& address) {
  // The boxes of these options show the work space's values; the read below would put
  // this file's values (or the defaults) in their place.
  const int its = g.its_true_read, allIts = g.all_its_true_read, rsk = g.rsk_true_read,
            compClients = g.comp_clients_true, addStp = g.add_stp_comp_true;
  SaveResult r = saveSettingsFile(path, page, g, address);
  if (!r.ok) return r;  // nothing was written: the settings in memory stay as they are
  // The read resets g and address before applying the file, so it may run only after a successful
  // save. Boxes such as the letter filters reach g through it.
  const TimerChange t = readSettingsFile(path, g, address);
  // A read never sets enabled, so that request comes from the save alone; only the interval can be
  // replaced here, and -1 must not overwrite the one the save asked for.
  if (t.intervalMs >= 0) r.timer.intervalMs = t.intervalMs;
  // Has to come after the read, which has just replaced these five values in g.
  g.its_true_read = its;
  g.all_its_true_read = allIts;
  g.rsk_true_read = rsk;
  g.comp_clients_true = compClients;
  g.add_stp_comp_true = addStp;
  return r;
}

}  // namespace tv
