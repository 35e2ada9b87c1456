// Main window members of the agreed prices: the tab "Согласованные цены" with its
// search, grid and work-space lines, and the risk profiles of a code.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/IdentityGlobals.h"
#include "app/PostClientLists.h"
#include "app/Shape.h"
#include "app/ShellGlobals.h"
#include "app/Widgets.h"
#include "app/WorkSpace.h"
#include "common/Seams.h"
#include "prices/ItsGrid.h"
#include "prices/ItsSearch.h"
#include "prices/ItsSearchWorker.h"
#include "prices/PricesGlobals.h"

using tv::named;

namespace {

// Forwards the events a handler wants; the rest go on.
class Hook : public QObject {
 public:
  Hook(QObject* watched, std::function<bool(QEvent*)> fn) : QObject(watched), fn_(std::move(fn)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override { return fn_(e); }

 private:
  std::function<bool(QEvent*)> fn_;
};

QDateEdit* picker(QWidget* parent, const char* name) {
  auto* d = named<QDateEdit>(parent, name);
  d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  d->setCalendarPopup(true);
  return d;
}

QToolButton* button(QWidget* parent, const char* name, const QString& caption) {
  auto* b = named<QToolButton>(parent, name, caption);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

const QString kAll = QStringLiteral("Все");
const QString kAllCountries = QStringLiteral("Все страны");

void fillPosts(QComboBox* box) {
  const QSignalBlocker block(box);
  box->clear();
  box->addItem(kAll);
  const auto& l = tv::lists();
  for (int j = 0; j < l.id_post_combo.size() && j < l.name_post_combo.size(); ++j)
    box->addItem(l.name_post_combo[j]);
  box->setCurrentIndex(0);
}

}  // namespace

void TFormMain::BuildItsTab() {
  if (SgIts) return;
  auto* l = new QVBoxLayout(TabSheet8);
  auto* group = new QGroupBox(QStringLiteral("Поиск"), TabSheet8);
  auto* g = new QHBoxLayout(group);
  g->addWidget(new QLabel(QStringLiteral("Код или описание:"), group));
  EditFnIts = named<QLineEdit>(group, "EditFnIts");
  EditFnIts->setPlaceholderText(QStringLiteral("все согласованные цены"));
  EditFnIts->setMinimumWidth(260);
  g->addWidget(EditFnIts, 1);
  SPFindIts = named<QPushButton>(group, "SPFindIts", QStringLiteral("Найти"));
  SPFindIts->setToolTip(QStringLiteral("Если строка поиска не заполнена выводит все согласованные цены"));
  g->addWidget(SPFindIts);
  g->addWidget(new QLabel(QStringLiteral("Пост:"), group));
  CBPostIts = named<QComboBox>(group, "CBPostIts");
  CBPostIts->setEditable(true);
  CBPostIts->setInsertPolicy(QComboBox::NoInsert);
  CBPostIts->addItem(kAll);
  g->addWidget(CBPostIts);
  g->addWidget(new QLabel(QStringLiteral("Страна:"), group));
  ComboBox8 = named<QComboBox>(group, "ComboBox8");
  ComboBox8->setEditable(true);
  ComboBox8->setInsertPolicy(QComboBox::NoInsert);
  ComboBox8->addItem(kAllCountries);
  g->addWidget(ComboBox8);
  g->addWidget(new QLabel(QStringLiteral("Дата:"), group));
  DateTimePicker6 = picker(group, "DateTimePicker6");
  g->addWidget(DateTimePicker6);
  g->addWidget(new QLabel(QStringLiteral("до"), group));
  DateTimePicker7 = picker(group, "DateTimePicker7");
  g->addWidget(DateTimePicker7);
  Shape2 = named<tv::TShape>(group, "Shape2");
  Shape2->setBrushColor(QColor(255, 128, 128));
  Shape2->setFixedSize(14, 14);
  g->addWidget(Shape2);
  CBFilterDelIts = named<QCheckBox>(group, "CBFilterDelIts", QStringLiteral("Отключенные"));
  g->addWidget(CBFilterDelIts);
  Shape3 = named<tv::TShape>(group, "Shape3");
  Shape3->setBrushColor(QColor(255, 211, 164));
  Shape3->setFixedSize(14, 14);
  g->addWidget(Shape3);
  CBFilterOverIts = named<QCheckBox>(group, "CBFilterOverIts", QStringLiteral("Не действующие"));
  g->addWidget(CBFilterOverIts);
  for (QCheckBox* b : {CBFilterDelIts, CBFilterOverIts}) {
    b->setChecked(true);
    b->setEnabled(false);
  }
  l->addWidget(group);

  auto* buttons = new QHBoxLayout;
  SpeedButton15 = button(TabSheet8, "SpeedButton15", QStringLiteral("Добавить"));
  SpeedButton18 = button(TabSheet8, "SpeedButton18", QStringLiteral("Изменить"));
  SpeedButton19 = button(TabSheet8, "SpeedButton19", QStringLiteral("Исключить"));
  SpeedButton23 = button(TabSheet8, "SpeedButton23", QStringLiteral("Просмотр"));
  for (QToolButton* b : {SpeedButton15, SpeedButton18, SpeedButton19, SpeedButton23}) buttons->addWidget(b);
  for (QToolButton* b : {SpeedButton18, SpeedButton19, SpeedButton23}) b->setEnabled(false);
  SpeedButton23->setVisible(false);
  buttons->addStretch();
  l->addLayout(buttons);

  SgIts = named<QTableView>(TabSheet8, "SgIts");
  SgItsModel = new tv::ItsGridModel(SgIts);
  SgIts->setModel(SgItsModel);
  SgIts->setItemDelegate(new tv::ItsGridDelegate(&IconGrid, &IconGrid2, SgIts));
  SgIts->verticalHeader()->setVisible(false);
  SgIts->verticalHeader()->setDefaultSectionSize(20);
  SgIts->verticalHeader()->setMinimumSectionSize(16);
  SgIts->setSelectionBehavior(QAbstractItemView::SelectRows);
  SgIts->setSelectionMode(QAbstractItemView::SingleSelection);
  SgIts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SgIts->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SgIts->setWordWrap(false);
  SgIts->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  SgIts->horizontalHeader()->setHighlightSections(false);
  SgIts->horizontalHeader()->setStyleSheet(
      QStringLiteral("QHeaderView::section { background-color: #FFFFE1; color: black; }"));
  const int widths[] = {35, 95, 263, 57, 134, 75, 134, 49, 178, 187};
  for (int c = 0; c < tv::its::kShownColumns; ++c) SgIts->setColumnWidth(c, widths[c]);
  SgIts->setContextMenuPolicy(Qt::CustomContextMenu);
  l->addWidget(SgIts, 1);
  LAbelNOtes = named<QLabel>(TabSheet8, "LAbelNOtes");
  LAbelNOtes->setTextFormat(Qt::PlainText);
  l->addWidget(LAbelNOtes);

  if (!PopupMenu2) PopupMenu2 = named<QMenu>(this, "PopupMenu2");
  N4 = PopupMenu2->addAction(QStringLiteral("Перейти в ТН ВЭД коды"));
  N4->setObjectName(QStringLiteral("N4"));
  connect(N4, &QAction::triggered, this, [this] { tv::runGuarded(this, [this] { N4Click(); }); });
  connect(SgIts, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupMenu2Popup();
    PopupMenu2->popup(SgIts->viewport()->mapToGlobal(at));
  });

  ItsClearGrid(2);

  connect(SPFindIts, &QPushButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SPFindItsClick(); }); });
  connect(EditFnIts, &QLineEdit::returnPressed, this, [this] { SPFindIts->click(); });
  connect(ComboBox8, &QComboBox::currentIndexChanged, this, [this] { ComboBox8Change(); });
  connect(CBPostIts, &QComboBox::currentIndexChanged, this, [this] { CBPostItsChange(); });
  connect(DateTimePicker6, &QDateEdit::dateChanged, this,
          [this] { tv::runGuarded(this, [this] { DateTimePicker6Change(); }); });
  connect(DateTimePicker7, &QDateEdit::dateChanged, this,
          [this] { tv::runGuarded(this, [this] { DateTimePicker7Change(); }); });
  connect(SgIts, &QTableView::clicked, this, [this] { tv::runGuarded(this, [this] { SgItsClick(); }); });
  connect(SgIts, &QTableView::doubleClicked, this,
          [this] { tv::runGuarded(this, [this] { SgItsDblClick(); }); });
  connect(SgIts->selectionModel(), &QItemSelectionModel::currentChanged, this, [](const QModelIndex& i) {
    if (!i.isValid()) return;
    tv::prices().sl_row_its = i.row();
    tv::prices().sl_col_its = i.column();
  });
  new Hook(SgIts, [this](QEvent* e) {
    if (e->type() != QEvent::KeyPress) return false;
    auto* ke = static_cast<QKeyEvent*>(e);
    if (ke->key() == Qt::Key_C && (ke->modifiers() & Qt::ControlModifier)) {
      tv::runGuarded(this, [this] { SgItsCopy(); });
      return true;
    }
    return false;
  });
  for (auto [b, fn] : {std::pair{SpeedButton15, &TFormMain::SpeedButton15Click},
                       std::pair{SpeedButton18, &TFormMain::SpeedButton18Click},
                       std::pair{SpeedButton19, &TFormMain::SpeedButton19Click},
                       std::pair{SpeedButton23, &TFormMain::SpeedButton23Click}})
    connect(b, &QToolButton::clicked, this,
            [this, fn] { tv::runGuarded(this, [this, fn] { (this->*fn)(); }); });
  if (MainPage)
    connect(MainPage, &QTabWidget::currentChanged, this, [this](int index) {
      if (MainPage->widget(index) == TabSheet8) tv::runGuarded(this, [this] { TabSheet8Show(); });
    });

  // The tab's lines of the work space.
  using namespace tv::workspace;
  tv::PricesGlobals& p = tv::prices();
  addEntry(text(4, QStringLiteral("FIND_ITS"), &p.find_its_edit));
  addEntry(number(5, QStringLiteral("FIND_ITS_POST"), &p.find_its_combo9, /*zeroBeforeRead=*/true));
  addEntry(number(6, QStringLiteral("FIND_ITS_CNT"), &p.find_its_combo8, /*zeroBeforeRead=*/true));
  addStep({10, QStringLiteral("prices.lists"), [this] {
             // Only the first apply of this window fills the lists.
             if (ComboBox8->property("filled").toBool()) return;
             ComboBox8->setProperty("filled", true);
             const auto& id = tv::shell().identity;
             const QSignalBlocker block(ComboBox8);
             ComboBox8->clear();
             ComboBox8->addItem(kAllCountries);
             for (int i = 1; i < id.cntr_nmru.size() && i < id.cntr_buk2.size(); ++i)
               ComboBox8->addItem(id.cntr_nmru[i] + u'(' + id.cntr_buk2[i] + u')');
             ComboBox8->setCurrentIndex(0);
             fillPosts(CBPostIts);
             FillItsEditor();
           }});
  addStep({22, QStringLiteral("prices.text"), [this] { EditFnIts->setText(tv::prices().find_its_edit); }});
  addStep({23, QStringLiteral("prices.filters"), [this] {
             const QSignalBlocker b1(CBPostIts), b2(ComboBox8);
             setIndexIfPresent(CBPostIts, tv::prices().find_its_combo9);
             setIndexIfPresent(ComboBox8, tv::prices().find_its_combo8);
           }});
}

void TFormMain::ItsClearGrid(int rows) {
  SgItsModel->reset(rows);
  SgIts->setRowHidden(0, true);
}

void TFormMain::TabSheet8Show() { fillPosts(CBPostIts); }

void TFormMain::ComboBox8Change() {
  if (ComboBox8->currentIndex() == -1 && ComboBox8->count() > 0) ComboBox8->setCurrentIndex(0);
}

void TFormMain::CBPostItsChange() {
  if (CBPostIts->currentIndex() == -1 && CBPostIts->count() > 0) CBPostIts->setCurrentIndex(0);
}

void TFormMain::DateTimePicker6Change() {
  tv::prices().find_its_dto = DateTimePicker6->date();
  SaveWorkSpace();
}

void TFormMain::DateTimePicker7Change() {
  tv::prices().find_its_dtd = DateTimePicker7->date();
  SaveWorkSpace();
}

void TFormMain::SPFindItsClick() {
  tv::PricesGlobals& p = tv::prices();
  const QString lower = EditFnIts->text().toLower();
  p.find_its_combo9 = CBPostIts->currentIndex();
  p.find_its_combo8 = ComboBox8->currentIndex();
  p.find_its_edit = lower;
  p.find_its_dto = DateTimePicker6->date();
  p.find_its_dtd = DateTimePicker7->date();
  SaveWorkSpace();

  const tv::its::PreparedText t = tv::its::prepareText(EditFnIts->text());
  p.its_fnd = t.its_fnd;
  p.its_text_find = t.its_text_find;
  if (t.wordsReplaced) {
    p.text_word2 = t.text_word2;
    p.cnt_array1 = t.text_word2.size();
  }

  const auto cancelRunning = [&p] {
    if (auto* w = qobject_cast<tv::TMyTread8*>(p.MyTreadIts.data())) w->Terminate();
    p.MyTreadIts = nullptr;
  };
  if (p.its_fnd.isEmpty() && p.sync_its) {
    PanelInfo->setText(QStringLiteral("Идет обработка попробуйте еще раз!"));
    cancelRunning();
    p.sync_its = false;
    return;
  }
  cancelRunning();
  ItsClearGrid(SgItsModel->rowCount());
  p.rateCache.clear();
  p.find_with_date = p.its_fnd.isEmpty() ? 1 : 0;

  tv::its::SearchParams params;
  params.byCode = p.its_text_find == 1;
  params.its_fnd = p.its_fnd;
  params.withDate = p.find_with_date == 1;
  const auto& id = tv::shell().identity;
  const int k = ComboBox8->currentIndex();
  if (k > 0 && k < id.cntr_id.size()) params.countryId = id.cntr_id[k];
  if (CBPostIts->currentIndex() > 0)
    params.postIds = tv::its::postIdsNamed(CBPostIts->currentText(), tv::lists().id_post_combo,
                                           tv::lists().name_post_combo);
  params.from = QDateTime(DateTimePicker6->date(), QTime(0, 0, 1));
  params.to = QDateTime(DateTimePicker7->date(), QTime(23, 59, 59));
  params.identity = id.global_ident;

  auto* worker = new tv::TMyTread8(params);
  p.MyTreadIts = worker;
  p.sync_its = true;
  QPointer<tv::TMyTread8> guard(worker);
  connect(worker, &QThread::finished, this, [guard] {
    tv::PricesGlobals& pg = tv::prices();
    if (guard && pg.MyTreadIts == guard.data()) {
      pg.sync_its = false;
      pg.MyTreadIts = nullptr;
    }
  });
  worker->startDetached();
}

void TFormMain::SetProgressPos2(qint64 position) { ProgressBar1->setValue(static_cast<int>(position)); }

void TFormMain::SetProgressMax2(qint64 count) {
  ProgressBar1->setMaximum(static_cast<int>(count));
  ProgressBar1->setVisible(true);
  SgItsModel->resize(static_cast<int>(count) + 1);
  SgIts->setRowHidden(0, true);
}

void TFormMain::SetProgressStop2(qint64 position) {
  if (position == ProgressBar1->maximum()) ProgressBar1->setVisible(false);
}

void TFormMain::ItsGrid(const QString& record) {
  const int n = tv::its::recordNumber(record);
  if (n < 0) return;
  if (n == 0) {
    ItsClearGrid(2);
    return;
  }
  if (n >= SgItsModel->rowCount()) SgItsModel->resize(n + 1);
  QStringList f = tv::its::rowFields(record);
  tv::PricesGlobals& p = tv::prices();
  if (!f[1].isEmpty()) {
    auto it = p.rateCache.find(f[1]);
    if (it == p.rateCache.end()) it = p.rateCache.insert(f[1], FindReadKod(f[1]));
    f[8] = it.value();
  }
  const auto& id = tv::shell().identity;
  const auto& l = tv::lists();
  const QString post = tv::its::postName(f[10], l.id_post_data, l.name_post_data);
  const QString country = tv::its::countryText(f[11], id.cntr_id, id.cntr_buk2, id.cntr_nmru);
  const QString currency = tv::its::currencyText(f[12], id.val_id, id.val_buk);
  f[4] = post.isEmpty() ? SgItsModel->field(n, 4) : post;
  f[6] = country.isEmpty() ? SgItsModel->field(n, 6) : country;
  f[7] = currency.isEmpty() ? SgItsModel->field(n, 7) : currency;
  SgItsModel->setRow(n, f);
  const int height = tv::its::rowHeightFor(tv::its::wrapName(f[2]).size());
  if (SgIts->rowHeight(n) != height) SgIts->setRowHeight(n, height);
}

void TFormMain::SgItsClick() {
  const int r = SgIts->currentIndex().row();
  LAbelNOtes->setText(SgItsModel->field(r, 20));
  if (SgItsModel->field(r, 1).isEmpty()) return;
  for (QToolButton* b : {SpeedButton18, SpeedButton19, SpeedButton23}) b->setEnabled(true);
  SpeedButton19->setText(SgItsModel->field(r, 18) == u"1" ? QStringLiteral("Восстановить")
                                                          : QStringLiteral("Исключить"));
}

void TFormMain::SgItsDblClick() { SpeedButton18->click(); }

void TFormMain::SgItsCopy() {
  const tv::PricesGlobals& p = tv::prices();
  const QString text = SgItsModel->field(p.sl_row_its, p.sl_col_its);
  QApplication::clipboard()->setText(text);
  ShowMess(QStringLiteral("Скопировано в буфер:[") + text + u']');
}

void TFormMain::N4Click() {
  if (MainPage->currentWidget() == TabSheet8)
    GoToTnvedFromCell(SgItsModel->field(SgIts->currentIndex().row(), 1));
}

void TFormMain::SpeedButton23Click() {}

// Every call starts with no profile stored; the service request comes with the risk
// profiles.
void TFormMain::Find_rsk(const QString&, const QString&) { tv::prices().rsk.my_rsk_cnt = 0; }

// A code without digits does nothing; the risk grid comes with the TN VED tab.
void TFormMain::ShowMeRisk(const QString& code) {
  static const QRegularExpression digit(QStringLiteral("\\d"));
  if (!code.contains(digit)) return;
}

void TFormMain::SpeedButton15Click() {}
void TFormMain::SpeedButton18Click() {}
void TFormMain::SpeedButton19Click() {}
void TFormMain::FillItsEditor() {}
