// The commission's tariff page with its group files, and the nomenclature site's list and
// group pages, served by the stand-in.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "app/SettingsFile.h"
#include "builder/OutsidePages.h"
#include "builder/WebFetch.h"
#include "builder/WebFixture.h"

using namespace tv::build;
using namespace tv::test;

namespace {

// Runs the page loaders against the local server and a temporary database. A loader speaks through
// three callbacks, gathered here in separate lists; these are not emptied between runs, so a
// second run in one test adds to them.
class OutsidePages : public WebFixture {
 protected:
  PagesOutcome tariff() { return loadNetTnvd(standIn().baseUrl(), base(), netLoad(), reportTo()); }
  // The callbacks hold this, so a report must not outlive the fixture object.
  PagesReport reportTo() {
    PagesReport r;
    r.status = [this](const QString& s) { statuses << s; };
    r.memo2 = [this](const QString& s) { memo2 << s; };
    r.log = [this](const QString& s) { logged << s; };
    return r;
  }
  // Gives the path without creating the folder; a test that wants a file there beforehand makes
  // the folder first.
  QString netLoad() { return dir.filePath(QStringLiteral("Brelmond/NetLoad")); }
  QStringList statuses, memo2, logged;
};

// Two rows make up one section: the first text becomes namerazdel, the second inforazdel. Groups
// that follow are stored under this section's Id.
const QString kSection = QStringLiteral(
    "<tr style=\"text-align:left\"><td><p><strong>РАЗДЕЛ I</strong></p></td></tr>\n"
    "<tr style=\"text-align:left\"><td><p class=\"Noeeu1\"><strong>ЖИВЫЕ ЖИВОТНЫЕ</strong></p></td></tr>\n");

// The two groups cover both ways to get a file: 01.pdf is already in the folder and has no reply
// registered, while 02.pdf has to be fetched. Nested tags and line breaks inside the cells must
// not reach the stored text.
TEST_F(OutsidePages, TariffPageGivesSectionsAndGroupsAndKeepsTheirFiles) {
  standIn().on(kTariffPagePath, QString(),
               StandInReply::text(
                   QStringLiteral("<table>\n") + kSection +
                   QStringLiteral("<tr><td><p><i>Группа 01</i></p></td>\n"
                                  "<td><p><a href=\"files/01.pdf\">Живые <span>животные</span></a></p>\n"
                                  "</td></tr>\n"
                                  "<tr><td><p><i>Группа 02</i></p></td><td><p><a "
                                  "href=\"/docs/a/02.pdf\"><strong>Мясо</strong></a></p></td></tr>\n"
                                  "</table>\n")));
  standIn().on(QStringLiteral("/docs/a/02.pdf"), QString(), StandInReply::raw("%PDF-02", "application/pdf"));
  ASSERT_TRUE(QDir().mkpath(netLoad()));
  QFile kept(netLoad() + QStringLiteral("/01.pdf"));
  ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
  kept.write("%PDF-01");
  kept.close();

  const PagesOutcome out = tariff();
  ASSERT_TRUE(out.ok) << out.error.toStdString();
  const QStringList sections = rows(QStringLiteral("SELECT Id, namerazdel, inforazdel FROM tnvedrazdel"));
  ASSERT_EQ(sections.size(), 1);
  EXPECT_TRUE(sections[0].endsWith(QStringLiteral("|РАЗДЕЛ I|ЖИВЫЕ ЖИВОТНЫЕ")));
  const QString section = sections[0].section(u'|', 0, 0);
  // filegroups keeps the last segment of the link, so /docs/a/02.pdf is stored as 02.pdf. IdRazdel
  // ties both groups to the section read back above.
  EXPECT_EQ(rows(QStringLiteral(
                "SELECT namegroups, infogroups, filegroups, IdRazdel FROM tnvedgroups ORDER BY Id")),
            (QStringList{QStringLiteral("Группа 01|Живые животные|01.pdf|") + section,
                         QStringLiteral("Группа 02|Мясо|02.pdf|") + section}));
  EXPECT_EQ(memo2, (QStringList{QStringLiteral("Группа: Группа 01"),
                                QStringLiteral("Описание группы: Живые животные"),
                                QStringLiteral("Url: 01.pdf"), QStringLiteral("Группа: Группа 02"),
                                QStringLiteral("Описание группы: Мясо"), QStringLiteral("Url: 02.pdf")}));
  // the kept file is not asked again; the other one is saved under its last segment
  const QList<StandInRequest> asked = standIn().requests();
  // The first request is the page itself, the second is 02.pdf under its full path; a third would
  // mean that 01.pdf was fetched again.
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked[1].path, QStringLiteral("/docs/a/02.pdf"));
  QFile saved(netLoad() + QStringLiteral("/02.pdf"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("%PDF-02"));
  EXPECT_TRUE(statuses.contains(QStringLiteral("Загружаю файл: /docs/a/02.pdf")));
  EXPECT_EQ(statuses.first(), QStringLiteral("Данные с сайта загружены!"));
}

TEST_F(OutsidePages, LinksThatNameNoPlainFileWriteNothingOutsideNetLoad) {
  const struct {
    const char *group, *link;
  } links[] = {{"Группа 01", "../../x.pdf"},
               {"Группа 02", "a/.."},
               {"Группа 03", ""},
               {"Группа 04", "file:///etc/passwd"}};
  QString page = QStringLiteral("<table>\n") + kSection;
  for (const auto& l : links)
    page += QStringLiteral("<tr><td><i>") + QString::fromUtf8(l.group) +
            QStringLiteral("</i></td><td><a href=\"") + QString::fromUtf8(l.link) +
            QStringLiteral("\">Текст</a></td></tr>\n");
  standIn().on(kTariffPagePath, QString(), StandInReply::text(page));
  // The empty path answers requests that have no reply of their own, so a wrongly followed link
  // would succeed and leave a file to be found. The page is registered on both sides of it and is
  // served whether earlier or later entries win.
  standIn().on(QString(), QString(), StandInReply::raw("served", "application/octet-stream"));
  standIn().on(kTariffPagePath, QString(), StandInReply::text(page));

  const PagesOutcome out = tariff();
  ASSERT_TRUE(out.ok) << out.error.toStdString();
  QStringList files;
  // Hidden files are included, so a saved name that starts with a dot would show up as well.
  QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = QDir(dir.path()).relativeFilePath(it.next());
    if (!f.startsWith(QStringLiteral("Brelmond/local_base"))) files << f;
  }
  EXPECT_EQ(files, QStringList{QStringLiteral("Brelmond/NetLoad/x.pdf")});
  EXPECT_EQ(logged, (QStringList{QStringLiteral("Ссылка на файл группы пропущена: [a/..]"),
                                 QStringLiteral("Ссылка на файл группы пропущена: [file:///etc/passwd]")}));
  // A refused link costs a group its file, not its row: groups 01, 02 and 04 are stored.
  EXPECT_EQ(count(QStringLiteral("tnvedgroups")), 3);  // the group with an empty link waits for one
}

TEST_F(OutsidePages, TheReadersStandOnTheirOwn) {
  // ParsWeb over no lines does nothing
  EXPECT_TRUE(ParsWeb({}, standIn().baseUrl() + kTariffPagePath, base(), netLoad(), reportTo()).ok);
  EXPECT_EQ(count(QStringLiteral("tnvedrazdel")) + count(QStringLiteral("tnvedgroups")), 0);
  // LoadAndPars2 reads one group page into the group named by the hand-over
  standIn().on(
      QStringLiteral("/g/02.html"), QString(),
      StandInReply::text(QStringLiteral("<tr><td class=\"tnvdcode\"><b>0201100000</b></td><td>туши</td><td "
                                        "class=\"measure\">кг</td><td class=\"money\">15%</td>\n")));
  NomenRecords records(base(), {});
  HandOver h;
  h.find_grp = QStringLiteral("Группа 02");
  // Must come before LoadAndPars2: it adds Группа 02 and leaves the row's id in h, where the codes
  // read from the page find their parent. records has an empty status callback, and the call has
  // to work without a listener.
  ASSERT_TRUE(records.FindBaseGroup(h));
  const PagesOutcome out =
      LoadAndPars2(standIn().baseUrl() + QStringLiteral("/g/02.html"), records, h, base(), reportTo());
  ASSERT_TRUE(out.ok) << out.error.toStdString();
  EXPECT_EQ(rows(QStringLiteral("SELECT codtnved, infotnved, edizm, stavka FROM codstnved")),
            QStringList{QStringLiteral("0201100000|туши|кг|15%")});
}

// Reads the list page, then the page of its one group. The cell with 01 and a trailing nbsp
// becomes Группа 01, and the link /tnvd/01.html is stored as 01.html.
TEST_F(OutsidePages, NomenclatureSiteReadsTheListAndEachGroupsCodes) {
  standIn().on(
      kListPagePath, QString(),
      StandInReply::text(QStringLiteral(
          "<table>\n"
          "<tr><td class=\"sptnvd\">РАЗДЕЛ I.<a class=\"r\" href=\"#\">^</a><div class=\"n\">I</div>ЖИВЫЕ "
          "ЖИВОТНЫЕ<br></td></tr>\n"
          "<tr><td><b>01&nbsp;</b></td><td id='tn'><a href='/tnvd/01.html'>Живые животные</a></td></tr>\n"
          "</table>\n")));
  // 0101290000 has no money cell and is missing from the expected rows, so a code without a rate
  // cell is not stored. The unclosed italic tag in the first name must vanish without taking text
  // with it.
  standIn().on(
      kListPagePath + QStringLiteral("/01.html"), QString(),
      StandInReply::text(QStringLiteral(
          "<table>\n"
          "<tr><td class=\"tnvdcode\"><b>0101210000</b></td><td>Лошади <i>чистопородные</td><td "
          "class=\"measure\">шт</td><td class=\"money\">0%</td>\n"
          "</tr>\n"
          "<tr><td class=\"tnvdcode\"><b>0101290000</b></td><td>прочие</td><td "
          "class=\"measure\">шт</td></tr>\n"
          "<tr><td class=\"tnvdcode\"><b>0101300000</b></td><td>ослы</td><td class=\"measure\">шт</td><td "
          "class=\"money\">5%</td>\n"
          "</tr>\n</table>\n")));
  const PagesOutcome out = loadAndPars(standIn().baseUrl(), base(), reportTo());
  ASSERT_TRUE(out.ok) << out.error.toStdString();
  EXPECT_EQ(rows(QStringLiteral("SELECT namerazdel, inforazdel FROM tnvedrazdel")),
            QStringList{QStringLiteral("РАЗДЕЛ I|ЖИВЫЕ ЖИВОТНЫЕ")});
  const QStringList groups =
      rows(QStringLiteral("SELECT Id, namegroups, infogroups, filegroups FROM tnvedgroups"));
  ASSERT_EQ(groups.size(), 1);
  EXPECT_TRUE(groups[0].endsWith(QStringLiteral("|Группа 01|Живые животные|01.html")));
  const QString group = groups[0].section(u'|', 0, 0);
  EXPECT_EQ(
      rows(QStringLiteral("SELECT codtnved, infotnved, edizm, stavka, IdGroup FROM codstnved ORDER BY Id")),
      (QStringList{QStringLiteral("0101210000|Лошади чистопородные|шт|0%|") + group,
                   QStringLiteral("0101300000|ослы|шт|5%|") + group}));
  EXPECT_EQ(statuses.last(), QStringLiteral("Загрузка данных окончена!"));
}

// ok means that the run was not broken off, not that something was stored. A page that cannot be
// loaded gives a status message and ok stays true; a failed group file or a database error gives
// false and an error text.
TEST_F(OutsidePages, FailuresStoreNothing) {
  standIn().on(kTariffPagePath, QString(), StandInReply::error(404));
  PagesOutcome out = tariff();
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(statuses, QStringList{QStringLiteral("не удалось загрузить")});
  EXPECT_EQ(count(QStringLiteral("tnvedgroups")), 0);

  // a group file that cannot be fetched ends the run
  standIn().on(kTariffPagePath, QString(),
               StandInReply::text(kSection + QStringLiteral("<tr><td><i>Группа 01</i></td><td><a "
                                                            "href=\"/gone/01.pdf\">Текст</a></td></tr>\n")));
  out = tariff();
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(out.error.startsWith(QStringLiteral("не удалось загрузить файл группы: ")))
      << out.error.toStdString();
  // The group whose file failed must not be left in the table, or its row would name a file that
  // is not in the folder.
  EXPECT_EQ(count(QStringLiteral("tnvedgroups")), 0);

  // a dropped table ends the run with the database's message
  exec(QStringLiteral("DROP TABLE tnvedrazdel"));
  standIn().on(kTariffPagePath, QString(), StandInReply::text(kSection));
  out = tariff();
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(out.error.contains(QStringLiteral("tnvedrazdel"))) << out.error.toStdString();

  // offline: nothing is sent
  struct Offline : tv::ConnectivitySource {
    bool online() const override { return false; }
  } off;
  // The seam stays in force to the end of the test, so this step comes last. Earlier runs did send
  // requests, hence the clearing before the count.
  tv::ScopedSeam<tv::ConnectivitySource> seam(&off);
  standIn().clearRequests();
  out = loadAndPars(standIn().baseUrl(), base(), reportTo());
  EXPECT_EQ(standIn().requestCount(), 0);
}

// Cutting and judging are separate steps. GetFileName takes what follows the last slash or
// backslash and may return .. or nothing; isPlainSegment then turns down an empty name, .. and a
// control character. passwd counts as plain, so refusing a file: link is not the work of this
// check.
TEST(OutsideNames, FileNamesOfLinks) {
  const struct {
    const char *in, *name;
    bool plain;
  } cases[] = {
      {"http://h/a/b/c.pdf", "c.pdf", true},
      {"C:\\docs\\x.pdf", "x.pdf", true},
      {"../../x.pdf", "x.pdf", true},
      {"a/..", "..", false},
      {"", "", false},
      {"dir/", "", false},
      {"file:///etc/passwd", "passwd", true},
      {"a/b\x01", "b\x01", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileName(QString::fromLatin1(c.in)), QString::fromLatin1(c.name)) << c.in;
    EXPECT_EQ(isPlainSegment(GetFileName(QString::fromLatin1(c.in))), c.plain) << c.in;
  }
  // Scheme, host and port are kept and the path is dropped. An empty result marks an unusable
  // address: no scheme, ftp instead of http or https, or no host.
  EXPECT_EQ(siteBase(QStringLiteral("http://127.0.0.1:8080/x")), QStringLiteral("http://127.0.0.1:8080"));
  EXPECT_EQ(siteBase(QStringLiteral("https://docs.example")), QStringLiteral("https://docs.example"));
  for (const char* bad : {"", "ftp://h", "docs.example", "http://"})
    EXPECT_EQ(siteBase(QString::fromLatin1(bad)), QString()) << bad;
}

}  // namespace

namespace {

// The loaders above are handed their folder, but the main window derives it from the documents
// folder; this source moves that into the temporary directory.
struct TempDocuments : tv::DataRootSource {
  QString root;
  QString documentsFolder() const override { return root; }
};

TEST_F(OutsidePages, RunFromTheMainWindowIntoMemo2AndTheDataFolder) {
  TempDocuments docs;
  docs.root = dir.path();
  // Installed before the window is asked for, so that NetLoad and the database are looked for
  // under dir.
  tv::ScopedSeam<tv::DataRootSource> root(&docs);
  TFormMain& w = window();
  ASSERT_NE(w.findChild<QPlainTextEdit*>(QStringLiteral("Memo2")), nullptr);
  EXPECT_FALSE(w.Memo2->isVisible());
  standIn().on(
      kTariffPagePath, QString(),
      StandInReply::text(kSection + QStringLiteral("<tr><td><i>Группа 01</i></td><td><a "
                                                   "href=\"/f/01.pdf\">Живые животные</a></td></tr>\n")));
  standIn().on(QStringLiteral("/f/01.pdf"), QString(), StandInReply::raw("%PDF", "application/pdf"));

  // The missing address is reported in PanelInfo without an error box; the single inform counted
  // at the end of the test relies on that.
  w.LoadAndPars();  // no address set
  EXPECT_EQ(w.PanelInfo->text(), QStringLiteral("Не задан адрес сайта"));
  tv::shell().settings.host_eec = standIn().baseUrl();
  w.LoadNetTnvd();
  // The work may still be running when LoadNetTnvd returns. Once the flag has dropped, pump()
  // handles events that are still queued before the widgets are read.
  ASSERT_TRUE(waitFor([&] { return !w.builderWebRunning(); }, 15000));
  pump();
  EXPECT_EQ(w.Memo2->toPlainText(),
            QStringLiteral("Группа: Группа 01\nОписание группы: Живые животные\nUrl: 01.pdf"));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Brelmond/NetLoad/01.pdf"))));
  EXPECT_EQ(count(QStringLiteral("tnvedgroups")), 1);
  EXPECT_FALSE(w.ProgressBar1->isVisible());

  // a failure is shown in an error box
  exec(QStringLiteral("DROP TABLE tnvedgroups"));
  // 01.pdf is kept from the first run, so the second needs no download of it and fails at the
  // dropped table.
  w.LoadNetTnvd();
  ASSERT_TRUE(waitFor([&] { return !w.builderWebRunning(); }, 15000));
  pump();
  ASSERT_EQ(ui.count(QStringLiteral("inform")), 1);
  EXPECT_TRUE(ui.texts(QStringLiteral("inform")).first().contains(QStringLiteral("tnvedgroups")));
}

}  // namespace

namespace {

TEST(OutsideNames, SiteAddressesAreOptionalSettings) {
  QTemporaryDir d;
  const QString path = d.filePath(QStringLiteral("settings.dat"));
  tv::SettingsGlobals g;
  tv::ServiceAddress a;
  // page is built before the hosts are set and serves both saves, so the addresses in the second
  // file must come from g.
  const tv::SettingsPage page = tv::settingsPageFrom(g, a);
  ASSERT_TRUE(tv::saveSettingsFile(path, page, g, a).ok);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(f.readAll().contains("HOST"));  // written only when set
  f.close();

  g.host_doc = QStringLiteral("http://docs.example:8080");
  g.host_eec = QStringLiteral("https://eec.example");
  g.host_tnvd = QStringLiteral("http://tnvd.example");
  ASSERT_TRUE(tv::saveSettingsFile(path, page, g, a).ok);
  // A fresh object, so the values compared below can have come from the file alone.
  tv::SettingsGlobals back;
  tv::readSettingsFile(path, back, a);
  EXPECT_EQ(back.host_doc, g.host_doc);
  EXPECT_EQ(back.host_eec, g.host_eec);
  EXPECT_EQ(back.host_tnvd, g.host_tnvd);
}

}  // namespace
