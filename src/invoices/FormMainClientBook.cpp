// Main window members of the client tab "Обработка Excel (Клиенты)": its controls, opening
// a client's invoice into the grid, "Новый", "Закрыть", the header cells and the
// weight sums. The logic without widgets is in ClientBook.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <memory>

#include "analysis/AnalysisGlobals.h"
#include "app/CountryLists.h"
#include "app/EventHooks.h"
#include "app/FitCaptions.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "app/WindowThread.h"
#include "common/myfunc.h"
#include "excel/Workbook.h"
#include "invoices/ClientBook.h"
#include "invoices/ClientGrid.h"
#include "invoices/InvoiceGlobals.h"
#include "requests/RequestsGlobals.h"

namespace {

using tv::named;

const QString kLongestSum = QStringLiteral("9999999,999");

QLabel* panel(QWidget* parent, const char* name, const QString& caption) {
  auto* l = named<QLabel>(parent, name, caption);
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Raised);
  l->setAutoFillBackground(true);
  l->setBackgroundRole(QPalette::ToolTipBase);  // clInfoBk
  l->setAlignment(Qt::AlignCenter);
  l->setMinimumWidth(64);
  return l;
}

void emptyEach(QStringList& list) {
  for (QString& s : list) s.clear();
}

void emptyRowResults(tv::InvoiceGlobals& g) {
  emptyEach(g.text_row_tnved);
  emptyEach(g.text_row_risk);
  emptyEach(g.text_row_minrb);
  emptyEach(g.text_row_minrf);
}

// What the reading worker hands back.
struct LoadedSheet {
  bool ok = false;
  bool noExcel = false;  // a legacy format and nothing to convert it with
  QString error;
  QString sheetName;
  int rows = 0, cols = 0;
  tv::clientbook::SheetGrid cells;
  std::shared_ptr<tv::excel::Workbook> book;  // the workbook as read, for the first calculation
};

// The working copy a worker made.
struct WorkingCopy {
  bool ok = false;
  QString file, error;
};

}  // namespace

void TFormMain::BuildClientTab() {
  TV_WINDOW_THREAD();
  if (SGMainClient || !TabSheet4) return;
  QWidget* page = TabSheet4;
  // The page's first layout holds only the analysis dates; the tab's own layout takes
  // them over.
  delete page->layout();
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(4, 4, 4, 4);
  outer->setSpacing(4);

  // file buttons, template, data rows, file country and currency, weight sums
  auto* top = new QHBoxLayout;
  OpenButton = named<QPushButton>(page, "OpenButton", QStringLiteral("Открыть файл"));
  NewButton = named<QPushButton>(page, "NewButton", QStringLiteral("Новый"));
  CloseButton = named<QPushButton>(page, "CloseButton", QStringLiteral("Закрыть")) | tv::enabled(false);
  EditShablon = named<QLineEdit>(page, "EditShablon");
  EditShablon->setReadOnly(true);
  EditShablon->setMinimumWidth(200);
  EditShablon->setToolTip(QStringLiteral("Двойной щелчок: выбрать клиента и шаблон"));
  ButtSave = named<QPushButton>(page, "ButtSave", QStringLiteral("Сохранить шаблон")) | tv::enabled(false);
  PanelFrs = panel(page, "PanelFrs", QStringLiteral("пер.: 0"));
  PanelLst = panel(page, "PanelLst", QStringLiteral("пос.: 0"));
  PanelCou = panel(page, "PanelCou", QStringLiteral("Страна"));
  // The shared combos may have been made and filled on this page before the tab's
  // controls were (the countries and currencies are read at start); they are kept.
  ComboBox2 = page->findChild<QComboBox*>(QStringLiteral("ComboBox2"));
  if (!ComboBox2) ComboBox2 = named<QComboBox>(page, "ComboBox2");
  ComboBox2->setMinimumWidth(150);
  if (ComboBox2->count() == 0) ComboBox2->addItem(tv::kCountryFromTable);
  PanelVl = panel(page, "PanelVl", QStringLiteral("Валюта"));
  ComboBox1 = page->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
  if (!ComboBox1) ComboBox1 = named<QComboBox>(page, "ComboBox1");
  ComboBox1->setMinimumWidth(110);
  Panel2 = panel(page, "Panel2", QStringLiteral("нетто:"));
  EditSumNetto = named<QLineEdit>(page, "EditSumNetto");
  Panel22 = panel(page, "Panel22", QStringLiteral("брутто:"));
  EditSumBrutto = named<QLineEdit>(page, "EditSumBrutto");
  // the sums show up to 9999999,999 whole; the fit pass widens them to that at the font
  for (QLineEdit* e : {EditSumNetto, EditSumBrutto}) {
    e->setReadOnly(true);
    e->setMaximumWidth(110);
    e | tv::shows(kLongestSum);
  }
  // the file and its template on the first line, its country, currency and weights on
  // the second
  auto* sums = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{OpenButton, NewButton, CloseButton, EditShablon, ButtSave,
                                                    PanelFrs, PanelLst})
    top->addWidget(w);
  for (QWidget* w : std::initializer_list<QWidget*>{PanelCou, ComboBox2, PanelVl, ComboBox1, Panel2,
                                                    EditSumNetto, Panel22, EditSumBrutto})
    sums->addWidget(w);
  top->addStretch();
  sums->addStretch();
  outer->addLayout(top);
  outer->addLayout(sums);

  // the net weight for the settlement columns; it stands in the options with its check
  // box "СТП  нетто:", as do the analysis dates
  EditStp = named<QLineEdit>(page, "EditStp", QStringLiteral("0")) | tv::shows(kLongestSum);
  EditStp->setAlignment(Qt::AlignCenter);
  EditStp->setMaximumWidth(110);

  // cell line
  auto* cellLine = new QHBoxLayout;
  CBCell = named<QComboBox>(page, "CBCell");
  CBCell->setEditable(true);
  CBCell->setMinimumWidth(180);
  EditCell = named<QLineEdit>(page, "EditCell");
  cellLine->addWidget(CBCell);
  cellLine->addWidget(EditCell, 1);
  outer->addLayout(cellLine);

  // the book
  PageControl2 = named<QTabWidget>(page, "PageControl2");
  TabSheet3 = named<QWidget>(PageControl2, "TabSheet3");
  auto* bookLayout = new QVBoxLayout(TabSheet3);
  bookLayout->setContentsMargins(0, 0, 0, 0);
  SGMainClient = named<QTableView>(TabSheet3, "SGMainClient");
  clientGrid = new tv::ClientGridModel(SGMainClient);
  clientGrid->setObjectName(QStringLiteral("clientGrid"));
  clientGrid->setSize(5, 2);
  SGMainClient->setModel(clientGrid);
  SGMainClient->setSelectionMode(QAbstractItemView::ContiguousSelection);
  SGMainClient->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
  SGMainClient->verticalHeader()->setDefaultSectionSize(24);
  SGMainClient->verticalHeader()->setMinimumWidth(39);
  SGMainClient->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  SGMainClient->horizontalHeader()->setDefaultSectionSize(125);
  SGMainClient->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  const int widths[] = {49, 84, 92, 125};
  for (int i = 0; i < 4; ++i) SGMainClient->setColumnWidth(i, widths[i]);
  SGMainClient->setContextMenuPolicy(Qt::NoContextMenu);
  bookLayout->addWidget(SGMainClient);
  PageControl2->addTab(TabSheet3, QStringLiteral("Книга"));
  outer->addWidget(PageControl2, 1);

  auto* bottom = new QHBoxLayout;
  ProcessBut = named<QPushButton>(page, "ProcessBut", QStringLiteral("Обработка")) | tv::enabled(false);
  bottom->addStretch();
  bottom->addWidget(ProcessBut);
  outer->addLayout(bottom);

  // the grid's popup: the role items and the data-row items
  PMCellClient = new QMenu(SGMainClient);
  PMCellClient->setObjectName(QStringLiteral("PMCellClient"));
  struct Item {
    QAction** action;
    const char* name;
    const char* caption;
    void (TFormMain::*handler)();
  };
  const Item items[] = {
      {&N30, "N30", "Код ТНВЭД", &TFormMain::N30Click},
      {&N31, "N31", "Описание (Наименование)", &TFormMain::N31Click},
      {&N32, "N32", "Страна", &TFormMain::N32Click},
      {&N33, "N33", "Производитель", &TFormMain::N33Click},
      {&N34, "N34", "Бренд/Торговая марка", &TFormMain::N34Click},
      {&N35, "N35", "Нетто", &TFormMain::N35Click},
      {&N36, "N36", "Брутто", &TFormMain::N36Click},
      {&N37, "N37", "Стоимость (По инвойсу)", &TFormMain::N37Click},
      {&N38, "N38", "ИТС (Индекс таможенной стоимости)", &TFormMain::N38Click},
      {&N39, "N39", "Единицы измерения", &TFormMain::N39Click},
      {&N40, "N40", "Количество", &TFormMain::N40Click},
      {&N43, "N43", "Первая строка", &TFormMain::N43Click},
      {&N44, "N44", "Последняя строка", &TFormMain::N44Click},
      {&N42, "N42", "Сброс значений", &TFormMain::N42Click},
  };
  for (const Item& it : items) {
    if (it.action == &N43 || it.action == &N42) PMCellClient->addSeparator();
    QAction* a = PMCellClient->addAction(QString::fromUtf8(it.caption));
    a->setObjectName(QString::fromLatin1(it.name));
    *it.action = a;
    auto handler = it.handler;
    connect(a, &QAction::triggered, this,
            [this, handler] { tv::runGuarded(this, [this, handler] { (this->*handler)(); }); });
  }
  connect(SGMainClient, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    auto& g = tv::inv();
    const QModelIndex i = SGMainClient->indexAt(pos);
    g.cur_gcol = i.isValid() ? i.column() + 1 : -1;
    g.cur_grow = i.isValid() ? i.row() + 1 : -1;
    PMCellClient->popup(SGMainClient->viewport()->mapToGlobal(pos));
  });

  connect(OpenButton, &QPushButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { OpenButtonClick(); }); });
  connect(NewButton, &QPushButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { NewButtonClick(); }); });
  connect(CloseButton, &QPushButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { CloseButtonClick(); }); });
  connect(ButtSave, &QPushButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { ButtSaveClick(); }); });
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index < 0 && ComboBox2->count() > 0) ComboBox2->setCurrentIndex(0);
    ApplyProcessGate();
  });
  // A double click on the template field chooses a client and a template by hand.
  tv::onDoubleClick(EditShablon, this, [this] { EditShablonDblClick(); });
  if (MainPage)
    connect(MainPage, &QTabWidget::currentChanged, this, [this](int index) {
      if (MainPage->widget(index) == TabSheet4) tv::runGuarded(this, [this] { TabSheet4Show(); });
    });
  // The focused cell, clicks, keys, colours, the editor line and the panels.
  BuildClientGridEditing();
  // The options of the calculation and the launch.
  BuildProcessingOptions();
}

void TFormMain::TabSheet4Show() {
  TV_WINDOW_THREAD();
  BuildClientTab();
  AddItemsCombo();
  ActiveWorkSpace();
  const auto& an = tv::analysis();
  // the analysis settings belong to users with the Russian statistics base
  if (SBSettAnaliz) SBSettAnaliz->setVisible(an.analiz_rf_true2);
  if (CBAnalizIts) {
    const QSignalBlocker block(CBAnalizIts);
    CBAnalizIts->setChecked(an.analiz_true2);
  }
  if (CBAnaliz) {
    const QSignalBlocker block(CBAnaliz);
    CBAnaliz->setChecked(an.analiz_date2);
  }
  for (QWidget* w :
       {static_cast<QWidget*>(SBSettAnaliz), static_cast<QWidget*>(CBAnaliz), static_cast<QWidget*>(Label2),
        static_cast<QWidget*>(DateTimePicker4), static_cast<QWidget*>(DateTimePicker5)})
    if (w) w->setEnabled(an.analiz_true2);
}

void TFormMain::ShowClientSums() {
  TV_WINDOW_THREAD();
  auto& g = tv::inv();
  EditSumNetto->setText(tv::clientbook::formatSum(g.netto_sum));
  EditSumBrutto->setText(tv::clientbook::formatSum(g.bruto_sum));
  EditStp->setText(tv::clientbook::formatSum(g.netto_sum));
  g.stp_input = tv::clientbook::plainDecimal(g.netto_sum);
}

void TFormMain::ClientSumPass() {
  TV_WINDOW_THREAD();
  auto& g = tv::inv();
  const tv::clientbook::WeightSums s = tv::clientbook::sumWeights(*clientGrid, g);
  g.netto_sum = s.netto;
  g.bruto_sum = s.bruto;
  if (g.bruto_sum_org == 0) g.bruto_sum_org = g.bruto_sum;
  if (g.netto_sum_org == 0) g.netto_sum_org = g.netto_sum;
  ShowClientSums();
}

void TFormMain::ApplyProcessGate() {
  TV_WINDOW_THREAD();
  if (!ProcessBut) return;
  ProcessBut->setEnabled(tv::clientbook::processGate(tv::inv(), ComboBox2->currentIndex()));
}

void TFormMain::WriteGridClientHead() {
  TV_WINDOW_THREAD();
  BuildClientTab();
  tv::clientbook::writeClientHeaders(*clientGrid, tv::inv());
}

void TFormMain::OpenClientFile() {
  TV_WINDOW_THREAD();
  BuildClientTab();
  auto& g = tv::inv();
  if (g.file_excel.isEmpty() || client_loading) return;

  // 1. start values
  g.frst_file_excel = g.file_excel;
  g.open_book.reset();
  g.netto_sum = g.bruto_sum = g.netto_sum_org = g.bruto_sum_org = 0;
  ShowClientSums();
  emptyRowResults(g);
  if (ButtSaveZapros) ButtSaveZapros->setEnabled(false);
  g.col_tnved = 0;
  g.col_next = g.row_next = g.inl_client = g.ind_client = 0;
  g.last_col_grid = g.last_row_grid = 0;

  // 2. the workbook layer reads every format it is given; a legacy one without its
  // converter is told below, before the grid is touched.
  if (!myfunc::CheckExcelInstall()) {
    tv::Ui::inform(QString::fromUtf8(tv::excel::kNoExcelMessage), QString(), tv::UiIcon::None, this);
    return;
  }

  // 3.-7. The sheet is read on a worker while the window keeps answering; the buttons
  // that could start, close or replace a book stay off until it is in the grid.
  ShowMainInfo(QStringLiteral("Загрузка и обработка Excel файла: ") + g.file_excel);
  client_loading = true;
  const bool openWas = OpenButton->isEnabled(), newWas = NewButton->isEnabled(),
             closeWas = CloseButton->isEnabled();
  OpenButton->setEnabled(false);
  NewButton->setEnabled(false);
  CloseButton->setEnabled(false);
  ProgressBar1->setValue(0);
  ProgressBar1->setVisible(true);

  auto rowsDone = std::make_shared<std::atomic<int>>(0);
  auto rowsAll = std::make_shared<std::atomic<int>>(0);
  const QString path = g.file_excel;
  QFuture<LoadedSheet> future = QtConcurrent::run([path, rowsDone, rowsAll] {
    LoadedSheet out;
    try {
      out.cells = tv::clientbook::readClientGrid(
          path, &out.book, [&](int rows) { rowsAll->store(rows); }, [&](int r) { rowsDone->store(r); });
      out.sheetName = out.cells.sheetName;
      out.rows = out.cells.rows;
      out.cols = out.cells.cols;
      out.ok = true;
    } catch (const tv::excel::Error& e) {
      out.error = e.message();
      out.noExcel = out.error.contains(QString::fromUtf8(tv::excel::kNoExcelMessage));
    } catch (const std::exception& e) {
      out.error = QString::fromUtf8(e.what());
    }
    return out;
  });
  {
    QFutureWatcher<LoadedSheet> watcher;
    QEventLoop loop;
    QTimer progress;
    connect(&watcher, &QFutureWatcher<LoadedSheet>::finished, &loop, &QEventLoop::quit);
    connect(&progress, &QTimer::timeout, this, [this, rowsDone, rowsAll] {
      if (rowsAll->load() > 0) ProgressBar1->setMaximum(rowsAll->load() + 1);
      ProgressBar1->setValue(rowsDone->load());
    });
    watcher.setFuture(future);
    progress.start(50);
    if (!future.isFinished()) loop.exec();
  }
  LoadedSheet sheet = future.takeResult();  // taken, not copied: the grid's cells are big
  client_loading = false;
  // Whatever touched the paths meanwhile, the book in the grid is the one that was read.
  g.frst_file_excel = path;
  g.file_excel = path;
  OpenButton->setEnabled(openWas);
  NewButton->setEnabled(newWas);
  CloseButton->setEnabled(closeWas);

  if (!sheet.ok && sheet.noExcel) {
    ProgressBar1->setVisible(false);
    tv::Ui::inform(QString::fromUtf8(tv::excel::kNoExcelMessage), QString(), tv::UiIcon::None, this);
    return;
  }
  clientGrid->clearCells();
  if (!sheet.ok) {
    // 4. the workbook cannot be opened: the grid stays empty, "Открыть файл" comes back
    ShowMainInfo(QStringLiteral("Ошибка открытия файла:") + g.file_excel);
    ProgressBar1->setVisible(false);
    OpenButton->setEnabled(true);
    return;
  }

  // 12. (begun) the working copy is made on a worker while the sheet goes into the grid
  // and its template is looked for; it is waited for below, before the tab uses it.
  QFuture<WorkingCopy> copying = QtConcurrent::run([chosen = g.frst_file_excel] {
    WorkingCopy c;
    c.ok = tv::clientbook::makeWorkingCopy(chosen, &c.file, &c.error);
    return c;
  });

  // 5.-7. the sheet into the grid
  clientGrid->assignTexts(sheet.cells.colCount, sheet.cells.rowCount, std::move(sheet.cells.cells));
  PageControl2->setTabText(PageControl2->indexOf(TabSheet3),
                           sheet.sheetName + QStringLiteral(" (") + g.frst_file_excel + QStringLiteral(")"));
  g.col_next = sheet.cols;
  g.row_next = sheet.rows;
  ProgressBar1->setMaximum(sheet.rows + 1);
  g.my_posh = 0;
  if (g.idshabclient_global.isEmpty()) g.col_invoice = 0;
  tv::requests().new_zapros_cnt = QVector<int>{1};

  // 8. data rows
  g.inl_client = sheet.cells.data.inl;
  g.ind_client = sheet.cells.data.ind;
  PanelFrs->setText(QStringLiteral("пер.: ") + QString::number(g.inl_client));
  PanelLst->setText(QStringLiteral("пос.: ") + QString::number(g.ind_client));
  ProgressBar1->setValue(0);

  // 10.-11. the client template of the workbook, then the gate
  FindClientShablon();
  ApplyProcessGate();

  // 12. the working copy; the tab works on it from now on
  const WorkingCopy copy = copying.result();
  const QString &workFile = copy.file, &copyError = copy.error;
  if (!copy.ok) {
    // Nothing may go on with an older copy: the book is put away as after a failed open.
    clientGrid->clearCells();
    ClearShablonData();
    g.file_excel.clear();
    g.inl_client = g.ind_client = 0;
    PanelFrs->setText(QStringLiteral("пер.: 0"));
    PanelLst->setText(QStringLiteral("пос.: 0"));
    ProcessBut->setEnabled(false);
    OpenButton->setEnabled(true);
    ProgressBar1->setVisible(false);
    ShowMainInfo(copyError);
    tv::Ui::error(copyError, this);
    return;
  }
  g.file_excel = workFile;
  g.open_book = std::move(sheet.book);
  ShowMainInfo(QStringLiteral("Файл загружен: ") + g.file_excel);
  ApplyProcessGate();
  SGMainClient->viewport()->update();
  ProgressBar1->setVisible(false);

  // 13. the post and client lists as the service has them now
  ComboReadPostAndClient();

  // 14.-15. weight sums and headers
  if (g.col_tnved != 0) ClientSumPass();
  WriteGridClientHead();
  SGMainClient->viewport()->update();
}

void TFormMain::OpenButtonClick() {
  TV_WINDOW_THREAD();
  BuildClientTab();
  if (client_loading) return;
  auto& g = tv::inv();
  // The Excel filter comes first, so that the dialog starts on it.
  const QString path = tv::Ui::chooseOpenFile(
      QStringLiteral("Открыть файл"), QString(),
      QStringLiteral("Excel (*.xlsx *.xls *.xls*);;Text file (*.txt);;All files (*)"), this);
  g.sync_work_client = 0;
  g.new_work_file = 0;
  if (path.isEmpty()) return;
  g.frst_file_excel.clear();
  g.file_excel = path;
  ClearShablonData();
  EditCell->clear();
  CBCell->clear();
  CBCell->setEditText(QString());
  emptyRowResults(g);
  ProcessBut->setEnabled(false);
  CloseButton->setEnabled(true);
  OpenButton->setEnabled(false);
  NewButton->setEnabled(false);
  CloseTabPost();
  OpenClientFile();
  SGMainClient->setContextMenuPolicy(Qt::CustomContextMenu);
}

void TFormMain::OpenDroppedClientFile(const QString& path) {
  TV_WINDOW_THREAD();
  BuildClientTab();
  if (client_loading || path.isEmpty()) return;
  auto& g = tv::inv();
  CloseButtonClick();
  ProcessBut->setEnabled(false);
  OpenButton->setEnabled(false);
  NewButton->setEnabled(false);
  CloseButton->setEnabled(true);
  g.frst_file_excel.clear();
  g.file_excel = path;
  g.new_work_file = 0;
  g.sync_work_client = 0;
  ClearShablonData();
  OpenClientFile();
  SGMainClient->setContextMenuPolicy(Qt::CustomContextMenu);
}

void TFormMain::NewButtonClick() {
  TV_WINDOW_THREAD();
  BuildClientTab();
  if (client_loading) return;
  auto& g = tv::inv();
  g.new_work_file = 1;
  g.sync_work_client = 0;
  g.file_excel.clear();
  g.frst_file_excel.clear();
  g.open_book.reset();
  EditCell->clear();
  g.cell_edit_text.clear();
  CBCell->clear();
  CBCell->setEditText(QString());
  g.last_row_edit = g.last_row_grid = g.last_col_grid = 0;
  g.netto_sum = g.bruto_sum = g.netto_sum_org = g.bruto_sum_org = 0;
  ShowClientSums();
  emptyRowResults(g);
  if (ButtSaveZapros) ButtSaveZapros->setEnabled(false);
  g.col_tnved = 0;
  g.col_next = g.row_next = 0;
  clientGrid->assign(100, 1000, {});
  tv::clientbook::writePlainHeaders(*clientGrid);
  ProcessBut->setEnabled(false);
  CloseButton->setEnabled(true);
  OpenButton->setEnabled(false);
  NewButton->setEnabled(false);
  CloseTabPost();
  SGMainClient->setContextMenuPolicy(Qt::CustomContextMenu);
}

void TFormMain::CloseButtonClick() {
  TV_WINDOW_THREAD();
  BuildClientTab();
  if (client_loading) return;
  auto& g = tv::inv();
  g.new_work_file = 0;
  g.sync_work_client = 0;
  g.file_excel.clear();
  g.open_book.reset();
  PageControl2->setTabText(PageControl2->indexOf(TabSheet3), QStringLiteral("Книга"));
  g.frst_file_excel.clear();
  EditCell->clear();
  g.cell_edit_text.clear();
  CBCell->clear();
  CBCell->setEditText(QString());
  g.netto_sum = g.bruto_sum = g.netto_sum_org = g.bruto_sum_org = 0;
  g.inl_client = g.ind_client = 0;
  PanelFrs->setText(QStringLiteral("пер.: 0"));
  PanelLst->setText(QStringLiteral("пос.: 0"));
  emptyRowResults(g);
  ShowClientSums();
  if (ButtSaveZapros) ButtSaveZapros->setEnabled(false);
  g.col_tnved = 0;
  g.col_next = g.row_next = 0;
  ClearShablonData();
  clientGrid->clearCells();
  ProcessBut->setEnabled(false);
  CloseButton->setEnabled(false);
  OpenButton->setEnabled(true);
  NewButton->setEnabled(true);
  SGMainClient->setContextMenuPolicy(Qt::NoContextMenu);
}
