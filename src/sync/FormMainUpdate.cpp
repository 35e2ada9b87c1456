// Main window members of the version check and the update download: the check runs on
// a worker and its result is applied here; the download run is a worker that reports
// through window messages; the speed timer and the hand-over to the updater run on the
// window thread.
#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <atomic>

#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/Messages.h"
#include "app/SettingsFile.h"
#include "app/ShellGlobals.h"
#include "app/Shutdown.h"
#include "app/Ui.h"
#include "app/Windows.h"
#include "app/Worker.h"
#include "app/WorkstationIdentity.h"
#include "service/Gate.h"
#include "sync/FormUpdate.h"
#include "sync/Provisioning.h"
#include "sync/SyncGlobals.h"
#include "sync/UpdateDownload.h"

namespace {

constexpr double kMb = 1048576.0;

// The download's bar as the worker last set it; read by the speed timer.
std::atomic<qint64> barMax{0};
std::atomic<qint64> barPos{0};
std::atomic<bool> showTexts{false};  // file_load_true, as the worker sees it

class TMyThreadVer : public tv::TMyThreadBase {
 public:
  TMyThreadVer(TFormMain* main, QString url) : main_(main), url_(std::move(url)) {}

 protected:
  void Execute() override {
    const tv::update::VersionReply r = tv::update::lookVersion(url_);
    if (Terminated()) return;
    QPointer<TFormMain> main = main_;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [main, r] {
          tv::sync().versionCheckRunning = false;
          if (main) tv::runGuarded(main, [&] { main->ApplyVersion(r.version, r.info, r.ok, r.error); });
        },
        Qt::QueuedConnection);
  }

 private:
  QPointer<TFormMain> main_;
  QString url_;
};

class TMyThreadUpd : public tv::TMyThreadBase {
 public:
  TMyThreadUpd(TFormMain* main, QString url, QString updateDir, bool online)
      : main_(main), url_(std::move(url)), dir_(std::move(updateDir)), online_(online) {}

 protected:
  void Execute() override {
    using tv::sendMessage;
    using tv::Target;
    TFormMain* main = main_;
    auto onWindow = [this](std::function<void(TFormMain*)> fn) {
      QPointer<TFormMain> m = main_;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [m, fn] { if (m) fn(m); }, Qt::QueuedConnection);
    };
    tv::update::RunHooks h;
    h.status = [](const QString& t) { sendMessage(Target::Main, tv::kMsgShowMainInfo, t); };
    h.progressMax = [](qint64 size) {
      barMax = size;
      sendMessage(Target::Main, tv::kMsgSetProgressMax, size);
    };
    h.progressPos = [main](qint64 w) {
      if (main) main->IdHTTP2Work(w);
    };
    h.progressShown = [onWindow](bool shown) { onWindow([shown](TFormMain* m) { m->ProgressBar1->setVisible(shown); }); };
    h.timer = [onWindow](bool on) {
      onWindow([on](TFormMain* m) {
        if (on)
          m->TimerLoad->start();
        else
          m->TimerLoad->stop();
      });
    };
    h.fileName = [](const QString& name) { tv::sync().file_name_load = name; };
    h.fileStarted = [onWindow] { onWindow([](TFormMain*) { tv::sync().last_pos = 0; }); };
    h.loading = [](bool on) { showTexts = on; };
    h.pauseMs = tv::sync().updatePauseMs;
    h.stop = [this] { return Terminated() || tv::shutdownRequested(); };
    const tv::update::RunOutcome outcome = tv::update::downloadUpdateSet(url_, dir_, online_, h);
    if (Terminated()) return;
    onWindow([outcome](TFormMain* m) { m->FinishUpdateRun(outcome); });
  }

 private:
  QPointer<TFormMain> main_;
  QString url_, dir_;
  bool online_;
};

}  // namespace

void TFormMain::buildUpdateControls() {
  TimerLoad = new QTimer(this);
  TimerLoad->setObjectName(QStringLiteral("TimerLoad"));
  TimerLoad->setInterval(500);
  connect(TimerLoad, &QTimer::timeout, this, [this] { tv::runGuarded(this, [this] { TimerLoadTimer(); }); });
  connect(SBUpdateApp, &QToolButton::clicked, this, [this] { tv::runGuarded(this, [this] { SBUpdateAppClick(); }); });
}

// The version check: one at a time, off the window thread.
void TFormMain::LookVer() {
  auto& st = tv::sync();
  if (!myfunc::InetTrue()) return;
  if (st.versionCheckRunning) return;
  st.versionCheckRunning = true;
  auto* worker = new TMyThreadVer(this, tv::informationEndpoint());
  worker->startDetached();
}

void TFormMain::ApplyVersion(const QString& version, const QString& info, bool ok, const QString& error) {
  auto& st = tv::sync();
  auto& start = tv::shell().start;
  if (!ok) ShowMainInfo(QStringLiteral("Ошибка запроса версии:") + error);
  st.VersionNew = version.isEmpty() ? start.VersionCur : version;
  st.VersionInfo = info;
  const bool newer = st.VersionNew != start.VersionCur;
  if (!st.versionApplied) {
    // The first result colours the button as the start-up always did.
    st.versionApplied = true;
    if (newer) {
      QPalette pal = SBUpdateApp->palette();
      pal.setColor(QPalette::ButtonText, Qt::red);
      SBUpdateApp->setPalette(pal);
      SBUpdateApp->setToolTip(QStringLiteral("Доступно новое обновление ") + st.VersionNew);
      SBUpdateApp->setEnabled(!st.updateRunning);
    } else {
      SBUpdateApp->setToolTip(QString());
      SBUpdateApp->setEnabled(false);
    }
  }
  if (newer) {
    SBUpdateApp->setText(QStringLiteral("Обновлениe (") + st.VersionNew + QLatin1Char(')'));
    if (!st.updateRunning) SBUpdateApp->setEnabled(true);
  }
}

void TFormMain::SBUpdateAppClick() {
  auto& st = tv::sync();
  TFormUpdate* form = tv::windows().FormUpdate;
  if (!form) return;
  form->setWindowTitle(QStringLiteral("Новое обновление: ") + st.VersionNew);
  form->Memo1->clear();
  form->Memo1->appendPlainText(st.VersionInfo);
  // A close by the title bar is a cancel, also after an earlier "Обновить".
  st.update_true = 0;
  form->exec();
  if (st.update_true == 1) UpdateWebInet();
}

void TFormMain::UpdateWebInet() {
  auto& st = tv::sync();
  if (st.updateRunning) return;  // one run at a time
  st.updateRunning = true;
  st.file_load_true = 0;
  showTexts = false;
  SBUpdateApp->setEnabled(false);
  const bool online = myfunc::InetTrue();
  const QString dir = tv::dataFolder(tv::shell().start.pathuser) + QStringLiteral("/Update");
  auto* worker = new TMyThreadUpd(this, tv::downloadFolder(), dir, online);
  worker->startDetached();
}

// Texts only while a download run fetches files; the bar always moves.
void TFormMain::IdHTTP2Work(qint64 received) {
  if (showTexts)
    tv::sendMessage(tv::Target::Main, tv::kMsgShowMainInfo,
                    tv::provision::downloadProgressTexts(tv::sync().file_name_load, barMax, barPos, tv::sync().loadspeed)
                        .status);
  barPos = received;
  tv::sendMessage(tv::Target::Main, tv::kMsgSetProgressPos, received);
}

void TFormMain::TimerLoadTimer() {
  auto& st = tv::sync();
  const double pos = barPos / kMb;
  st.loadspeed = tv::update::speedText(pos, st.last_pos);
  if (pos != st.last_pos) st.last_pos = pos;
}

// The end of a download run, on the window thread: the new updater put in place and the
// question whether to start it. A run that found no connection or no listing ends here
// without asking, whatever an earlier run had fetched.
void TFormMain::FinishUpdateRun(tv::update::RunOutcome outcome) {
  auto& st = tv::sync();
  TimerLoad->stop();
  st.file_load_true = 0;
  showTexts = false;
  if (outcome == tv::update::RunOutcome::Complete) st.updok = 1;
  const QString programDir = QCoreApplication::applicationDirPath();
  const QString exeDir = tv::shell().start.pathexe.isEmpty() ? programDir : tv::shell().start.pathexe;
  QString folder = exeDir;
  if (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  bool handedOver = false;
  if (outcome != tv::update::RunOutcome::NotListed && st.updok == 1 &&
      QFileInfo::exists(folder + QStringLiteral("/update"))) {
    QString error;
    if (!tv::update::installUpdater(folder, tv::dataFolder(tv::shell().start.pathuser) + QStringLiteral("/Update"), &error))
      ShowMainInfo(QStringLiteral("Не удалось заменить программу обновления: ") + error);
    const int answer = tv::Ui::ask(QStringLiteral("Запустить обновление(") + st.VersionNew + QStringLiteral(")?"),
                                   QStringLiteral("Предупреждение!"), tv::UiIcon::Information, tv::UiYes | tv::UiNo,
                                   tv::UiNo, this);
    if (answer == tv::UiYes) {
      // The updater waits for this program to end before it installs anything, so it is
      // started first and the window closed after it. When it does not start, the
      // program stays open and says why: nothing was handed over, the next run asks again.
      if (tv::update::startUpdater(folder)) {
        st.updok = 0;
        handedOver = true;
      } else {
        tv::Ui::inform(QStringLiteral("Не удалось запустить программу обновления. Программа продолжит работу "
                                      "без обновления; повторите обновление позже."),
                       QStringLiteral("Предупреждение!"), tv::UiIcon::Warning, this);
      }
    }
  }
  st.updateRunning = false;
  SBUpdateApp->setEnabled(true);
  if (handedOver) close();
}
