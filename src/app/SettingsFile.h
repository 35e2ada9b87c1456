#pragma once
// settings.dat: reading it into the settings globals and the service address, and
// writing it from the settings page. Plain functions: the tools window's handlers call
// them with the page's state and apply the timer changes they return.
#include <QString>

#include "app/SettingsGlobals.h"
#include "service/ServiceAddress.h"

namespace tv {

// Documents + pathuser + "/LocalSett/settings.dat".
QString settingsFilePath();
// The address of the service's download folder: the "UPD" setting, else its default
// "https://" + the service host + "/tnved/".
QString defaultDownloadFolder(const ServiceAddress& address);
QString downloadFolder();
// The service's information endpoint (the version check, what's new): the "INF"
// setting, else "https://" + the service host + "/log.php".
QString defaultInformationEndpoint(const ServiceAddress& address);
QString informationEndpoint();

// The automatic mail check's interval: at most a day (1440 minutes), so that the
// period in milliseconds always fits the timer's 32 bits.
constexpr int kMaxMailMinutes = 1440;
inline int cappedMailMinutes(int minutes) { return minutes > kMaxMailMinutes ? kMaxMailMinutes : minutes; }
inline int mailTimerMs(int minutes) { return cappedMailMinutes(minutes) * 60000; }

// What a read or a save asks of the main window's mail timer (Timer2).
struct TimerChange {
  int intervalMs = -1;   // new interval; -1 leaves it as it is
  int enabled = -1;      // 1 enable, 0 disable, -1 leave it
};

// Sets every setting to its default (the host: defaultServiceHost()), then applies the
// file's lines in order when the file exists. Lines that match no tag are ignored; a
// tag on several lines: the last applicable one wins; a line with several tags applies
// each.
TimerChange readSettingsFile(const QString& path, SettingsGlobals& g, ServiceAddress& address);

// The shell's part of the settings page and the mail options it carries.
struct SettingsPage {
  bool RadioButton6 = false;  // "Сервер 2 для ответа почты"
  bool CheckBox5 = false;     // "Загружать все письма"
  bool CheckBox6 = false;     // "Удалять письма с сервера"
  bool CheckBox1 = true;      // "Ожидающие"
  bool CheckBox2 = true;      // "Обработанные"
  bool CheckBox3 = true;      // "Скрытые"
  bool CheckBox4 = true;      // "Отметить"
  bool CheckBox9 = true;      // "Использовать для отправки 2-ой почтовый сервер"
  bool CheckBox10 = false;    // "Автопроверка почты"
  bool CheckBox12 = false;    // "Логировать загрузку почты ..."
  bool CheckBox14 = false;    // "Сворачивать только в трэй"
  bool RadioButton8 = false;  // "SSL" (else "Обычные")
  QString Panel39 = QStringLiteral("http://");
  QString EdHttp;
  QString Edit18;
  QString EditTime;
};

// The page as the stored values show it (filling the page changes no setting).
SettingsPage settingsPageFrom(const SettingsGlobals& g, const ServiceAddress& address);

struct SaveResult {
  bool ok = false;
  QString status;  // for the tools window's status panel
  TimerChange timer;
};

// Checks every field, then writes the file whole and applies the host, port, scheme,
// interval and automatic check. A field that does not check (an interval or a port that
// is not a whole number) refuses the save: nothing is written and nothing applied, the
// status says "Ошибка сохранения:" and why.
SaveResult saveSettingsFile(const QString& path, const SettingsPage& page, SettingsGlobals& g,
                            ServiceAddress& address);

// The save button: the save, then the read of the saved file. The invoice options that
// the work-space file also holds keep the values their boxes show.
SaveResult saveAndReread(const QString& path, const SettingsPage& page, SettingsGlobals& g,
                         ServiceAddress& address);

}  // namespace tv
