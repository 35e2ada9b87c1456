#include "analysis/FormStat.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "analysis/AnalysisGlobals.h"
#include "analysis/CustomsCheckLists.h"
#include "app/ShellGlobals.h"
#include "app/Widgets.h"
#include "common/RuFormat.h"
#include "common/Seams.h"

using tv::named;

namespace tv {

QVariant StatRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole) return rows_[index.row()].value(index.column());
  return {};
}

QVariant StatRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return stat::gridHeaders().value(section);
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags StatRowsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool StatRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.row() >= rows_.size()) return false;
  QStringList& row = rows_[index.row()];
  while (row.size() <= index.column()) row << QString();
  row[index.column()] = value.toString();
  emit dataChanged(index, index);
  return true;
}

void StatRowsModel::setRows(QVector<QStringList> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  if (rows_.isEmpty()) rows_.append(QStringList(16, QString()));
  endResetModel();
}

}  // namespace tv

namespace {

QList<QPointer<TFormStat>>& registry() {
  static QList<QPointer<TFormStat>> windows;
  return windows;
}

const char* const kKtsItems[] = {
    "Все",
    "Пустой",
    "0 - Таможенная стоимость не корректировалась и принята в сроки выпуска товаров ",
    "1 - товар выпущен с обеспечением уплаты таможенных платежей",
    "2 - товар выпущен без обеспечения уплаты таможенных платежей",
    "3 - таможенная стоимость скорректирована (уточнена) и принята в сроки выпуска товаров",
    "4 - при принятии решения по таможенной стоимости товаров, выпущенных с обеспечением уплаты таможенных "
    "платежей",
    "5 - при принятии решения по таможенной стоимости товаров, выпущенных без обеспечения уплаты таможенных "
    "платежей ",
    "6 - ктс в связи с выявлением в ходе проведения таможенного и валютного контроля (за исключением "
    "таможенной "
    "ревизии) дополнительных документов и сведений о товаре, его стоимости и обстоятельствах сделки, не "
    "известных "
    "на момент таможенного оформления товара",
    "7 - ктс по результатам таможенной ревизии, а также проверок, осуществляемых налоговыми и "
    "правоохранительными "
    "органами",
    "8 - ктс по решениям судебных органов \t",
    "9 - ктс по иным основаниям",
};

void addCheckItem(QListWidget* list, const QString& text, bool checked) {
  auto* item = new QListWidgetItem(text, list);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

TFormStat::TFormStat(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormStat"));
  setWindowTitle(QStringLiteral("Примеры декларирования"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
  QFont f = font();
  f.setPixelSize(13);
  setFont(f);
  resize(1242, 589);

  auto* page = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  page->addLayout(top);
  Panel2 = named<QLabel>(this, "Panel2", QStringLiteral("Пост:"));
  Panel1 = named<tv::ClickPanel>(this, "Panel1", QStringLiteral("Все"));
  Panel1->setFrameShape(QFrame::StyledPanel);
  Panel1->setMinimumWidth(457 - 28);
  SpeedButton1 = named<QToolButton>(this, "SpeedButton1", QStringLiteral("▼"));
  Panel3 = named<QLabel>(this, "Panel3", QStringLiteral("Признак КТС:"));
  Panel4 = named<tv::ClickPanel>(this, "Panel4", QStringLiteral("Все"));
  Panel4->setFrameShape(QFrame::StyledPanel);
  Panel4->setMinimumWidth(413 - 28);
  SpeedButton2 = named<QToolButton>(this, "SpeedButton2", QStringLiteral("▼"));
  Panel5 = named<QLabel>(this, "Panel5", QStringLiteral("Показано: 0"));
  SBFollow = named<QToolButton>(this, "SBFollow", QStringLiteral("★"));
  SBFollow->setToolTip(QStringLiteral("Добавить в избранное"));
  for (QWidget* w :
       std::initializer_list<QWidget*>{Panel2, Panel1, SpeedButton1, Panel3, Panel4, SpeedButton2})
    top->addWidget(w);
  top->addStretch();
  top->addWidget(Panel5);
  top->addWidget(SBFollow);

  PageControl3 = named<QTabWidget>(this, "PageControl3");
  TabSheet8 = named<QWidget>(PageControl3, "TabSheet8");
  auto* sheet = new QVBoxLayout(TabSheet8);
  sheet->setContentsMargins(0, 0, 0, 0);
  SG1 = named<QTableView>(TabSheet8, "SG1");
  model = new tv::StatRowsModel(SG1);
  SG1->setModel(model);
  SG1->verticalHeader()->setVisible(false);
  SG1->verticalHeader()->setDefaultSectionSize(20);
  SG1->setSelectionMode(QAbstractItemView::ContiguousSelection);
  SG1->setSelectionBehavior(QAbstractItemView::SelectItems);
  QFont gridFont = SG1->font();
  gridFont.setPixelSize(11);
  SG1->setFont(gridFont);
  const int widths[14] = {29, 66, 143, 86, 259, 124, 124, 65, 53, 53, 52, 52, 50, 42};
  for (int c = 0; c < 14; ++c) SG1->setColumnWidth(c, widths[c]);
  sheet->addWidget(SG1);
  PageControl3->addTab(TabSheet8, QString());
  page->addWidget(PageControl3, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  ButClose = named<QToolButton>(this, "ButClose", QStringLiteral("Закрыть"));
  ButClose->setMinimumSize(101, 26);
  bottom->addWidget(ButClose);
  page->addLayout(bottom);

  CheckListBox1 = named<QListWidget>(this, "CheckListBox1");
  CheckListBox2 = named<QListWidget>(this, "CheckListBox2");
  tv::customs::prepareList(CheckListBox1);
  CheckListBox1->setGeometry(87, 31, 457, 226);
  CheckListBox2->setGeometry(635, 31, 594, 226);
  QFont ktsFont = CheckListBox2->font();
  ktsFont.setPixelSize(12);
  CheckListBox2->setFont(ktsFont);
  for (const char* text : kKtsItems) addCheckItem(CheckListBox2, QString::fromUtf8(text), false);
  for (QListWidget* l : {CheckListBox1, CheckListBox2}) l->setVisible(false);

  connect(ButClose, &QToolButton::clicked, this, &TFormStat::ButCloseClick);
}

TFormStat::~TFormStat() {
  auto& r = registry();
  if (r.contains(this)) {
    r.removeAll(this);
    return;
  }
  // the design-time instance takes its copies with it
  deleteResultWindows();
}

QList<TFormStat*> TFormStat::resultWindows() {
  QList<TFormStat*> out;
  for (const QPointer<TFormStat>& w : registry())
    if (w) out << w.data();
  return out;
}

void TFormStat::deleteResultWindows() {
  const QList<QPointer<TFormStat>> windows = registry();
  registry().clear();
  for (const QPointer<TFormStat>& w : windows) delete w.data();
}

TFormStat* TFormStat::openResult(const tv::stat::SearchParams& params, const QStringList& records,
                                 const QString& cntdek) {
  auto* w = new TFormStat(nullptr);
  registry().append(w);
  w->fill(params, records, cntdek);
  w->show();
  return w;
}

void TFormStat::fill(const tv::stat::SearchParams& p, const QStringList& records, const QString& cntdek) {
  params = p;
  const auto& id = tv::shell().identity;
  const auto& directory = tv::analysis();
  storedRows.clear();
  storedRows.reserve(records.size());
  postEntries = {tv::stat::PostEntry{}};
  QStringList postItems;
  for (int i = 0; i < records.size(); ++i) {
    storedRows.append(tv::stat::recordRow(records[i], i + 1, id.cntr_buk2, id.cntr_nmru));
    tv::stat::addPostEntries(storedRows.last().value(15), directory, &postEntries, &postItems);
  }
  total = records.size();
  CheckListBox1->clear();
  addCheckItem(CheckListBox1, QStringLiteral("Все"), true);
  for (const QString& item : postItems) addCheckItem(CheckListBox1, item, false);
  CheckListBox2->item(0)->setCheckState(Qt::Checked);
  PageControl3->setTabText(0, tv::stat::queryLine(p, total, cntdek));
  Panel5->setText(QStringLiteral("Показано: ") + QString::number(total));
  model->setRows(storedRows);
  const QDateTime now = tv::Clock::now();
  setWindowTitle(QStringLiteral("Примеры декларирования: ") + tv::ru::formatDate(now.date()) +
                 QLatin1Char(' ') + tv::ru::formatTime(now.time()));
}

void TFormStat::ButCloseClick() { hide(); }

void TFormStat::closeEvent(QCloseEvent* event) {
  hide();
  event->ignore();
}
