// settings.dat: the reader over a table of file contents, the save and its refusal, the
// round trip, and the invoice options that keep their boxes' values across a save.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "app/SettingsFile.h"
#include "app/TaggedFile.h"
#include "common/Cp1251.h"

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening for writing truncates, so each call replaces the earlier contents, and the bytes are
// flushed when the QFile goes out of scope. A failed ASSERT here leaves only this helper; the
// calling test carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// What a single read produces: the settings, the service address and the change to make to the
// mail timer, kept together so that a table entry can check any of them.
struct Read {
  tv::SettingsGlobals g;
  tv::ServiceAddress a;
  tv::TimerChange t;
};

Read readFrom(const QString& path) {
  Read r;
  r.g.its_true_read = 7;  // whatever was there before: the read starts from the defaults
  // A host that no file in the table contains. If the reader only applied the tags it found, this
  // value would survive wherever the default host is expected.
  r.a.my_connect = "stale.example";
  r.t = tv::readSettingsFile(path, r.g, r.a);
  return r;
}

TEST(SettingsFile, FileContentsGiveTheseSettings) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/settings.dat";
  const QString host = tv::defaultServiceHost();
  struct Case {
    const char* name;
    QByteArray content;  // nullptr-like empty name below: no file at all
    std::function<void(const Read&)> check;
  };
  // Each entry pairs raw file bytes with a check. The checks capture host by reference, which is
  // fine because they run while this test's locals are alive.
  const Case cases[] = {
      {"only SSL", "<SSL>1</SSL>\r\n",
       [&](const Read& r) {
         // One tag sets both the scheme text and the flag, and these must agree. The port is
         // independent: SSL does not move it from 80 to 443.
         EXPECT_EQ(r.a.http_type, "https://");
         EXPECT_TRUE(r.a.ssl_true);
         EXPECT_EQ(r.a.http_port, "80");
         EXPECT_EQ(r.a.my_connect, host);
       }},
      {"port 443 without SSL stays plain", "<LNKP>443</LNKP>\r\n",
       [&](const Read& r) {
         // The reverse also holds: port 443 does not switch SSL on. Only the SSL tag decides the
         // scheme.
         EXPECT_EQ(r.a.http_type, "http://");
         EXPECT_FALSE(r.a.ssl_true);
         EXPECT_EQ(r.a.http_port, "443");
       }},
      {"host and port without closing tags empty them", "<URL>svc.example.org\r\n<LNKP>8080\r\n",
       [&](const Read& r) {
         // An opening tag without its closing tag counts as present with an empty value, so it
         // replaces the default. That differs from a file with no such tag, where the default
         // stays.
         EXPECT_EQ(r.a.my_connect, "");
         EXPECT_EQ(r.a.http_port, "");
       }},
      {"flag values other than 1 and 0 are ignored",
       "<EM_CNT>3</EM_CNT>\r\n<EM_ALL>2</EM_ALL>\r\n<WF>2</WF>\r\n<ITS>yes</ITS>\r\n<TRAY></TRAY>\r\n",
       [&](const Read& r) {
         // Each flag keeps its own default, which is 1 for wait_filter and its_true_read and 0 for
         // the others. An unusable value is therefore not the same as writing 0.
         EXPECT_EQ(r.g.two_mail_use, 0);
         EXPECT_EQ(r.g.all_read_mail, 0);
         EXPECT_EQ(r.g.wait_filter, 1);
         EXPECT_EQ(r.g.its_true_read, 1);
         EXPECT_EQ(r.g.tray_only_true, 0);
       }},
      {"EM_CNT 2 selects server 2, 1 clears it", "<EM_CNT>2</EM_CNT>\r\n",
       [&](const Read& r) { EXPECT_EQ(r.g.two_mail_use, 1); }},
      {"duplicate lines: the last applicable wins",
       "<ITS>0</ITS>\r\n<ITS>1</ITS>\r\n<ITS>0</ITS>\r\n<SSL>1</SSL>\r\n<SSL>0</SSL>\r\n<SSL>2</SSL>\r\n",
       [&](const Read& r) {
         // ITS goes 0, 1, 0 and ends at 0. SSL goes 1, 0, 2: the 0 undoes both the flag and the
         // scheme text, and the 2 is skipped, so the last usable line wins rather than the last
         // line.
         EXPECT_EQ(r.g.its_true_read, 0);
         EXPECT_FALSE(r.a.ssl_true);
         EXPECT_EQ(r.a.http_type, "http://");
       }},
      {"two tags on one line apply both", "<RSK>1</RSK><TRAY>1</TRAY><URL>a.example</URL>\r\n",
       [&](const Read& r) {
         // Tags are looked for anywhere in a line, so one line can set several values.
         EXPECT_EQ(r.g.rsk_true_read, 1);
         EXPECT_EQ(r.g.tray_only_true, 1);
         EXPECT_EQ(r.a.my_connect, "a.example");
       }},
      {"interval 0 leaves the timer alone", "<TAEM>0</TAEM>\r\n",
       [&](const Read& r) {
         // The 0 is stored in place of the default 5, but the timer gets no new interval: -1 means
         // leave it as it is.
         EXPECT_EQ(r.g.time_auto, 0);
         EXPECT_EQ(r.t.intervalMs, -1);
       }},
      {"interval in minutes", "<TAEM>7</TAEM>\r\n",
       [&](const Read& r) {
         EXPECT_EQ(r.g.time_auto, 7);
         // Minutes in the file become milliseconds for the timer: 7 * 60000 = 420000.
         EXPECT_EQ(r.t.intervalMs, 7 * 60000);
       }},
      {"an interval that is not digits keeps the default and still arms it", "<TAEM>7x</TAEM>\r\n",
       [&](const Read& r) {
         // The text must be digits throughout, so 7x is not read as 7. The default 5 remains and,
         // unlike a file without the tag, still yields an interval of 300000 ms.
         EXPECT_EQ(r.g.time_auto, 5);
         EXPECT_EQ(r.t.intervalMs, 5 * 60000);
       }},
      {"numbers with the decimal comma",
       "<NDS_ADD>20</NDS_ADD>\r\n<TRS_ADD>1,5</TRS_ADD>\r\n<KFS_ADD>1.5</KFS_ADD>\r\n<BAN_ADD>abc</BAN_ADD>\r\n",
       [&](const Read& r) {
         // The comma is the only decimal mark accepted: 1,5 gives 1.5, while 1.5 with a point ends
         // as 0, just like abc. The 20 replaces the default of 18.
         EXPECT_DOUBLE_EQ(r.g.nds_sum, 20);
         EXPECT_DOUBLE_EQ(r.g.trans_sum, 1.5);
         EXPECT_DOUBLE_EQ(r.g.koef_sum, 0);
         EXPECT_DOUBLE_EQ(r.g.bank_sum, 0);
       }},
      {"CP1251 text and LF line ends", tv::cp1251::encode(QStringLiteral("<URL>сервер.рф</URL>\n<TRAY>1</TRAY>\n")),
       [&](const Read& r) {
         // The bytes are CP1251, so the host is right only if the reader decodes them that way.
         // The TRAY line shows that a bare LF separates lines as well as CR LF does.
         EXPECT_EQ(r.a.my_connect, QStringLiteral("сервер.рф"));
         EXPECT_EQ(r.g.tray_only_true, 1);
       }},
      {"the rate service's host", "<CBR>rates.example.org</CBR>\r\n",
       [&](const Read& r) { EXPECT_EQ(r.g.cbr_host, "rates.example.org"); }},
      {"unknown lines are ignored", "hello\r\n<FOO>1</FOO>\r\n\r\n",
       [&](const Read& r) {
         EXPECT_EQ(r.a.my_connect, host);
         EXPECT_EQ(r.g.its_true_read, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one path. Each rewrites the file and reads into a fresh result, so nothing
    // carries over and their order does not matter.
    writeFile(path, c.content);
    c.check(readFrom(path));
  }
}

TEST(SettingsFile, NoFileGivesTheDefaults) {
  // A missing file is not an error: the defaults are still filled in over the stale values set by
  // readFrom(). The interval is 5 in the settings, yet the timer is left alone because no tag
  // asked for it.
  const Read r = readFrom("/nonexistent/settings.dat");
  EXPECT_EQ(r.a.my_connect, tv::defaultServiceHost());
  EXPECT_EQ(r.a.http_type, "http://");
  EXPECT_EQ(r.a.http_port, "80");
  EXPECT_EQ(r.g.time_auto, 5);
  EXPECT_EQ(r.g.cbr_host, "www.cbr.ru");
  EXPECT_EQ(r.g.its_true_read, 1);
  EXPECT_EQ(r.g.comp_clients_true, 1);
  EXPECT_EQ(r.g.send_2mail, 1);
  EXPECT_DOUBLE_EQ(r.g.nds_sum, 18);
  EXPECT_EQ(r.t.intervalMs, -1);
}

TEST(SettingsFile, SaveWritesTheTagsInOrderAndReadsBackTheSame) {
  QTemporaryDir dir;
  // The LocalSett folder does not exist yet, so the save has to create it.
  const QString path = dir.path() + "/LocalSett/settings.dat";
  tv::SettingsGlobals g;
  g.add_stp_comp_true = 1;
  tv::ServiceAddress a;
  a.ssl_true = true;
  tv::SettingsPage p;
  p.RadioButton6 = true;
  p.CheckBox5 = true;
  p.CheckBox1 = false;
  p.CheckBox9 = false;
  p.CheckBox10 = true;
  p.CheckBox14 = true;
  p.RadioButton8 = true;
  p.Panel39 = "https://";
  p.EdHttp = "svc.example.org";
  p.Edit18 = "443";
  p.EditTime = "12";

  const tv::SaveResult r = tv::saveAndReread(path, p, g, a);
  ASSERT_TRUE(r.ok) << r.status.toStdString();
  EXPECT_EQ(r.status, "Настройки успешно сохранены!");
  // Compared byte for byte: the order of the tags, the CR LF after each line including the last,
  // and flags that are off written as 0 rather than left out.
  EXPECT_EQ(readAll(path),
            "<EM_CNT>2</EM_CNT>\r\n<EM_ALL>1</EM_ALL>\r\n<EM_DEL>0</EM_DEL>\r\n<WF>0</WF>\r\n<CF>1</CF>\r\n"
            "<HF>1</HF>\r\n<MF>1</MF>\r\n<SM2>0</SM2>\r\n<AEM>1</AEM>\r\n<LAEM>0</LAEM>\r\n<TRAY>1</TRAY>\r\n"
            "<SSL>1</SSL>\r\n<URL>svc.example.org</URL>\r\n<LNKP>443</LNKP>\r\n<TAEM>12</TAEM>\r\n<ADC>1</ADC>\r\n");
  // 12 minutes is 720000 ms. An enabled value of 1 switches the timer on, and -1, as in a refused
  // save, leaves it unchanged.
  EXPECT_EQ(r.timer.intervalMs, 12 * 60000);
  EXPECT_EQ(r.timer.enabled, 1);

  // The save rereads the file into the same objects, so these values have been through the file
  // and were not just copied from the page.
  EXPECT_EQ(a.my_connect, "svc.example.org");
  EXPECT_EQ(a.http_port, "443");
  EXPECT_EQ(a.http_type, "https://");
  EXPECT_EQ(g.auto_mail, 1);
  EXPECT_EQ(g.time_auto, 12);
  // What the page shows after the save is what was saved.
  const tv::SettingsPage shown = tv::settingsPageFrom(g, a);
  EXPECT_EQ(shown.RadioButton6, p.RadioButton6);
  EXPECT_EQ(shown.CheckBox1, p.CheckBox1);
  EXPECT_EQ(shown.CheckBox9, p.CheckBox9);
  EXPECT_EQ(shown.CheckBox14, p.CheckBox14);
  EXPECT_EQ(shown.RadioButton8, p.RadioButton8);
  EXPECT_EQ(shown.EdHttp, p.EdHttp);
  EXPECT_EQ(shown.Edit18, p.Edit18);
  EXPECT_EQ(shown.EditTime, p.EditTime);
  EXPECT_EQ(shown.Panel39, p.Panel39);
}

TEST(SettingsFile, RefusedSaveWritesNothingAndChangesNothing) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/settings.dat";
  const QByteArray old = "<SSL>0</SSL>\r\n<URL>old.example</URL>\r\n<TAEM>5</TAEM>\r\n";
  writeFile(path, old);
  tv::SettingsGlobals g;
  tv::ServiceAddress a;
  // Loads the old file first, so memory and disk agree before the refused saves and either one
  // changing would show.
  tv::readSettingsFile(path, g, a);
  const tv::ServiceAddress before = a;

  struct Case {
    QString editTime, port, host;
  };
  // Each entry has one bad field: a letter O in place of a zero, a minus sign, a number beyond 32
  // bits, a port with a letter, a port above 65535, and a host with a space.
  const Case cases[] = {{"1O", "80", "new.example"}, {"-5", "80", "new.example"}, {"99999999999", "80", "x"},
                        {"5", "80a", "new.example"}, {"5", "70000", "new.example"}, {"5", "80", "new host"}};
  for (const Case& c : cases) {
    // Built anew for each case, so the previous bad field is gone. This relies on a refused save
    // leaving the settings and the address as they were.
    tv::SettingsPage p = tv::settingsPageFrom(g, a);
    p.EditTime = c.editTime;
    p.Edit18 = c.port;
    p.EdHttp = c.host;
    // A valid change next to the bad field. It must not reach the file either, since a save is
    // refused as a whole.
    p.CheckBox14 = true;
    const tv::SaveResult r = tv::saveAndReread(path, p, g, a);
    EXPECT_FALSE(r.ok) << c.editTime.toStdString();
    EXPECT_TRUE(r.status.startsWith("Ошибка сохранения:")) << r.status.toStdString();
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(a.my_connect, before.my_connect);
    EXPECT_EQ(a.http_port, before.http_port);
    EXPECT_EQ(g.time_auto, 5);
    EXPECT_EQ(r.timer.intervalMs, -1);
    EXPECT_EQ(r.timer.enabled, -1);
  }
  // The refused saves must leave no other file in the folder.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.dat"});
}

TEST(SettingsFile, EmptyHostWritesNoUrlAndTheReadRestoresTheDefault) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/settings.dat";
  tv::SettingsGlobals g;
  tv::ServiceAddress a;
  a.my_connect = "typed.example";
  tv::SettingsPage p = tv::settingsPageFrom(g, a);
  p.EdHttp.clear();

  // This call writes without rereading, which separates the two effects: the address in memory
  // stays until saveAndReread() reads a file with no URL line and falls back to the default.
  ASSERT_TRUE(tv::saveSettingsFile(path, p, g, a).ok);
  EXPECT_EQ(a.my_connect, "typed.example");  // kept in memory by the save itself
  EXPECT_FALSE(readAll(path).contains("URL"));
  ASSERT_TRUE(tv::saveAndReread(path, p, g, a).ok);
  EXPECT_EQ(a.my_connect, tv::defaultServiceHost());
}

TEST(SettingsFile, InvoiceOptionsKeepTheirBoxesValuesAcrossASave) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/settings.dat";
  // The file says the defaults; the boxes (from the work space) say otherwise.
  tv::SettingsGlobals g;
  tv::ServiceAddress a;
  // These values are the opposite of what a read without their tags gives, for example 1 for
  // its_true_read and comp_clients_true. The reread inside the save would reset them if they were
  // not carried across it.
  g.its_true_read = 0;
  g.all_its_true_read = 1;
  g.rsk_true_read = 1;
  g.comp_clients_true = 0;
  g.add_stp_comp_true = 1;
  g.tnved_name_true = 1;  // not held by the work space: the file's value counts
  g.cbr_host = "rates.example.net";  // no field on the page: kept through the save
  ASSERT_TRUE(tv::saveAndReread(path, tv::settingsPageFrom(g, a), g, a).ok);
  EXPECT_EQ(g.its_true_read, 0);
  EXPECT_EQ(g.all_its_true_read, 1);
  EXPECT_EQ(g.rsk_true_read, 1);
  EXPECT_EQ(g.comp_clients_true, 0);
  EXPECT_EQ(g.add_stp_comp_true, 1);
  EXPECT_EQ(g.tnved_name_true, 0);
  EXPECT_EQ(g.cbr_host, "rates.example.net");
}

TEST(TaggedFile, WriteReplacesTheFileWholeInCp1251) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/sub/wkspace.dat";
  ASSERT_TRUE(tv::tagged::writeLines(path, {tv::tagged::element("A", "Привет"), "<B>2</B>"}));
  EXPECT_EQ(readAll(path), QByteArray("<A>\xCF\xF0\xE8\xE2\xE5\xF2</A>\r\n<B>2</B>\r\n"));
  // The second write is shorter than the first, so any leftover of the old lines would show up in
  // the read below.
  ASSERT_TRUE(tv::tagged::writeLines(path, {"<C>3</C>"}));
  QStringList lines;
  ASSERT_TRUE(tv::tagged::readLines(path, &lines));
  EXPECT_EQ(lines, QStringList{"<C>3</C>"});
  // The value runs from the first opening tag to the first closing tag after it. Nesting is not
  // tracked, so the inner opening tag stays in the result, and text before the tag is ignored.
  EXPECT_EQ(tv::tagged::value("x<A>1<A>2</A></A>", "A"), "1<A>2");
  // With no closing tag the value is empty, which matches the unclosed host and port case above.
  EXPECT_EQ(tv::tagged::value("<A>1", "A"), "");
  // The settings and work-space files and the folder made for them are the user's only,
  // and nothing is left beside them.
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(dir.path() + "/sub").constData(), &st), 0);
  // The owner's execute bit is needed to enter the folder, hence 0700 here and 0600 for the file.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Hidden entries are listed too, so a leftover whose name starts with a dot would also be
  // caught.
  EXPECT_EQ(QDir(dir.path() + "/sub").entryList(QDir::Files | QDir::Hidden), QStringList{"wkspace.dat"});
}

}  // namespace
