// The group "Операции" of the client tab (the options of the invoice calculation, the
// chosen posts and settlement variants) and the launch of the calculation.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QTableView>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "analysis/AnalysisGlobals.h"
#include "analysis/CustomsCheckLists.h"
#include "analysis/FormAnalizIts.h"
#include "app/Db.h"
#include "app/EventHooks.h"
#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/Messages.h"
#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "app/Widgets.h"
#include "app/WindowThread.h"
#include "app/Ui.h"
#include "app/Windows.h"
#include "app/WorkSpace.h"
#include "common/Allocator.h"
#include "invoices/ClientGrid.h"
#include "invoices/ExchangeRates.h"
#include "invoices/InvoiceFinishSteps.h"
#include "invoices/InvoiceGlobals.h"
#include "invoices/InvoiceOptions.h"
#include "invoices/InvoiceRun.h"
#include "requests/RequestBookGrid.h"
#include "requests/RequestBooks.h"
#include "requests/RequestsGlobals.h"
#include "service/Tags.h"

namespace tv {

InvoiceOptions& invoiceOptions() {
  static InvoiceOptions o;
  return o;
}

// The caption of the settlement panel for the number of variants chosen.
static QString compSelCaption(qsizetype chosen) {
  return chosen == 0   ? QStringLiteral("Выбрать")
         : chosen == 1 ? QStringLiteral("Один расчет")
                       : QStringLiteral("Несколько расчетов");
}

bool postSelected(const QStringList& idPostCombo, int itemIndex) {
  if (idPostCombo.isEmpty()) return true;
  return itemIndex >= 0 && !idPostCombo.value(itemIndex).isEmpty();
}

bool numberFieldKey(const QString& text, QChar* key) {
  if (*key == u'.') *key = u',';
  if (*key == u',' && text.contains(u',')) return false;
  const QChar k = *key;
  return k == QChar(8) || k == QChar(13) || k == QChar(127) || k == u',' || (k >= u'0' && k <= u'9');
}

namespace {


}  // namespace

void installNumberField(QLineEdit* e, const QString& initial, QString* store, bool emptyIsInitial) {
  if (!e || e->property("tvNumberField").toBool()) return;
  e->setProperty("tvNumberField", true);
  // Every typed character is judged by numberFieldKey; keys that type nothing (arrows,
  // Home, function keys) and focus moves (Tab) pass untouched.
  onKey(e, nullptr, [e](QKeyEvent* k) {
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab || k->text().size() != 1) return false;
    const QChar typed = k->text().at(0);
    QChar key = typed;
    if (!numberFieldKey(e->text(), &key)) return true;
    if (key != typed) {
      e->insert(QString(key));  // "." typed as ","
      return true;
    }
    return false;
  });
  QObject::connect(e, &QLineEdit::textChanged, e, [e, initial, store, emptyIsInitial](const QString& t) {
    QString s = t;
    if (s.startsWith(u',')) {
      s = QStringLiteral("0") + s;
      const QSignalBlocker b(e);
      e->setText(s);
      e->setCursorPosition(int(s.size()));
    }
    if (emptyIsInitial && s.isEmpty()) {
      s = initial;
      const QSignalBlocker b(e);
      e->setText(s);
    }
    if (store) *store = s;
  });
  QObject::connect(e, &QLineEdit::editingFinished, e, [e, initial] {
    if (e->text().isEmpty() || e->text().endsWith(u',')) e->setText(initial);
  });
}

}  // namespace tv

namespace {

using tv::named;

void saveWorkSpace(TFormMain* m) { m->SaveWorkSpace(); }

// One repaint of the client grid with its headers: the run's end brings back the
// grid's own cell colours, which stay off while sync_work_client is set.
void repaintClientGrid(TFormMain* m) {
  if (!m->SGMainClient) return;
  m->SGMainClient->viewport()->update();
  m->SGMainClient->horizontalHeader()->viewport()->update();
  m->SGMainClient->verticalHeader()->viewport()->update();
}

QToolButton* dropButton(QWidget* parent, const char* name) {
  auto* b = named<QToolButton>(parent, name);
  b->setArrowType(Qt::DownArrow);
  b->setAutoRaise(true);
  return b;
}

}  // namespace

void TFormMain::BuildProcessingOptions() {
  TV_WINDOW_THREAD();
  if (CKBIts || !TabSheet4) return;
  // The run's later steps: agreed prices, risks, request-book rows, settlements, the
  // RF and RB results, the customs fee, totals and the finish.
  tv::invoice::installInvoiceCalc2Steps();
  auto& s = tv::shell().settings;
  auto& o = tv::invoiceOptions();
  auto* group = named<QGroupBox>(TabSheet4, "GroupBox3", QStringLiteral("Операции"));
  auto* grid = new QVBoxLayout(group);
  auto* line1 = new QHBoxLayout;
  auto* line2 = new QHBoxLayout;
  grid->addLayout(line1);
  grid->addLayout(line2);
  // The thirteen options, in their order on the two lines. Each takes its first state
  // without running a handler; a toggle then sets its flag and saves the work space, or
  // runs a handler of its own.
  struct Option {
    QCheckBox* TFormMain::*box;
    const char* name;
    const char* caption;
    const char* hint;
    bool on;
    bool enabled;
    int* flag;
    void (TFormMain::*toggled)();
  };
  const Option options[] = {
      {&TFormMain::CKBIts, "CKBIts", "Согласованым ценам", "Горячая клавиши (CTRL+SHIFT+R)",
       s.its_true_read != 0, true, nullptr, &TFormMain::CKBItsClick},
      {&TFormMain::CBDiffIts, "CBDiffIts", "Сравнение ITS/СТП по складам", "горячая клавиша CTRL+SHIFT+P",
       s.all_its_true_read != 0, s.its_true_read != 0, &s.all_its_true_read, nullptr},
      {&TFormMain::CBRsk, "CBRsk", "По рискам", "Горячая клавиши (CTRL+SHIFT+R)", s.rsk_true_read != 0, true,
       &s.rsk_true_read, nullptr},
      {&TFormMain::CBClientCost, "CBClientCost", "Расчет по ценам клиента", "", s.comp_clients_true != 0,
       true, &s.comp_clients_true, nullptr},
      {&TFormMain::CheckStp, "CheckStp", "СТП  нетто:", "", s.add_stp_comp_true != 0, true,
       &s.add_stp_comp_true, nullptr},
      {&TFormMain::CBTransClient, "CBTransClient", "Транспорт $:", "горячая клавиша CTRL+SHIFT+D",
       o.transport_true != 0, true, &o.transport_true, nullptr},
      {&TFormMain::CBFndCod, "CBFndCod", "Подобрать код", "Подбирает код на основе статистики",
       tv::inv().fnd_true_read, true, nullptr, &TFormMain::CBFndCodClick},
      {&TFormMain::CBAlgoOld, "CBAlgoOld", "", "Подбор кода если устарел", o.find_cod_algo_auto != 0, true,
       &o.find_cod_algo_auto, nullptr},
      {&TFormMain::CheckBox16, "CheckBox16", "Различать по описанию", "горячая клавиша CTRL+SHIFT+D",
       s.tnved_name_true != 0, true, &s.tnved_name_true, nullptr},
      {&TFormMain::CheckEx, "CheckEx", "Не открывать Excel", "горячая клавиша CTRL+SHIFT+E",
       o.non_excel_true != 0, true, &o.non_excel_true, nullptr},
      {&TFormMain::CBAnalizIts, "CBAnalizIts", "Анализ ITS из статистики", "горячая клавиша CTRL+SHIFT+A",
       tv::analysis().analiz_true2, true, nullptr, &TFormMain::CBAnalizItsClick},
      {&TFormMain::CBAnaliz, "CBAnaliz", "За весь период", "Используется при анализе",
       tv::analysis().analiz_date2, tv::analysis().analiz_true2, nullptr, &TFormMain::CBAnalizClick},
      {&TFormMain::CBAllCodZapros, "CBAllCodZapros", "Все коды в запрос",
       "Добавляет в запрос(склады) все коды", false, true, nullptr, nullptr},
  };
  for (const Option& it : options) {
    QCheckBox* b = named<QCheckBox>(group, it.name, QString::fromUtf8(it.caption)) |
                   tv::tip(QString::fromUtf8(it.hint)) | tv::enabled(it.enabled);
    b->setChecked(it.on);
    this->*it.box = b;
    if (it.flag)
      connect(b, &QCheckBox::toggled, this, [this, flag = it.flag](bool on) {
        tv::runGuarded(this, [this, flag, on] {
          *flag = on ? 1 : 0;
          saveWorkSpace(this);
        });
      });
    else if (it.toggled)
      connect(b, &QCheckBox::toggled, this,
              [this, fn = it.toggled] { tv::runGuarded(this, [this, fn] { (this->*fn)(); }); });
  }
  EditTransp = named<QLineEdit>(group, "EditTransp", QStringLiteral("1"));
  EditTransp->setAlignment(Qt::AlignCenter);
  EditTransp->setMaximumWidth(60);
  for (QWidget* w : {static_cast<QWidget*>(CKBIts), static_cast<QWidget*>(CBDiffIts), static_cast<QWidget*>(CBRsk),
                     static_cast<QWidget*>(CBClientCost), static_cast<QWidget*>(CheckStp)})
    line1->addWidget(w);
  if (EditStp) line1->addWidget(EditStp);
  line1->addWidget(CBTransClient);
  line1->addWidget(EditTransp);
  line1->addStretch();
  auto* panPost = named<QLabel>(group, "Panel44", QStringLiteral("Пост:"));
  PanPostSel = named<QLabel>(group, "PanPostSel", QStringLiteral("Выбрать"));
  auto* panComp = named<QLabel>(group, "Panel62", QStringLiteral("Расчет:"));
  PanCompSel = named<QLabel>(group, "PanCompSel", QStringLiteral("Выбрать"));
  CLPost = named<QListWidget>(group, "CLPost");
  CLCompAdd = named<QListWidget>(group, "CLCompAdd");
  CLPost->setMaximumHeight(90);
  CLCompAdd->setMaximumHeight(90);
  // the lists open from their panels and close again
  CLPost->setVisible(false);
  CLCompAdd->setVisible(false);
  SpeedButton6 = dropButton(group, "SpeedButton6");
  SpeedButton12 = dropButton(group, "SpeedButton12");
  tv::onClick(PanPostSel, this, [this] { PanPostSelClick(); });
  tv::onClick(PanCompSel, this, [this] { PanCompSelClick(); });
  connect(SpeedButton6, &QToolButton::clicked, this, [this] { PanPostSelClick(); });
  connect(SpeedButton12, &QToolButton::clicked, this, [this] { PanCompSelClick(); });
  tv::onFocusOut(CLCompAdd, this, [this] { CLCompAddExit(); });
  // the analysis: its settings button and its period
  SBSettAnaliz = named<QToolButton>(group, "SBSettAnaliz", QStringLiteral("...")) |
                 tv::tip(QStringLiteral("Используется при анализе"));
  Label2 = named<QLabel>(group, "Label2", QStringLiteral("до"));
  const bool analysisOn = tv::analysis().analiz_true2;
  SBSettAnaliz->setVisible(analysisOn);
  SBSettAnaliz->setEnabled(analysisOn);
  for (QWidget* w : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(DateTimePicker4),
                     static_cast<QWidget*>(DateTimePicker5)})
    if (w) {
      w->setEnabled(analysisOn);
      w->setToolTip(QStringLiteral("Используется при анализе"));
    }
  connect(SBSettAnaliz, &QToolButton::clicked, this, [this] { tv::runGuarded(this, [this] { SBSettAnalizClick(); }); });
  // "Надстройка": the analysis settings window's opener, kept hidden and disabled
  ButtonMin = new QToolButton(group);
  ButtonMin->setObjectName(QStringLiteral("ButtonMin"));
  ButtonMin->setText(QStringLiteral("Надстройка"));
  ButtonMin->setToolTip(QStringLiteral("Используется при анализе"));
  ButtonMin->setVisible(false);
  ButtonMin->setEnabled(false);
  connect(ButtonMin, &QToolButton::clicked, this, [this] { tv::runGuarded(this, [this] { ButtonMinClick(); }); });
  for (QWidget* w : {static_cast<QWidget*>(CBFndCod), static_cast<QWidget*>(CBAlgoOld),
                     static_cast<QWidget*>(CheckBox16), static_cast<QWidget*>(CheckEx),
                     static_cast<QWidget*>(CBAnalizIts), static_cast<QWidget*>(SBSettAnaliz),
                     static_cast<QWidget*>(CBAnaliz), static_cast<QWidget*>(DateTimePicker4),
                     static_cast<QWidget*>(Label2), static_cast<QWidget*>(DateTimePicker5)})
    if (w) line2->addWidget(w);
  line2->addStretch();
  // the request rows and the choice of posts and settlements on a line of their own
  auto* line3 = new QHBoxLayout;
  grid->addLayout(line3);
  for (QWidget* w : {static_cast<QWidget*>(CBAllCodZapros), static_cast<QWidget*>(panPost),
                     static_cast<QWidget*>(PanPostSel), static_cast<QWidget*>(SpeedButton6),
                     static_cast<QWidget*>(CLPost), static_cast<QWidget*>(panComp),
                     static_cast<QWidget*>(PanCompSel), static_cast<QWidget*>(SpeedButton12),
                     static_cast<QWidget*>(CLCompAdd)})
    line3->addWidget(w);
  line3->addStretch();
  // below the two lines of the file, its template and its sums
  if (auto* outer = qobject_cast<QVBoxLayout*>(TabSheet4->layout())) outer->insertWidget(2, group);

  connect(CLPost, &QListWidget::itemChanged, this, [this] { tv::runGuarded(this, [this] { CLPostClickCheck(); }); });
  connect(CLCompAdd, &QListWidget::itemChanged, this,
          [this] { tv::runGuarded(this, [this] { CLCompAddClickCheck(); }); });
  tv::installNumberField(EditTransp, QStringLiteral("1"), &o.tran_input, false);
  // EditStp keeps stp_input as the plain net sum; the calculation reads the edit itself
  tv::installNumberField(EditStp, QStringLiteral("0"), nullptr, false);
  if (auto* cross = TabSheet4->findChild<QLineEdit*>(QStringLiteral("EditCross")))
    tv::installNumberField(cross, QStringLiteral("1"), &tv::valutaRates().sum_input, true);
  if (DateTimePicker4)
    connect(DateTimePicker4, &QDateEdit::dateChanged, this,
            [this] { tv::runGuarded(this, [this] { DateTimePicker4Change(); }); });
  if (DateTimePicker5)
    connect(DateTimePicker5, &QDateEdit::dateChanged, this,
            [this] { tv::runGuarded(this, [this] { DateTimePicker5Change(); }); });
  if (ProcessBut)
    connect(ProcessBut, &QPushButton::clicked, this,
            [this] { tv::runGuarded(this, [this] { ProcessButClick(); }); });

  // The post lists are filled from the shared lists now and refilled whenever those
  // change (the start-up's loads, the post directory, showing the tab).
  AddItemsCombo();
  tv::listsRefills().AddItemsCombo = [self = QPointer<TFormMain>(this)] {
    if (self) self->AddItemsCombo();
  };

  using namespace tv::workspace;
  addEntry(flag(18, QStringLiteral("ANL_TRS_TRUE"), &o.transport_true));
  addEntry(flag(19, QStringLiteral("NON_EXL_SHOW"), &o.non_excel_true));
  addEntry(flag(20, QStringLiteral("FND_COD_TRUE"), &tv::inv().fnd_true_read));
  addEntry(flag(21, QStringLiteral("FND_COD_OLD_TRUE"), &o.find_cod_algo_auto));
  addEntry(flag(11, QStringLiteral("ANL_TRUE2"), &tv::analysis().analiz_true2));
  addEntry(flag(12, QStringLiteral("ANL_DATE2"), &tv::analysis().analiz_date2));
  addEntry(date(22, QStringLiteral("ANL_ITS_DTO"), &o.anl_its_dto));
  addEntry(date(23, QStringLiteral("ANL_ITS_DTD"), &o.anl_its_dtd));
  // line 24 is the post list's index, line 25 the settlement list's
  addEntry(number(24, QStringLiteral("SEL_COMP_POST"), &o.sel_combo_post_client));
  addEntry(number(25, QStringLiteral("SEL_COMP_COMBO_POST"), &o.sel_comp_post_client));
  addStep({26, QStringLiteral("options.CBAnalizIts"), [this] {
             if (CBAnaliz) setBoxChecked(CBAnaliz, tv::analysis().analiz_date2);
             if (CBAnalizIts) setBoxChecked(CBAnalizIts, tv::analysis().analiz_true2);
           }});
  addStep({27, QStringLiteral("options.analysisPeriod"), [this] {
             const auto& op = tv::invoiceOptions();
             for (auto [picker, d] : {std::pair{DateTimePicker4, op.anl_its_dto}, {DateTimePicker5, op.anl_its_dtd}})
               if (picker && d.isValid()) {
                 const QSignalBlocker block(picker);
                 picker->setDate(d);
               }
           }});
  addStep({28, QStringLiteral("options.postLists"), [this] {
             setIndexIfPresent(CLPost, tv::invoiceOptions().sel_combo_post_client);
             setIndexIfPresent(CLCompAdd, tv::invoiceOptions().sel_comp_post_client);
           }});
  auto step = [this](int order, const char* name, QCheckBox* TFormMain::*member, std::function<bool()> value) {
    addStep({order, QString::fromLatin1(name), [this, member, value] {
               if (QCheckBox* b = this->*member) setBoxChecked(b, value());
             }});
  };
  step(290, "options.CKBIts", &TFormMain::CKBIts, [] { return tv::shell().settings.its_true_read != 0; });
  step(291, "options.CBRsk", &TFormMain::CBRsk, [] { return tv::shell().settings.rsk_true_read != 0; });
  step(292, "options.CBDiffIts", &TFormMain::CBDiffIts, [] { return tv::shell().settings.all_its_true_read != 0; });
  step(293, "options.CBTransClient", &TFormMain::CBTransClient, [] { return tv::invoiceOptions().transport_true != 0; });
  step(294, "options.CheckStp", &TFormMain::CheckStp, [] { return tv::shell().settings.add_stp_comp_true != 0; });
  step(295, "options.CBClientCost", &TFormMain::CBClientCost, [] { return tv::shell().settings.comp_clients_true != 0; });
  step(296, "options.CBFndCod", &TFormMain::CBFndCod, [] { return tv::inv().fnd_true_read; });
  step(297, "options.CBAlgoOld", &TFormMain::CBAlgoOld, [] { return tv::invoiceOptions().find_cod_algo_auto != 0; });
  step(298, "options.CheckEx", &TFormMain::CheckEx, [] { return tv::invoiceOptions().non_excel_true != 0; });
}

// The post check list and the agreed-price post selector from the shared post lists,
// the general settlement variants (those of no post) in the settlement list, and the
// remembered selections. Posts the user had ticked and that are still listed stay
// ticked, so that the list always shows the posts the calculation will use.
void TFormMain::AddItemsCombo() {
  TV_WINDOW_THREAD();
  if (!CLPost || !CLCompAdd) return;
  auto& o = tv::invoiceOptions();
  const auto& l = tv::lists();
  const QStringList ticked = o.select_id_post;
  bool anyTicked = false;
  {
    const QSignalBlocker block(CLPost);
    CLPost->clear();
    for (int i = 0; i < l.id_post_combo.size(); ++i) {
      const QString& id = l.id_post_combo[i];
      if (id.isEmpty()) continue;
      auto* item = new QListWidgetItem(l.name_post_combo.value(i), CLPost);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      const bool on = ticked.contains(id);
      anyTicked = anyTicked || on;
      item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    CLPost->setCurrentRow(o.sel_combo_post_client < CLPost->count() ? o.sel_combo_post_client : 0);
  }
  if (CBPostIts) {
    const QSignalBlocker block(CBPostIts);
    CBPostIts->clear();
    CBPostIts->addItem(QStringLiteral("Все"));
    for (int i = 0; i < l.id_post_combo.size(); ++i)
      if (!l.id_post_combo[i].isEmpty()) CBPostIts->addItem(l.name_post_combo.value(i));
    CBPostIts->setCurrentIndex(0);
  }
  if (anyTicked) {
    // the settlement list of the ticked posts, as a tick builds it
    CLPostClickCheck();
  } else {
    o.select_id_post.clear();
    if (PanPostSel) PanPostSel->setText(QStringLiteral("Выбрать"));
    const QSignalBlocker block(CLCompAdd);
    CLCompAdd->clear();
    // entry k of the id list belongs to item k
    o.idcomp_combo_sync.clear();
    for (const tv::TCompAdd& c : tv::requests().all_post_comp) {
      if (!c.IPT.isEmpty()) continue;
      auto* v = new QListWidgetItem(c.NAM, CLCompAdd);
      v->setFlags(v->flags() | Qt::ItemIsUserCheckable);
      v->setCheckState(o.select_compadd_post.contains(c.IDC) ? Qt::Checked : Qt::Unchecked);
      o.idcomp_combo_sync << c.IDC;
    }
    o.select_compadd_post.clear();
    o.select_compadd_name.clear();
    for (int k = 0; k < CLCompAdd->count(); ++k)
      if (CLCompAdd->item(k)->checkState() == Qt::Checked) {
        o.select_compadd_post << o.idcomp_combo_sync.value(k);
        o.select_compadd_name << CLCompAdd->item(k)->text();
      }
    if (PanCompSel) PanCompSel->setText(tv::compSelCaption(o.select_compadd_post.size()));
  }
  {
    const QSignalBlocker block(CLCompAdd);
    CLCompAdd->setCurrentRow(o.sel_comp_post_client < CLCompAdd->count() ? o.sel_comp_post_client : 0);
  }
}

void TFormMain::CKBItsClick() {
  TV_WINDOW_THREAD();
  auto& s = tv::shell().settings;
  s.its_true_read = CKBIts->isChecked() ? 1 : 0;
  CBDiffIts->setEnabled(s.its_true_read != 0);
  if (!s.its_true_read) {
    s.all_its_true_read = 0;
    const QSignalBlocker block(CBDiffIts);
    CBDiffIts->setChecked(false);
  }
  SaveWorkSpace();
}

void TFormMain::CBFndCodClick() {
  TV_WINDOW_THREAD();
  auto& g = tv::inv();
  auto& o = tv::invoiceOptions();
  if (CBFndCod->isChecked()) {
    g.fnd_true_read = true;
    o.col_tnved_memory = g.col_tnved;
  } else {
    g.fnd_true_read = false;
    if (o.col_tnved_memory != 0) g.col_tnved = o.col_tnved_memory;
  }
  if (SGMainClient) SGMainClient->viewport()->update();
  if (ProcessBut && !o.running)
    ProcessBut->setEnabled((g.col_tnved != 0 || g.fnd_true_read) && (g.col_cou != 0 || (ComboBox2 && ComboBox2->currentIndex() != 0)));
  SaveWorkSpace();
}

void TFormMain::CBAnalizItsClick() {
  TV_WINDOW_THREAD();
  tv::analysis().analiz_true2 = CBAnalizIts->isChecked();
  const bool on = CBAnalizIts->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(CBAnaliz), static_cast<QWidget*>(DateTimePicker4),
                     static_cast<QWidget*>(Label2), static_cast<QWidget*>(DateTimePicker5),
                     static_cast<QWidget*>(SBSettAnaliz)})
    if (w) w->setEnabled(on);
  if (SBSettAnaliz) SBSettAnaliz->setVisible(on);
  SaveWorkSpace();
}

void TFormMain::CBAnalizClick() {
  TV_WINDOW_THREAD();
  tv::analysis().analiz_date2 = CBAnaliz->isChecked();
  SaveWorkSpace();
}

void TFormMain::DateTimePicker4Change() {
  TV_WINDOW_THREAD();
  if (DateTimePicker2) DateTimePicker2->setDate(DateTimePicker4->date());
  tv::invoiceOptions().anl_its_dto = DateTimePicker4->date();
  SaveWorkSpace();
}

void TFormMain::DateTimePicker5Change() {
  TV_WINDOW_THREAD();
  if (DateTimePicker3) DateTimePicker3->setDate(DateTimePicker5->date());
  tv::invoiceOptions().anl_its_dtd = DateTimePicker5->date();
  SaveWorkSpace();
}

// "Shown" is the list's own state (isHidden), whether or not the window is on screen.
void TFormMain::PanPostSelClick() {
  TV_WINDOW_THREAD();
  CLPost->setVisible(CLPost->isHidden());
}

void TFormMain::PanCompSelClick() {
  TV_WINDOW_THREAD();
  CLCompAdd->setVisible(CLCompAdd->isHidden());
}

void TFormMain::CLCompAddExit() {
  TV_WINDOW_THREAD();
  if (!CLPost->isHidden() && !CLCompAdd->isHidden()) CLPost->setVisible(false);
  CLCompAdd->setVisible(false);
}

void TFormMain::PrepareAnalysisSelection() {
  TV_WINDOW_THREAD();
  TFormAnalizIts* w = tv::windows().FormAnalizIts;
  if (!w) return;
  auto& an = tv::analysis();
  w->ReadSettAnaliz2();
  w->WriteChekCustoms(w->CLUpr, w->CLObl, w->CLPost, w->ComboBase->currentText(), w->Panel42, w->Panel2,
                      w->Panel43);
  an.savechek = w->ReadCodCustomsAnalizSave();
  an.cus_save_calc = w->ReadCodCustomsAnaliz();
  an.cus_calc_its.clear();
  an.cus_name_its.clear();
  const QString prefixes = myfunc::FindTag2(QStringLiteral("<ANALIZ>"), QStringLiteral("</ANALIZ>"), an.cus_save_calc);
  const QString names = myfunc::FindTag2(QStringLiteral("<NAMEANL>"), QStringLiteral("</NAMEANL>"), an.cus_save_calc);
  if (!prefixes.isEmpty()) an.cus_calc_its = prefixes;
  if (!names.isEmpty()) an.cus_name_its = names;
}

void TFormMain::SBSettAnalizClick() {
  TV_WINDOW_THREAD();
  TFormAnalizIts* w = tv::windows().FormAnalizIts;
  if (!w) return;
  w->ReadSettAnaliz2();
  w->WriteChekCustoms(w->CLUpr, w->CLObl, w->CLPost, w->ComboBase->currentText(), w->Panel42, w->Panel2,
                      w->Panel43);
  w->setWindowTitle(QStringLiteral("Надстройки анализа базы"));
  w->move(frameGeometry().center() - w->rect().center());
  w->exec();
  SaveWorkSpace();
}

void TFormMain::CLPostClickCheck() {
  TV_WINDOW_THREAD();
  auto& o = tv::invoiceOptions();
  const auto& l = tv::lists();
  const auto& comp = tv::requests().all_post_comp;
  const QStringList previous = o.select_compadd_post;
  const QSignalBlocker block(CLCompAdd);
  CLCompAdd->clear();
  o.idcomp_combo_sync.clear();
  o.select_id_post.clear();
  bool firstDone = false;
  for (int i = 0; i < CLPost->count(); ++i) {
    QListWidgetItem* item = CLPost->item(i);
    if (item->checkState() != Qt::Checked) continue;
    const qsizetype at = l.name_post_combo.indexOf(item->text());
    const QString id = at >= 0 ? l.id_post_combo.value(at) : QString();
    o.select_id_post << id;
    CLCompAdd->setVisible(true);
    if (!firstDone) {
      firstDone = true;
      CKBIts->setEnabled(true);
      PanPostSel->setText(item->text());
      if (o.sel_combo_post_client != i) {
        o.sel_combo_post_client = i;
        SaveWorkSpace();
      }
    }
    for (const tv::TCompAdd& c : comp) {
      if (c.IPT != id) continue;
      auto* v = new QListWidgetItem(c.NAM + QStringLiteral("[") + item->text() + QStringLiteral("]"), CLCompAdd);
      v->setFlags(v->flags() | Qt::ItemIsUserCheckable);
      v->setCheckState(previous.contains(c.IDC) ? Qt::Checked : Qt::Unchecked);
      o.idcomp_combo_sync << c.IDC;
    }
  }
  if (o.select_id_post.isEmpty()) {
    PanPostSel->setText(QStringLiteral("Выбрать"));
    CKBIts->setChecked(false);
  }
  // the settlement choice from the items still checked
  o.select_compadd_post.clear();
  o.select_compadd_name.clear();
  for (int k = 0; k < CLCompAdd->count(); ++k)
    if (CLCompAdd->item(k)->checkState() == Qt::Checked) {
      o.select_compadd_post << o.idcomp_combo_sync.value(k);
      o.select_compadd_name << CLCompAdd->item(k)->text();
    }
  PanCompSel->setText(tv::compSelCaption(o.select_compadd_post.size()));
}

void TFormMain::CLCompAddClickCheck() {
  TV_WINDOW_THREAD();
  auto& o = tv::invoiceOptions();
  o.select_compadd_post.clear();
  o.select_compadd_name.clear();
  for (int k = 0; k < CLCompAdd->count(); ++k)
    if (CLCompAdd->item(k)->checkState() == Qt::Checked) {
      o.select_compadd_post << o.idcomp_combo_sync.value(k);
      o.select_compadd_name << CLCompAdd->item(k)->text();
      o.sel_comp_post_client = k;
    }
  SaveWorkSpace();
  PanCompSel->setText(tv::compSelCaption(o.select_compadd_post.size()));
  if (!o.select_compadd_post.isEmpty() && !CheckStp->isChecked()) CheckStp->setChecked(true);
}

void TFormMain::SetProcessingLocked(bool locked) {
  TV_WINDOW_THREAD();
  static bool wasEditable = true;
  // The tab's buttons come back as the opened book had them (an opened book keeps
  // "Открыть файл" and "Новый" off).
  static bool wasOpen = false, wasNew = false, wasClose = true;
  client_loading = locked;  // refuses opening, new, close and drops on the tab
  if (locked) {
    wasOpen = OpenButton && OpenButton->isEnabled();
    wasNew = NewButton && NewButton->isEnabled();
    wasClose = CloseButton && CloseButton->isEnabled();
    for (QWidget* w : {static_cast<QWidget*>(ProcessBut), static_cast<QWidget*>(OpenButton),
                       static_cast<QWidget*>(NewButton), static_cast<QWidget*>(CloseButton)})
      if (w) w->setEnabled(false);
    wasEditable = ClientGridEditable();
    SetClientGridEditable(false);
  } else {
    if (OpenButton) OpenButton->setEnabled(wasOpen);
    if (NewButton) NewButton->setEnabled(wasNew);
    if (CloseButton) CloseButton->setEnabled(wasClose);
    if (ProcessBut) ProcessBut->setEnabled(true);
    SetClientGridEditable(wasEditable);
    ApplyProcessGate();
  }
}

namespace {

// What a calculation needs and the program does not have now: the duty rates of the
// nomenclature (the codstnved table of the base) and the day's dollar and euro rates.
// Without them a run writes duty 0, the pair rate 1 and no fee, which reads as a result.
QStringList missingCalcSources() {
  QStringList missing;
  QSqlDatabase base = tv::Db::connection(tv::DbFile::Base);
  bool haveRates = false;
  if (base.isOpen()) {
    QSqlQuery q(base);
    haveRates = q.exec(QStringLiteral("SELECT 1 FROM codstnved LIMIT 1")) && q.next();
  }
  if (!haveRates) missing << QStringLiteral("ставки пошлин (справочник ТН ВЭД не загружен)");
  const auto& v = tv::valutaRates();
  if (!(v.usd_cur > 0) || !(v.eur_cur > 0)) missing << QStringLiteral("курсы валют на сегодня");
  return missing;
}

// What the launch under way runs without (window thread only).
QStringList& missingAtRun() {
  static QStringList missing;
  return missing;
}

// A finished run's workbook goes away on a worker: freeing the cells and formulas of a
// large invoice takes longer than the window should wait for it. The book refers to
// nothing outside itself and nobody else holds it, so it is the worker's alone; the free
// memory goes back to the system once it is gone. The application waits for the pool's
// tasks before it ends.
void releaseBookInBackground(std::unique_ptr<tv::excel::Workbook> book) {
  if (!book) {
    tv::releaseFreeMemory();
    return;
  }
  tv::excel::Workbook* const released = book.release();
  QThreadPool::globalInstance()->start([released] {
    delete released;
    tv::releaseFreeMemory();
  });
}

}  // namespace

void TFormMain::ProcessButClick() {
  TV_WINDOW_THREAD();
  auto& o = tv::invoiceOptions();
  if (o.running) return;  // one run at a time
  auto& s = tv::shell().settings;
  auto& g = tv::inv();
  SaveWorkSpace();
  s.analiz_true = 0;
  // Posts exist but none is selected in the post list: no agreed prices, comparison or
  // settlement columns for this run and the later ones.
  if (!tv::postSelected(tv::lists().id_post_combo, CLPost ? CLPost->currentRow() : -1)) {
    s.its_true_read = s.all_its_true_read = s.add_stp_comp_true = 0;
    for (QCheckBox* b : {CKBIts, CheckStp, CBDiffIts}) {
      const QSignalBlocker block(b);
      b->setChecked(false);
    }
    tv::sendMessage(tv::Target::Main, tv::kMsgShowMainInfo,
                    QStringLiteral("Нет выбранного поста расчеты для склада не доступны!"));
  }
  if (g.new_work_file) {
    // a new sheet: saved with all its rows as a workbook in the data folder first
    if (!tv::requestbooks::saveNewSheet(this)) return;
  }
  if (g.inl_client <= 1) {
    PanelInfo->setText(QStringLiteral(
        "Данные начинаются с первой строки листа: над ними нет строки для заголовков результата. "
        "Вставьте пустую строку над данными и повторите обработку."));
    return;
  }
  const QStringList missing = missingCalcSources();
  if (!missing.isEmpty()) {
    const int answer = tv::Ui::ask(
        QStringLiteral("Для расчета нет данных: ") + missing.join(QStringLiteral(", ")) +
            QStringLiteral(".\nПошлина, НДС, курс пары валют и таможенный сбор будут рассчитаны неверно.\n"
                           "Продолжить обработку?"),
        QStringLiteral("Обработка"), tv::UiIcon::Warning, tv::UiYes | tv::UiNo, tv::UiYes, this);
    if (answer != tv::UiYes) return;
  }
  missingAtRun() = missing;
  ShablonComboPost();
  ButtCloseShClick();
  if (tv::analysis().analiz_true2) PrepareAnalysisSelection();
  o.running = true;
  SetProcessingLocked(true);
  const int savedInl = g.inl_client;
  g.inl_client -= 1;
  g.sync_work_client = 1;
  try {
    InvoceRes();
  } catch (...) {
    g.sync_work_client = 0;
    g.inl_client = savedInl;
    o.running = false;
    SetProcessingLocked(false);
    if (ProgressBar1) ProgressBar1->setVisible(false);
    repaintClientGrid(this);
    throw;  // the guard shows the error box
  }
  g.sync_work_client = 0;
  g.inl_client = savedInl;
  if (s.its_true_read) tv::requestbooks::restoreBooks(this);
  WriteGridClientHead();
  repaintClientGrid(this);
  o.running = false;
  SetProcessingLocked(false);
}

void TFormMain::InvoceRes() {
  TV_WINDOW_THREAD();
  auto& g = tv::inv();
  auto& s = tv::shell().settings;
  auto& o = tv::invoiceOptions();
  auto& an = tv::analysis();
  tv::invoice::InvoiceRun r;
  r.main = this;
  r.grid = clientGrid;
  auto& opt = r.options;
  opt.its = s.its_true_read;
  opt.allIts = s.all_its_true_read;
  opt.rsk = s.rsk_true_read;
  opt.clientCost = s.comp_clients_true;
  opt.stp = s.add_stp_comp_true;
  opt.transport = o.transport_true;
  opt.findCode = g.fnd_true_read;
  opt.algoAuto = o.find_cod_algo_auto;
  opt.nameMatters = s.tnved_name_true;
  opt.nonExcel = o.non_excel_true;
  opt.analiz2 = an.analiz_true2;
  opt.analizAllPeriod = !CBAnaliz || CBAnaliz->isChecked();
  opt.allCodes = CBAllCodZapros && CBAllCodZapros->isChecked();
  opt.rf = an.analiz_rf_comp2;
  opt.rb = an.analiz_rb_comp2;
  opt.brand = an.analiz_brend_true2;
  opt.tranInput = o.tran_input;
  if (DateTimePicker4) opt.dateFrom = DateTimePicker4->date().toString(QStringLiteral("yyyy-MM-dd"));
  if (DateTimePicker5) opt.dateTo = DateTimePicker5->date().toString(QStringLiteral("yyyy-MM-dd"));
  r.roles = g;
  r.fileCountryIndex = ComboBox2 ? ComboBox2->currentIndex() : 0;
  r.currencyIndex = ComboBox1 ? ComboBox1->currentIndex() : 0;
  r.invoiceCurrency = tv::shell().identity.val_buk.value(r.currencyIndex);
  r.frstFile = g.frst_file_excel;
  r.workFile = g.file_excel;
  r.openBook = std::move(g.open_book);
  r.my_posh = g.my_posh;
  r.edit_stp = EditStp ? EditStp->text() : QString();
  if (auto* cross = TabSheet4->findChild<QLineEdit*>(QStringLiteral("EditCross"))) r.edit_cross = cross->text();
  else r.edit_cross = tv::valutaRates().sum_input;
  tv::valutaRates().sum_input = r.edit_cross;
  r.usdRub = tv::valutaRates().usd_cur;
  r.eurRub = tv::valutaRates().eur_cur;
  r.settDb = tv::Db::connection(tv::DbFile::Sett);
  r.baseDb = tv::Db::connection(tv::DbFile::Base);
  r.rates = &tv::rateTable();
  r.lookup.ident = tv::shell().identity.global_ident;
  r.headerRow = g.inl_client;
  r.lastDataRow = g.ind_client;
  r.rowNext = g.row_next;
  r.colNext = g.col_next;
  r.brutoSum = g.bruto_sum;
  const auto& l = tv::lists();
  for (const QString& id : o.select_id_post) {
    tv::invoice::ChosenPost p;
    p.id = id;
    p.postIndex = int(l.id_post_combo.indexOf(id));
    p.name = l.name_post_combo.value(p.postIndex);
    p.email = l.email_post_combo.value(p.postIndex);
    r.posts << p;
  }
  o.id_post_ed = r.posts.size() == 1 ? r.posts[0].id : QString();
  r.compadd = o.select_compadd_post;
  tv::invoice::customsAreas(an.cus_calc_its, an.cus_name_its, &r.cus_cd, &r.cus_nm);
  r.status = [this](const QString& t) {
    PanelInfo->setText(t);
    tv::sendMessage(tv::Target::Main, tv::kMsgShowMainInfo, t);
  };
  // The bar moves in steps of four per cent, at most ten times a second, and is painted
  // with the window's next events: a move of the bar repaints it at once, and a paint of
  // its own costs more than many rows.
  r.progress = [this, shown = std::make_shared<QElapsedTimer>()](int pos, int max) {
    if (!ProgressBar1) return;
    if (ProgressBar1->maximum() != max) ProgressBar1->setMaximum(max);
    const int step = std::max(1, max / 25);
    const int last = ProgressBar1->value();
    const bool due = pos - last >= step && (!shown->isValid() || shown->elapsed() >= 100);
    if (pos == max || pos < last || due) {
      ProgressBar1->setUpdatesEnabled(false);
      ProgressBar1->setValue(pos);
      ProgressBar1->setUpdatesEnabled(true);  // an update, painted when the events are next seen
      shown->start();
    }
  };
  // The window gets its events every 30 milliseconds, not after every row: soon enough
  // for a click or a key, and each round repaints what changed.
  r.pump = [timer = std::make_shared<QElapsedTimer>()] {
    if (timer->isValid() && timer->elapsed() < 30) return;
    QCoreApplication::processEvents();
    timer->start();
  };
  r.loadSettlements = [] {
    if (TFormInst* inst = tv::windows().FormInst) inst->ReadAllComp();
  };
  r.makeBooks = [this](tv::invoice::InvoiceRun& run) { tv::requestbooks::makeBooks(this, run.posts); };
  if (ProgressBar1) {
    ProgressBar1->setMaximum(std::max(1, g.row_next));
    ProgressBar1->setVisible(true);
  }
  const bool ran = tv::invoice::runInvoice(r);
  if (ProgressBar1) ProgressBar1->setVisible(false);
  // the run's book is done with: repeated runs stay the same size
  r.sheet = nullptr;
  releaseBookInBackground(std::move(r.book));
  if (!ran) return;
  g.file_excel = r.workFile;
  g.my_posh = r.layout.my_posh;
  if (r.options.findCode) g.col_tnved = r.col_tnved;
  if (!tv::invoice::invoiceRunHooks().finish)
    PanelInfo->setText(QStringLiteral("Обработка завершена. Файл сохранен: ") + QFileInfo(r.workFile).fileName());
  if (!missingAtRun().isEmpty())
    PanelInfo->setText(PanelInfo->text() + QStringLiteral(". Расчет без данных: ") +
                       missingAtRun().join(QStringLiteral(", ")));
}
