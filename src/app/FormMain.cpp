// The main window's construction, its creation, first-show and close steps.
#include "app/FormMain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Version.h"
#include "analysis/AnalysisGlobals.h"
#include "app/EventHooks.h"
#include "app/FitCaptions.h"
#include "app/FormInst.h"
#include "app/Guard.h"
#include "app/PostClientLists.h"
#include "app/Shape.h"
#include "app/ShellGlobals.h"
#include "app/Shutdown.h"
#include "app/StatusLineWidgets.h"
#include "app/Widgets.h"
#include "app/WindowThread.h"
#include "app/Windows.h"
#include "app/Worker.h"
#include "app/WorkstationIdentity.h"
#include "builder/BuilderGlobals.h"
#include "common/InstanceGuard.h"
#include "common/SafeFile.h"
#include "common/Seams.h"
#include "invoices/InvoiceGlobals.h"
#include "messenger/MessageStore.h"
#include "messenger/MessengerGlobals.h"
#include "nomenclature/NomenGlobals.h"
#include "prices/PricesGlobals.h"
#include "requests/RequestsGlobals.h"
#include "sync/FormSync.h"
#include "sync/SyncGlobals.h"
#include "sync/SyncWorker.h"

namespace {

const QString kTitle = QStringLiteral("Tarvelin Онлайн");

using tv::named;

QDateEdit* datePicker(QWidget* parent, const char* name) {
  auto* d = named<QDateEdit>(parent, name);
  d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  d->setCalendarPopup(true);
  return d;
}

QToolButton* toolButton(QWidget* parent, const char* name, const QString& caption) {
  auto* b = named<QToolButton>(parent, name, caption);
  b->setAutoRaise(true);
  return b;
}

// Waits with the event loop running, so that the window keeps answering.
void waitWithEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void setHeader(QTableWidget* grid, const QStringList& texts) {
  if (grid->columnCount() < texts.size()) grid->setColumnCount(texts.size());
  for (int c = 0; c < texts.size(); ++c) grid->setItem(0, c, new QTableWidgetItem(texts[c]));
}

}  // namespace

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(kTitle);
  setToolTip(QString());
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(1250, 748);
  buildFrame();
  buildTabs();
  buildFrameFeatures();
  BuildBuilderWeb();
  registerTarget(tv::Target::Main, this);
  tv::fitCaptions(this);
}

// The hooks go first: while the base class destroys the controls, none of the window's
// handlers may run on a window that is no longer whole.
TFormMain::~TFormMain() { tv::detachHooks(this); }

void TFormMain::buildFrame() {
  TV_WINDOW_THREAD();
  auto* central = named<QWidget>(this, "PanelMain");
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* toolbar = named<QWidget>(central, "PanelTool");
  auto* tl = new QHBoxLayout(toolbar);
  tl->setContentsMargins(4, 2, 4, 2);
  SpeedButton8 = toolButton(toolbar, "SpeedButton8", QStringLiteral("Инструменты"));
  SBUpdateApp = toolButton(toolbar, "SBUpdateApp", QStringLiteral("Обновлениe"));
  SBHelpNet = toolButton(toolbar, "SBHelpNet", QStringLiteral("Помощь"));
  SpeedButton3 = toolButton(toolbar, "SpeedButton3", QStringLiteral("О нас"));
  for (QToolButton* b : {SpeedButton8, SBUpdateApp, SBHelpNet, SpeedButton3}) tl->addWidget(b);
  tl->addStretch();
  SBUpdateApp->setEnabled(false);
  connect(SpeedButton8, &QToolButton::clicked, this, [this] { tv::runGuarded(this, [this] { SpeedButton8Click(); }); });
  layout->addWidget(toolbar);

  MainPage = named<QTabWidget>(central, "MainPage");
  layout->addWidget(MainPage, 1);

  // The status line: the status text with the mail text, two progress bars and the
  // service lamp at fixed places on it.
  auto* statusText = named<tv::StatusPanel>(central, "PanelInfo", QStringLiteral("Инфо"));
  PanelInfo = statusText;
  PanelInfo->setFixedHeight(21);
  PanelInfo->setAutoFillBackground(true);
  PanelInfo->setBackgroundRole(QPalette::ToolTipBase);
  PanelInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  PanMailInfo = named<tv::StatusPanel>(PanelInfo, "PanMailInfo");
  PanMailInfo->setGeometry(624, 2, 190, 17);
  statusText->setTextRight(PanMailInfo->x() - 2);  // each panel's text stays in its own width
  ProgressBar2 = named<QProgressBar>(PanelInfo, "ProgressBar2");
  ProgressBar2->setGeometry(820, 2, 207, 17);
  ProgressBar2->setVisible(false);
  ProgressBar1 = named<QProgressBar>(PanelInfo, "ProgressBar1");
  ProgressBar1->setGeometry(1028, 2, 218, 17);
  ProgressBar1->setVisible(false);
  Shape1 = named<tv::TShape>(PanelInfo, "Shape1");
  Shape1->setGeometry(1250 - 15 - 2, 4, 15, 12);
  layout->addWidget(PanelInfo);
  setCentralWidget(central);

  Timer2 = named<QTimer>(this, "Timer2");
  connect(Timer2, &QTimer::timeout, this, [this] { tv::runGuarded(this, [this] { Timer2Timer(); }); });
  Timer3 = named<QTimer>(this, "Timer3");
  Timer3->setInterval(5000);
  connect(Timer3, &QTimer::timeout, this, [this] { tv::runGuarded(this, [this] { Timer3Timer(); }); });
  TimerVersion = named<QTimer>(this, "TimerVersion");
  TimerVersion->setInterval(600000);
  connect(TimerVersion, &QTimer::timeout, this, [this] { tv::runGuarded(this, [this] { TimerVersionTimer(); }); });
  buildUpdateControls();
}

void TFormMain::buildTabs() {
  TV_WINDOW_THREAD();
  struct Page {
    QWidget** sheet;
    const char* name;
    const char* caption;
  };
  const Page pages[] = {
      {&TabSheet9, "TabSheet9", "Подбор кода"},
      {&TabSheet7, "TabSheet7", "Анализ данных ВЭД"},
      {&TabSheet8, "TabSheet8", "Согласованные цены"},
      {&TabSheet14, "TabSheet14", "Артикул"},
      {&TabSheet4, "TabSheet4", "Обработка Excel (Клиенты)"},
      {&TabSheet5, "TabSheet5", "Обработка запросов (Склады)"},
      {&TabSheet1, "TabSheet1", "ТН ВЭД ЕАЭС"},
      {&TabSheet10, "TabSheet10", "Пояснения к ТН ВЭД"},
      {&TabSheet2, "TabSheet2", "Поиск и анализ"},
      {&TabSheet13, "TabSheet13", "Мессенджер"},
  };
  for (const Page& p : pages) {
    *p.sheet = named<QWidget>(MainPage, p.name);
    MainPage->addTab(*p.sheet, QString::fromUtf8(p.caption));
  }
  MainPage->setTabVisible(7, false);
  MainPage->setTabVisible(8, false);

  // code selection
  {
    auto* l = new QVBoxLayout(TabSheet9);
    StringGrid8 = named<QTableWidget>(TabSheet9, "StringGrid8");
    StringGrid8->setColumnCount(13);
    l->addWidget(StringGrid8);
    BuildCodeSelectionTab();  // the description line, the buttons and the details take the page over
  }
  BuildAnalysisTab();  // statistics
  BuildItsTab();  // agreed prices
  // client workbooks
  {
    auto* l = new QHBoxLayout(TabSheet4);
    DateTimePicker4 = datePicker(TabSheet4, "DateTimePicker4");
    DateTimePicker5 = datePicker(TabSheet4, "DateTimePicker5");
    l->addWidget(DateTimePicker4, 0, Qt::AlignTop);
    l->addWidget(DateTimePicker5, 0, Qt::AlignTop);
    l->addStretch();
  }
  BuildRequestsTab();  // warehouse requests
  // TN VED
  {
    auto* l = new QHBoxLayout(TabSheet1);
    Panel50 = named<QWidget>(TabSheet1, "Panel50");
    auto* pl = new QHBoxLayout(Panel50);
    pl->addWidget(new QLabel(QStringLiteral("Страна"), Panel50));
    ComboBox6 = named<QComboBox>(TabSheet1, "ComboBox6");
    Panel50->setVisible(false);
    ComboBox6->setVisible(false);
    l->addWidget(Panel50, 0, Qt::AlignTop);
    l->addWidget(ComboBox6, 0, Qt::AlignTop);
    l->addStretch();
    BuildTnvedTab();  // the tree, search and details take the page over
    buildBuilderControls();
  }
  BuildClientTab();
  tv::keepFitted(SGMainClient);  // an opened book's columns as wide as their heads and first rows
  BuildArticleTab();
  BuildMessengerTab();
  BuildSharedGridMenu();
}

bool TFormMain::FormCreate() {
  TV_WINDOW_THREAD();
  // Another copy of this program file already runs: say so and end before anything
  // else is touched.
  tv::InstanceGuard* guard = tv::shell().start.hMutex;
  if (guard && !guard->held()) {
    tv::Ui::inform(QStringLiteral("Приложение уже запущено! "), QStringLiteral("Информация"),
                   tv::UiIcon::Information, this);
    return false;
  }
  tv::shell().start.global_name = windowTitle();
  // An error in any step is shown once; the remaining steps are skipped and the
  // program goes on with the window as it is.
  tv::runGuarded(this, [this] { createSteps(); });
  return true;
}

bool TFormMain::createSteps() {
  TV_WINDOW_THREAD();
  auto& start = tv::shell().start;
  auto& nomen = tv::nomen();
  auto& analysis = tv::analysis();
  auto& mess = tv::messenger();
  auto& req = tv::requests();
  auto& builder = tv::builder();
  const QDate today = tv::Clock::today();

  LoadImage();

  // start values of the shared state
  nomen.non_click = 1;
  analysis.cus_calc_its.clear();
  mess.new_read_mess = 1;
  mess.read_count_mess_user = 1;
  nomen.find_scroll = 1;
  mess.mess_count = 0;
  mess.last_date = QLocale(QLocale::Russian, QLocale::Russia).toString(today, QStringLiteral("dd MMMM yyyy"));
  mess.mess_count_tech.clear();  // the first positive count is announced
  ClearSelectShablon(0);
  nomen.idclicktnved.clear();
  mess.styleweb.clear();
  req.fileexcel_global = QStringList{QString()};
  req.save_dialog_zapros = QStringList{QString()};
  req.postmail_global = QStringList{QString()};
  req.select_shablons_post = QVector<int>{0};
  req.glcol_svh = QVector<int>{0};
  req.glrow_svh = QVector<int>{0};
  start.pathuser = QStringLiteral("/Brelmond");
  // What the data folder looked like before this run writes anything into it: the
  // start-up provisioning's first-run and take-over rules act on this record.
  {
    auto& st = tv::sync();
    st.startDocuments = tv::DataRoot::documentsFolder();
    st.dataFolderExisted = QFileInfo::exists(st.startDocuments + start.pathuser);
    st.olderFolderExisted = QFileInfo::exists(st.startDocuments + QStringLiteral("/Halvoric"));
  }
  tv::inv().new_work_file = 0;
  analysis.rf_fact.clear();
  analysis.rf_trd.clear();
  analysis.rb_fact.clear();
  analysis.rb_trd.clear();
  analysis.load_fact = 0;
  start.load_post = QVector<QStringList>(9, QStringList{QString()});
  static_cast<tv::CustomsDirectory&>(analysis) = tv::CustomsDirectory{};  // areas and posts: one empty entry
  tv::prices().rsk.my_rsk = 0;
  start.cnl = 0;
  nomen.rnd = 0;
  builder.url_plus.clear();
  tv::sync().VersionInfo.clear();
  tv::sync().update_true = 0;

  builder.log_pars.clear();
  for (QStringList* l : {&builder.url2_plus, &builder.url2_name, &builder.url3_plus, &builder.url3_name})
    *l = QStringList{QString()};

  setAcceptDrops(true);
  builder.soderjanie = 1;
  MainPage->setCurrentIndex(0);

  for (QListWidget* l : {CLBUpr, CheckListBox1, CheckListBox2}) l->setFixedHeight(530);

  // the agreed-price grid keeps its header row
  ItsClearGrid(2);
  StringGrid8->clearContents();
  StringGrid8->setRowCount(2);
  setHeader(StringGrid8, {QStringLiteral(" №"), QStringLiteral("ТН ВЭД"), QStringLiteral("ОПИСАНИЕ"),
                          QStringLiteral("ПРОЦЕНТЫ"), QStringLiteral("ПОШЛИНА")});

  nomen.words_2.clear();
  req.silent_mode = 0;

  // Temporary files of saves that a kill cut short are the program's own litter.
  tv::safefile::removeStaleTemps(tv::dataFolder(start.pathuser), true);
  TFormInst::ReadFileSett();
  // The keyboard shortcuts are set up with the frame's features.
  start.LogSync.clear();

  DateTimePicker1->setDate(today);
  DateTimePicker2->setDate(today.addDays(-90));
  DateTimePicker3->setDate(today);
  DateTimePicker4->setDate(today.addDays(-90));
  DateTimePicker5->setDate(today);
  DateTimePicker6->setDate(today.addDays(-60));
  DateTimePicker7->setDate(today);

  ComputeIdentity();
  start.VersionCur = QString::fromLatin1(tv::kProgramVersion);
  LookVer();
  start.pathexe = QCoreApplication::applicationDirPath() + QLatin1Char('/');
  BuildConnectionStrings();
  // What killed sends and receipts of the messenger left (its own ids and database).
  tv::mess::tidyMessFolder();

  const QString& newer = tv::sync().VersionNew;
  if (!newer.isEmpty() && newer != start.VersionCur) {
    QPalette pal = SBUpdateApp->palette();
    pal.setColor(QPalette::ButtonText, Qt::red);
    SBUpdateApp->setPalette(pal);
    SBUpdateApp->setToolTip(QStringLiteral("Доступно новое обновление ") + newer);
    SBUpdateApp->setEnabled(true);
  } else {
    SBUpdateApp->setToolTip(QString());
    SBUpdateApp->setEnabled(false);
  }

  ComboRead();
  Panel50->setVisible(true);
  ComboBox6->setVisible(true);
  return true;
}

// The start-up provisioning may have installed the shipped settings database in place of
// the one the creation step read: the country and currency lists are read again.
void TFormMain::ReloadListsAfterProvisioning() {
  TV_WINDOW_THREAD();
  if (!tv::sync().reloadLists) return;
  tv::sync().reloadLists = false;
  ComboRead();
}

void TFormMain::FormShow() {
  TV_WINDOW_THREAD();
  auto& start = tv::shell().start;
  TFormSync* sync = tv::windows().FormSync;
  if (sync) sync->exec();
  tv::waitForSyncWorker();  // the window may have been closed before its worker ended
  if (closed_) return;
  ReloadListsAfterProvisioning();
  // the start-up has loaded the posts and their settlements: the client tab's lists
  if (tv::listsRefills().AddItemsCombo) tv::listsRefills().AddItemsCombo();

  MainPage->setTabText(6, QStringLiteral("ТН ВЭД ЕАЭС от ") + tv::nomen().dateup_tnved);
  MainPage->setTabToolTip(6, tv::nomen().dateup_info_tnved);
  waitWithEvents(1000);
  if (closed_) return;

  if (sync && tv::sync().syncerr == 1) {
    const int answer = tv::Ui::ask(QStringLiteral("Произошел сбой загрузки.\n\r Может повлиять на работу программы."
                                                  "\n\rПовторить синхронизацию?"),
                                   QStringLiteral("Предупреждение!"), tv::UiIcon::Warning, tv::UiYes | tv::UiNo,
                                   tv::UiYes, sync);
    if (answer == tv::UiYes) {
      start.LogSync.clear();
      sync->exec();
      tv::waitForSyncWorker();
      if (closed_) return;
    }
  }
  if (sync) sync->setAttribute(Qt::WA_ShowWithoutActivating);

  ReadValutaRate();
  ArmMailTimer();
  ReadWorkSpace();
  ActiveWorkSpace();
  TimerVersion->start();
  startFinished_ = true;
}

void TFormMain::FormClose() {
  TV_WINDOW_THREAD();
  CloseConnections();
  Timer2->stop();
  Timer3->stop();
  TimerVersion->stop();
  delete FPictHintWindow;  // the pop-up notice
  FPictHintWindow = nullptr;
  if (TrayIcon) TrayIcon->hide();
  // Every worker is asked to stop; messages they send from now on are dropped, so
  // none of them can block on this thread while it waits. A worker that has not
  // ended after a second is left to end with the process.
  tv::requestShutdown();
  tv::stopAllWorkers(1000);
}

void TFormMain::closeEvent(QCloseEvent* event) {
  TV_WINDOW_THREAD();
  if (!closed_) {
    closed_ = true;
    tv::runGuarded(this, [this] { FormClose(); });
  }
  event->accept();
  // Closing the main window ends the program, whatever other window is open.
  QCoreApplication::exit(0);
}

void TFormMain::showEvent(QShowEvent* event) {
  TV_WINDOW_THREAD();
  QMainWindow::showEvent(event);
  if (shown_ || event->spontaneous()) return;
  shown_ = true;
  // The first-show step runs once the window is on screen: it opens a modal window.
  QTimer::singleShot(0, this, [this] { tv::runGuarded(this, [this] { FormShow(); }); });
}
