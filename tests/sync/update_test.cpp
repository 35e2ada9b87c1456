// The newer version: the check and its button, the dialog, the download run over the
// service's download folder with its texts, and the hand-over to the updater.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <optional>

#include "app/FormMain.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/Shutdown.h"
#include "app/Windows.h"
#include "app/Worker.h"
#include "common/Seams.h"
#include "service/ServiceRequest.h"
#include "support/StandIn.h"
#include "support/UiRecorder.h"
#include "support/WindowEnv.h"
#include "sync/FormUpdate.h"
#include "sync/Provisioning.h"
#include "sync/SyncGlobals.h"
#include "sync/UpdateDownload.h"

using namespace tv;
using tv::test::StandIn;
using tv::test::StandInReply;

namespace {

// ASSERT_TRUE needs a function returning void, and on a failed open it leaves this helper and not
// the calling test, which goes on with the failure recorded. Missing parent folders are made
// first, so a test can write to a path like "/Update/update.new" straight away. The file is closed
// and flushed when `f` goes out of scope, so its bytes are on disk on return.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A new updater as the service ships it: its bytes carry the updater's version marker.
QByteArray updaterFile(const QByteArray& body) {
  // The body sits in a shell comment, so two updaters with the same marker still differ in their
  // bytes and a test can tell which of them was installed.
  return "#!/bin/sh\n# " + body + "\n# TARVELIN_UPDATER_VERSION=2.3.1.5;\n";
}

// Put in place through a ScopedSeam, it makes the program see no connection while that seam lives.
// Declare the object before the seam, so that it outlives it.
struct Offline : ConnectivitySource {
  bool online() const override { return false; }
};

using RecordingMain = test::StatusRecordingMain;

class UpdateTest : public test::WindowEnv {
 protected:
  void SetUp() override {
    tv::sync().updatePauseMs = 0;
    shell().start.VersionCur = QStringLiteral("2.3.1.4");
    service::setExtraCaFile(StandIn::caFile());
  }
  void TearDown() override {
    // A test may end with a request still held by its service, as the hanging version check does,
    // so the workers are stopped before the window environment is taken down.
    stopAllWorkers(3000);
    WindowEnv::TearDown();
  }
};

}  // namespace

TEST(UpdateTexts, FoundFilesWordAndSpeed) {
  // The word follows the Russian plural: 1 takes "файл", 3 and 4 take "файла", 0 and 5 take
  // "файлов". The pair 4 and 5 pins the border between the last two forms.
  const std::pair<int, const char*> words[] = {{0, "Найдены файлы обновления(0 файлов)"},
                                               {1, "Найдены файлы обновления(1 файл)"},
                                               {3, "Найдены файлы обновления(3 файла)"},
                                               {4, "Найдены файлы обновления(4 файла)"},
                                               {5, "Найдены файлы обновления(5 файлов)"}};
  for (auto [n, text] : words) EXPECT_EQ(update::foundFilesText(n), QString::fromUtf8(text)) << n;
  // With 0 as the earlier amount the speed is shown as 0, although 3.0 has already arrived.
  EXPECT_EQ(update::speedText(3.0, 0), QStringLiteral(" 0 Мб/с"));  // Cyrillic с on the first tick
  // The difference is doubled: (3.5 - 2.75) * 2 = 1.5, written with a decimal comma. The two
  // expected texts end in different letters that look alike, so retyping either can break the
  // comparison.
  EXPECT_EQ(update::speedText(3.5, 2.75), QStringLiteral(" 1,5 Мб/c"));  // Latin c after
}

TEST_F(UpdateTest, VersionCheckSetsTheButtonFromTheReply) {
  struct Case {
    const char* what;
    StandInReply reply;
    QString caption;
    bool enabled;
  };
  // The last letter of "Обновлениe" in these captions is a Latin e, so typing the word anew in
  // Cyrillic would make the comparison fail.
  const Case cases[] = {
      {"newer", StandInReply::text("<VER>2.3.1.5</VER><HST>Новое</HST>"), "Обновлениe (2.3.1.5)", true},
      {"none named", StandInReply::text("<HST>x</HST>"), "Обновлениe", false},
      {"server error", StandInReply::error(500), "Обновлениe", false},
  };
  for (const Case& c : cases) {
    // Clears versionApplied from the case before; otherwise the wait below would end at once and
    // the checks would read the button too early. It also puts updatePauseMs back to its default,
    // which does not matter here because no download runs.
    tv::sync() = SyncGlobals{};
    // A new service for each case starts its request count at zero, so the exact count of 1 below
    // holds in every round.
    StandIn service(StandIn::Scheme::Https);
    service.on(QStringLiteral("/log.php"), QStringLiteral("VERS=2"), c.reply);
    shell().settings.inf_url = service.baseUrl() + QStringLiteral("/log.php");
    TFormMain& w = window();
    w.LookVer();
    // LookVer returns before the reply is in, so the test waits for the flag that tells the result
    // has reached the window.
    ASSERT_TRUE(waitFor([] { return tv::sync().versionApplied; })) << c.what;
    EXPECT_EQ(w.SBUpdateApp->text(), c.caption) << c.what;
    EXPECT_EQ(w.SBUpdateApp->isEnabled(), c.enabled) << c.what;
    ASSERT_EQ(service.requestCount(), 1);
    EXPECT_EQ(service.lastRequest().header("Accept-Charset"), QStringLiteral("utf8"));
    if (c.enabled) {
      EXPECT_EQ(w.SBUpdateApp->palette().color(QPalette::ButtonText), QColor(Qt::red));
      EXPECT_EQ(w.SBUpdateApp->toolTip(), QStringLiteral("Доступно новое обновление 2.3.1.5"));
      EXPECT_EQ(tv::sync().VersionInfo, QStringLiteral("Новое"));
    } else {
      // When no newer version is learned, VersionNew holds the current version and not an empty
      // text.
      EXPECT_EQ(tv::sync().VersionNew, QStringLiteral("2.3.1.4")) << c.what;
    }
    if (QByteArray(c.what) == "server error") {
      EXPECT_TRUE(w.PanelInfo->text().startsWith(QStringLiteral("Ошибка запроса версии:")));
    }
    closeWindow();
  }
  // offline: nothing is asked
  Offline off;
  ScopedSeam<ConnectivitySource> net(&off);
  StandIn service(StandIn::Scheme::Https);
  shell().settings.inf_url = service.baseUrl() + QStringLiteral("/log.php");
  TFormMain& w = window();
  w.LookVer();
  // There is no event to wait for when nothing should happen, so the loop runs the event queue for
  // a while to give an unwanted request the chance to show.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(service.requestCount(), 0);
  closeWindow();
}

TEST_F(UpdateTest, HeldVersionReplyKeepsTheWindowResponsive) {
  StandIn service(StandIn::Scheme::Https);
  service.on(QStringLiteral("/log.php"), QString(), StandInReply::hang());
  shell().settings.inf_url = service.baseUrl() + QStringLiteral("/log.php");
  TFormMain& w = window();
  w.LookVer();
  // Once the request has reached the service, the check is certainly under way and held there,
  // which both checks below depend on.
  ASSERT_TRUE(service.waitForRequests(1, 5000));
  // the window thread is not waiting: a queued call runs at once
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  EXPECT_TRUE(waitFor([&] { return ran; }, 1000));
  w.LookVer();  // one check at a time
  // Gives a wrongly started second check time to reach the service before the count is read.
  QThread::msleep(100);
  EXPECT_EQ(service.requestCount(), 1);
}

TEST_F(UpdateTest, DialogShowsTheVersionAndOnlyUpdateStartsARun) {
  TFormMain& w = window();
  TFormUpdate form;
  // The main window finds the dialog through this global pointer. The form lives on the stack, so
  // the pointer is cleared at the end of the test.
  windows().FormUpdate = &form;
  tv::sync().VersionNew = QStringLiteral("2.3.1.5");
  tv::sync().VersionInfo = QStringLiteral("Исправлены ошибки");
  StandIn service(StandIn::Scheme::Https);
  // The served folder stays empty: the last part needs a run that reaches the service and ends,
  // not a download.
  QTemporaryDir served;
  service.serveFolder(QStringLiteral("/tnved/"), served.path());
  shell().settings.upd_url = service.baseUrl() + QStringLiteral("/tnved/");

  // SBUpdateAppClick does not return until the dialog is closed, so the click that closes it has
  // to be scheduled beforehand; it fires inside the dialog's own event loop.
  QTimer::singleShot(50, &form, [&] { form.SpeedButton2->click(); });
  w.SBUpdateAppClick();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Новое обновление: 2.3.1.5"));
  EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("Исправлены ошибки"));
  EXPECT_FALSE(tv::sync().updateRunning);

  tv::sync().update_true = 1;  // an earlier "Обновить": a title-bar close still starts nothing
  QTimer::singleShot(50, &form, [&] { form.close(); });
  w.SBUpdateAppClick();
  EXPECT_FALSE(tv::sync().updateRunning);
  EXPECT_EQ(service.requestCount(), 0);

  QTimer::singleShot(50, &form, [&] { form.SpeedButton1->click(); });
  w.SBUpdateAppClick();
  // updateRunning is also false before a run begins, so the request count is needed to show that
  // the run has started, and the flag that it is over.
  EXPECT_TRUE(waitFor([&] { return service.requestCount() >= 1 && !tv::sync().updateRunning; }))
      << w.PanelInfo->text().toStdString();
  windows().FormUpdate = nullptr;
}

TEST_F(UpdateTest, DownloadRunFetchesWhatIsMissingOrChangedAndNeverACutFile) {
  QTemporaryDir served, local;
  writeFile(served.filePath("Tarvelin.new"), QByteArray(3000, 'p'));
  writeFile(served.filePath("update.new"), "updater");
  writeFile(served.filePath("poysn.new"), "notes");
  // "NOTES" and "notes" are both 5 bytes long, so a comparison by size takes them as equal; the
  // upper-case text read back later proves that the local file was left alone.
  writeFile(local.filePath("poysn.new"), "NOTES");  // the announced size: not fetched
  StandIn service(StandIn::Scheme::Https);
  service.serveFolder(QStringLiteral("/tnved/"), served.path());
  const QString url = service.baseUrl() + QStringLiteral("/tnved/");
  QStringList statuses;
  update::RunHooks h;
  h.status = [&](const QString& t) { statuses << t; };
  h.pauseMs = 0;
  EXPECT_EQ(update::downloadUpdateSet(url, local.path(), true, h), update::RunOutcome::Complete);
  // The count is of the files listed by the service, so it is 3 although poysn.new is not fetched.
  EXPECT_EQ(statuses.first(), QStringLiteral("Найдены файлы обновления(3 файла)"));
  EXPECT_EQ(statuses.last(), QStringLiteral("Все файлы загружены!"));
  EXPECT_EQ(QFileInfo(local.filePath("Tarvelin.new")).size(), 3000);
  EXPECT_EQ(QFile(local.filePath("poysn.new")).size(), 5);
  {
    QFile f(local.filePath("poysn.new"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("NOTES"));
  }

  // a failed body leaves no file and no complete run; a failed size query likewise
  QFile::remove(local.filePath("Tarvelin.new"));
  // HEAD still announces 3000 bytes while GET fails, so the size query succeeds and the failure
  // falls on the body. The local copy was removed above, as one of the right size would not be
  // fetched.
  service.on(QStringLiteral("/tnved/Tarvelin.new"), QString(), [](const test::StandInRequest& r) {
    if (r.method == QLatin1String("HEAD")) return StandInReply::raw(QByteArray(3000, 'p'));
    return StandInReply::error(500);
  });
  // Here the size query fails too. The copy of update.new left by the first run does not help:
  // without an announced size the file counts as failed.
  service.on(QStringLiteral("/tnved/update.new"), QString(), StandInReply::error(500));
  statuses.clear();
  EXPECT_EQ(update::downloadUpdateSet(url, local.path(), true, h), update::RunOutcome::Incomplete);
  EXPECT_FALSE(QFile::exists(local.filePath("Tarvelin.new")));
  EXPECT_FALSE(QFile::exists(local.filePath("Tarvelin.new.part")));
  int failures = 0;
  for (const QString& s : statuses)
    if (s.startsWith(QStringLiteral("Сбой загрузки:["))) ++failures;
  // One failure is the body of Tarvelin.new, the other the size query of update.new; the first
  // does not stop the run from trying the other file.
  EXPECT_EQ(failures, 2);
  EXPECT_FALSE(statuses.contains(QStringLiteral("Все файлы загружены!")));

  service.on(QStringLiteral("/tnved/"), QString(), StandInReply::error(500));
  statuses.clear();
  EXPECT_EQ(update::downloadUpdateSet(url, local.path(), true, h), update::RunOutcome::NotListed);
  EXPECT_EQ(statuses, QStringList({"Обновление не доступно"}));
  statuses.clear();
  // The third argument tells whether there is a connection. Without one the outcome is again
  // NotListed, and just the text tells the two cases apart.
  EXPECT_EQ(update::downloadUpdateSet(url, local.path(), false, h), update::RunOutcome::NotListed);
  EXPECT_EQ(statuses, QStringList({"Нет соединения с интернетом."}));
}

TEST_F(UpdateTest, RunShowsProgressAroundTenMegabytesAndRefusesASecondRun) {
  QTemporaryDir root, served;
  test::StandIn service(StandIn::Scheme::Https);
  // 12 * 1048576 bytes is shown as "12,0 Мб", large enough for the progress to pass from one digit
  // before the comma to two.
  writeFile(served.filePath("Tarvelin.new"), QByteArray(12 * 1048576, 'x'));
  service.serveFolder(QStringLiteral("/tnved/"), served.path());
  // Replaces the folder's own listing by one that comes 300 ms late, so the first run is still
  // going when the second is asked for. The sort link and the parent link in it are not files to
  // download.
  service.on(QStringLiteral("/tnved/"), QString(), [dir = served.path()](const test::StandInRequest&) {
    return StandInReply::text("<pre><a href=\"?C=N\">Name</a><hr>\n<a href=\"/\">Parent</a>\n"
                              "<a href=\"Tarvelin.new\">Tarvelin.new</a>\n</pre>")
        .after(300);
  });
  shell().settings.upd_url = service.baseUrl() + QStringLiteral("/tnved/");
  struct Docs : DataRootSource {
    QString root;
    QString documentsFolder() const override { return root; }
  } docs;
  docs.root = root.path();
  // Moves the data root into a temporary folder, so the downloads do not land in the user's
  // documents.
  ScopedSeam<DataRootSource> rootSeam(&docs);
  RecordingMain& w = window<RecordingMain>();
  w.UpdateWebInet();
  w.UpdateWebInet();  // refused while the first runs
  EXPECT_FALSE(w.SBUpdateApp->isEnabled());
  ASSERT_TRUE(waitFor([] { return !tv::sync().updateRunning; }, 30000));
  int listings = 0;
  for (const auto& r : service.requests())
    if (r.path == QLatin1String("/tnved/") && r.method == QLatin1String("GET")) ++listings;
  // A second run would have asked for the listing again, so a single GET of the folder shows that
  // it was refused.
  EXPECT_EQ(listings, 1);
  bool below = false, above = false;
  for (const QString& s : w.statuses) {
    // Amounts below ten are padded with a space, as in "( 4,0 Мб из 12,0 Мб)".
    if (s.startsWith(QStringLiteral("Загрузка файла: Tarvelin.new ( ")) && s.contains(QStringLiteral(" Мб из 12,0 Мб)")))
      below = true;
    // No space after the bracket means two digits, as in "(11,5". A padded "( 1,5" does not match,
    // so this finds amounts from ten up.
    if (s.startsWith(QStringLiteral("Загрузка файла: Tarvelin.new (1")) && s.contains(QStringLiteral(" Мб из 12,0 Мб)")))
      above = true;
  }
  EXPECT_TRUE(below);
  EXPECT_TRUE(above);
  EXPECT_TRUE(w.statuses.contains(QStringLiteral("Все файлы загружены!")));
  EXPECT_EQ(tv::sync().updok, 1);  // no updater in the program folder: nothing is asked
  EXPECT_EQ(ui.count("ask"), 0);
  EXPECT_TRUE(w.SBUpdateApp->isEnabled());
  closeWindow();  // while the data root is still the test's own
}

TEST_F(UpdateTest, HandOverPutsTheNewUpdaterInPlaceAndStartsItOnYes) {
  QTemporaryDir program, data;
  const QString update = data.path() + QStringLiteral("/Update");
  writeFile(program.filePath("update"), "old");
  writeFile(update + QStringLiteral("/update.new"), updaterFile("from data"));
  // Both folders hold a new updater. The one in the program folder wins, and both are gone
  // afterwards.
  writeFile(program.filePath("update.new"), updaterFile("from program"));
  QString error;
  ASSERT_TRUE(update::installUpdater(program.path(), update, &error)) << error.toStdString();
  QFile f(program.filePath("update"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), updaterFile("from program"));
  // The new file was written without the execute right, so the installation has to give it, or the
  // updater could not be started.
  EXPECT_TRUE(QFileInfo(program.filePath("update")).permissions() & QFile::ExeOwner);
  EXPECT_FALSE(QFile::exists(update + QStringLiteral("/update.new")));
  EXPECT_FALSE(QFile::exists(program.filePath("update.new")));

  // a fake updater records how it was started
  const QString marker = program.filePath("ran.txt");
  // The script writes its argument count to the marker file: the file's existence shows that it
  // ran, and "0" that it was started without arguments.
  writeFile(program.filePath("update"), ("#!/bin/sh\necho \"$#\" > '" + marker + "'\n").toUtf8());
  QFile::setPermissions(program.filePath("update"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  shell().start.pathexe = program.path() + u'/';
  tv::sync().VersionNew = QStringLiteral("2.3.1.5");
  TFormMain& w = window();
  // The question is asked inside FinishUpdateRun, so its answer has to be queued before the call.
  ui.enqueueAnswer(UiNo);
  w.FinishUpdateRun(update::RunOutcome::Complete);
  ASSERT_EQ(ui.count("ask"), 1);
  EXPECT_EQ(ui.calls()[0].text, QStringLiteral("Запустить обновление(2.3.1.5)?"));
  EXPECT_EQ(ui.calls()[0].title, QStringLiteral("Предупреждение!"));
  EXPECT_EQ(tv::sync().updok, 1);  // kept: the next run asks again
  // A process started in spite of the "no" would need a moment to write the marker; checking at
  // once could miss it.
  QThread::msleep(200);
  EXPECT_FALSE(QFile::exists(marker));
  ui.enqueueAnswer(UiYes);
  w.FinishUpdateRun(update::RunOutcome::Incomplete);  // a file failed, the earlier run's updok still counts
  EXPECT_EQ(ui.count("ask"), 2);
  EXPECT_EQ(tv::sync().updok, 0);
  ASSERT_TRUE(waitFor([&] { return QFile::exists(marker); }, 5000));
  // The shell creates the marker file before echo writes to it, so its existence does not yet mean
  // that the count can be read.
  QThread::msleep(100);
  QFile m(marker);
  ASSERT_TRUE(m.open(QIODevice::ReadOnly));
  EXPECT_EQ(m.readAll().trimmed(), QByteArray("0"));
}

TEST_F(UpdateTest, UnmarkedNewUpdaterIsRefusedAndTheOldOneStays) {
  // Each content fails in its own way: no marker at all, the marker of another program, and the
  // right marker with nothing between "=" and ";".
  const std::pair<const char*, QByteArray> cases[] = {
      {"an error page", "<html>502 Bad Gateway</html>"},
      {"the main program", "#!/bin/sh\n# TARVELIN_VERSION=2.3.1.5;\n"},
      {"a marker without a version", "# TARVELIN_UPDATER_VERSION=;\n"},
  };
  for (const auto& [what, bytes] : cases) {
    QTemporaryDir program, data;
    const QString update = data.path() + QStringLiteral("/Update");
    writeFile(program.filePath("update"), "old updater");
    writeFile(update + QStringLiteral("/update.new"), bytes);
    QString error;
    EXPECT_FALSE(update::installUpdater(program.path(), update, &error)) << what;
    EXPECT_EQ(error, QStringLiteral("файл новой версии программы обновления не распознан")) << what;
    QFile f(program.filePath("update"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old updater")) << what;
    // gone, so that the next download run fetches it again
    EXPECT_FALSE(QFile::exists(update + QStringLiteral("/update.new"))) << what;
  }
  // what a killed replacement left in the program folder goes with the next one
  QTemporaryDir program, data;
  writeFile(program.filePath("update"), "old updater");
  writeFile(program.filePath(".~update.0123abcd.tmp"), "half");
  writeFile(program.filePath(".~Tarvelin.0123abcd.tmp"), "not ours");
  QString error;
  // Neither folder holds an update.new here. Having nothing to install counts as success, and the
  // clean-up of old temporary files still takes place.
  EXPECT_TRUE(update::installUpdater(program.path(), data.path(), &error));
  EXPECT_FALSE(QFile::exists(program.filePath(".~update.0123abcd.tmp")));
  // The clean-up goes by the name of the file being replaced, so temporary files of the main
  // program stay.
  EXPECT_TRUE(QFile::exists(program.filePath(".~Tarvelin.0123abcd.tmp")));
}

TEST_F(UpdateTest, PlainHttpAddressesStillGoOverTls) {
  // The stand-in speaks TLS only: a plain request to it would fail.
  StandIn service(StandIn::Scheme::Https);
  service.on(QStringLiteral("/log.php"), QStringLiteral("VERS=2"), StandInReply::text("<VER>2.3.1.5</VER>"));
  const QString plain = QStringLiteral("http://127.0.0.1:%1").arg(service.port());
  const update::VersionReply v = update::lookVersion(plain + QStringLiteral("/log.php"));
  EXPECT_TRUE(v.ok) << v.error.toStdString();
  EXPECT_EQ(v.version, QStringLiteral("2.3.1.5"));

  QTemporaryDir served, local;
  writeFile(served.filePath("Tarvelin.new"), "program");
  service.serveFolder(QStringLiteral("/tnved/"), served.path());
  // No status hook is set, so the run also has to work without one.
  update::RunHooks h;
  h.pauseMs = 0;
  EXPECT_EQ(update::downloadUpdateSet(plain + QStringLiteral("/tnved/"), local.path(), true, h),
            update::RunOutcome::Complete);
  EXPECT_TRUE(QFile::exists(local.filePath("Tarvelin.new")));
  // and without a port, the TLS port
  EXPECT_EQ(provision::downloadFolderAt(QStringLiteral("http://updates.example/tnved/")).endpoint.port,
            QStringLiteral("443"));
  EXPECT_TRUE(provision::downloadFolderAt(QStringLiteral("http://updates.example/tnved/")).endpoint.tls);
}

TEST_F(UpdateTest, NoQuestionWithoutConnectionOrListing) {
  QTemporaryDir program, root;
  // An updater is present, so its absence cannot be the reason why no question comes.
  writeFile(program.filePath("update"), "#!/bin/sh\n");
  shell().start.pathexe = program.path() + u'/';
  struct Docs : DataRootSource {
    QString root;
    QString documentsFolder() const override { return root; }
  } docs;
  docs.root = root.path();
  ScopedSeam<DataRootSource> rootSeam(&docs);
  StandIn service(StandIn::Scheme::Https);
  service.on(QStringLiteral("/tnved/"), QString(), StandInReply::error(500));
  shell().settings.upd_url = service.baseUrl() + QStringLiteral("/tnved/");
  TFormMain& w = window();
  // The offline round comes first, so the panel text checked after the loop is that of the online
  // round with the failed listing.
  for (const bool online : {false, true}) {
    Offline off;
    // The optional limits the replaced connectivity to the offline round; `off` is declared before
    // it and so outlives it.
    std::optional<ScopedSeam<ConnectivitySource>> net;
    if (!online) net.emplace(&off);
    tv::sync().updok = 1;  // an earlier run had fetched everything
    w.UpdateWebInet();
    ASSERT_TRUE(waitFor([] { return !tv::sync().updateRunning; }, 30000));
    EXPECT_EQ(ui.count("ask"), 0) << online;
    EXPECT_EQ(tv::sync().updok, 1) << online;
    EXPECT_TRUE(w.SBUpdateApp->isEnabled());
  }
  EXPECT_EQ(w.PanelInfo->text(), QStringLiteral("Обновление не доступно"));
  closeWindow();
}

TEST_F(UpdateTest, UpdaterThatDoesNotStartKeepsTheProgramOpen) {
  QTemporaryDir program;
  writeFile(program.filePath("update"), "#!/bin/sh\n");  // not executable
  // Without the execute right the start fails, although the file exists and the question is asked.
  QFile::setPermissions(program.filePath("update"), QFile::ReadOwner | QFile::WriteOwner);
  shell().start.pathexe = program.path() + u'/';
  tv::sync().VersionNew = QStringLiteral("2.3.1.5");
  TFormMain& w = window();
  w.show();
  ui.enqueueAnswer(UiYes);
  w.FinishUpdateRun(update::RunOutcome::Complete);
  EXPECT_EQ(ui.count("ask"), 1);
  ASSERT_EQ(ui.count("inform"), 1);
  EXPECT_EQ(ui.texts("inform").first(),
            QStringLiteral("Не удалось запустить программу обновления. Программа "
                           "продолжит работу без обновления; повторите обновление позже."));
  // Closing may be queued and not done at once, so events run for a while before the window is
  // checked.
  pump(100);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(tv::sync().updok, 1);  // nothing was handed over: the next run asks again
  EXPECT_TRUE(w.SBUpdateApp->isEnabled());
}
