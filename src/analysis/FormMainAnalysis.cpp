// Main window members of the trade statistics analysis.
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "analysis/AnalysisGlobals.h"
#include "analysis/CustomsCheckLists.h"
#include "analysis/FormAnalizIts.h"
#include "app/DirectoriesUi.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/ShellGlobals.h"
#include "app/Widgets.h"
#include "app/Windows.h"
#include "service/ServiceRequest.h"

using tv::named;

namespace {

QDateEdit* statDate(QWidget* parent, const char* name) {
  auto* d = named<QDateEdit>(parent, name);
  d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  d->setCalendarPopup(true);
  return d;
}

// A summary panel of a customs list with its drop button at the right end.
QWidget* summaryRow(QWidget* parent, tv::ClickPanel** panel, const char* panelName, QToolButton** button,
                    const char* buttonName) {
  auto* row = new QWidget(parent);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  *panel = named<tv::ClickPanel>(row, panelName, QStringLiteral("Все"));
  (*panel)->setFrameShape(QFrame::StyledPanel);
  (*panel)->setMinimumWidth(230);
  (*panel)->setAutoFillBackground(true);
  *button = named<QToolButton>(row, buttonName, QStringLiteral("▼"));
  l->addWidget(*panel, 1);
  l->addWidget(*button);
  return row;
}

}  // namespace

void TFormMain::BuildAnalysisTab() {
  auto* page = new QVBoxLayout(TabSheet7);
  auto* filter = new QGridLayout;
  page->addLayout(filter);
  page->addStretch();

  DateTimePicker2 = statDate(TabSheet7, "DateTimePicker2");
  DateTimePicker3 = statDate(TabSheet7, "DateTimePicker3");
  ComboZavod = named<QComboBox>(TabSheet7, "ComboZavod");
  ComboBrend = named<QComboBox>(TabSheet7, "ComboBrend");
  for (QComboBox* c : {ComboZavod, ComboBrend}) c->setEditable(true);
  filter->addWidget(DateTimePicker2, 0, 0);
  filter->addWidget(DateTimePicker3, 0, 1);
  filter->addWidget(ComboBrend, 0, 2);
  filter->addWidget(ComboZavod, 0, 3);

  PanelBase = named<QLabel>(TabSheet7, "PanelBase", QStringLiteral("База:"));
  ComboBase = named<QComboBox>(TabSheet7, "ComboBase");
  ComboBase->addItems({QStringLiteral("RUS"), QStringLiteral("BY"), QStringLiteral("KGZ")});
  ComboBase->setCurrentIndex(0);
  PanelBase->setVisible(false);
  ComboBase->setVisible(false);
  filter->addWidget(PanelBase, 1, 0);
  filter->addWidget(ComboBase, 1, 1);

  // customs directorates, areas and posts: summaries in the filter, lists dropping over the page
  filter->addWidget(new QLabel(QStringLiteral("Управления:"), TabSheet7), 2, 0);
  filter->addWidget(summaryRow(TabSheet7, &Panel3, "Panel3", &SpeedButton7, "SpeedButton7"), 2, 1);
  filter->addWidget(new QLabel(QStringLiteral("Области:"), TabSheet7), 2, 2);
  filter->addWidget(summaryRow(TabSheet7, &Panel42, "Panel42", &SpeedButton13, "SpeedButton13"), 2, 3);
  filter->addWidget(new QLabel(QStringLiteral("Посты:"), TabSheet7), 2, 4);
  filter->addWidget(summaryRow(TabSheet7, &Panel43, "Panel43", &SpeedButton14, "SpeedButton14"), 2, 5);
  CLBUpr = named<QListWidget>(TabSheet7, "CLBUpr");
  CheckListBox1 = named<QListWidget>(TabSheet7, "CheckListBox1");
  CheckListBox2 = named<QListWidget>(TabSheet7, "CheckListBox2");
  auto& a = tv::analysis();
  customsChecks = new tv::CustomsCheckLists(true, this);
  customsChecks->attach(0, CLBUpr, Panel3, SpeedButton7, &a.cus_id_upr);
  customsChecks->attach(1, CheckListBox1, Panel42, SpeedButton13, &a.cus_id_obl);
  customsChecks->attach(2, CheckListBox2, Panel43, SpeedButton14, &a.cus_id_post);
  customsChecks->directory = []() -> const tv::CustomsDirectory& { return tv::analysis(); };
  customsChecks->changed = [this](int) {
    TFormAnalizIts* w = tv::windows().FormAnalizIts;
    if (!w) return;
    tv::analysis().savechek2_stat = w->ReadCodCustomsStatSave();
    w->SaveSettStat2();
  };
  customsChecks->resetAll();
  connect(ComboBase, &QComboBox::currentIndexChanged, this,
          [this] { tv::runGuarded(this, [this] { ComboBaseChange(); }); });

  connect(MainPage, &QTabWidget::currentChanged, this, [this](int index) {
    if (MainPage->widget(index) == TabSheet7) tv::runGuarded(this, [this] { TabSheet7Show(); });
  });
}

void TFormMain::TabSheet7Show() {
  auto& a = tv::analysis();
  TFormAnalizIts* w = tv::windows().FormAnalizIts;
  if (w) {
    {
      const QSignalBlocker block(ComboBase);
      w->ReadSettStat2();
    }
    w->WriteChekCustomsStat(CLBUpr, CheckListBox1, CheckListBox2, ComboBase->currentText(), Panel3, Panel42,
                            Panel43);
    a.savechek2_stat = w->ReadCodCustomsStatSave();
  }
  if (CheckListBox1->count() < 2) {
    customsChecks->resetAll();
    const QSignalBlocker block(CLBUpr);
    const QString base = ComboBase->currentText();
    for (int u = 0; u < a.cusupr_id.size(); ++u) {
      if (a.cusupr_cnr.value(u) != base) continue;
      auto* item =
          new QListWidgetItem(a.cusupr_cod.value(u) + QLatin1Char(' ') + a.cusupr_name.value(u), CLBUpr);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
      a.cus_id_upr << a.cusupr_id[u];
    }
  }
}

void TFormMain::ComboBaseChange() {
  customsChecks->resetAll();
  TFormAnalizIts* w = tv::windows().FormAnalizIts;
  if (w)
    w->WriteChekCustomsStat(CLBUpr, CheckListBox1, CheckListBox2, ComboBase->currentText(), Panel3, Panel42,
                            Panel43);
}

QString TFormMain::ReadCodCustoms() {
  const auto& a = tv::analysis();
  return tv::customs::fncust(a, customsChecks->state(0), customsChecks->state(1), customsChecks->state(2),
                             ComboBase->currentText());
}

namespace {

tv::service::Result customsRequest(const QString& key) {
  tv::service::Request r;
  r.fields = {key + tv::shell().identity.global_ident};
  r.readTimeoutMs = 15000;
  return tv::service::serviceRequest(r);
}

}  // namespace

// Runs on the calling thread (the start-up worker); the window thread takes the new
// directory over. A failure, an empty reply or no connection leave the directory as it was.
void TFormMain::CustomsAll() {
  const tv::service::Result reply = customsRequest(QStringLiteral("CUSTOMSALL="));
  if (!reply.ok || reply.body.isEmpty()) return;
  const tv::CustomsDirectory loaded = tv::customs::parseAll(reply.body);
  tv::directory::runOnThreadOf(this, [loaded] { tv::customs::merge(tv::analysis(), loaded); });
}

void TFormMain::Customs() {
  const tv::service::Result reply = customsRequest(QStringLiteral("CUSTOMS="));
  if (!reply.ok || reply.body.isEmpty()) return;
  bool filled[3] = {false, false, false};
  const tv::CustomsDirectory loaded = tv::customs::parseSections(reply.body, filled);
  tv::directory::runOnThreadOf(this, [loaded, f0 = filled[0], f1 = filled[1], f2 = filled[2]] {
    auto& d = tv::analysis();
    if (f0) {
      d.cusupr_id = loaded.cusupr_id;
      d.cusupr_name = loaded.cusupr_name;
      d.cusupr_cod = loaded.cusupr_cod;
      d.cusupr_cnr = loaded.cusupr_cnr;
    }
    if (f1) {
      d.cusobl_id = loaded.cusobl_id;
      d.cusobl_name = loaded.cusobl_name;
      d.cusobl_cod = loaded.cusobl_cod;
      d.cusobl_cnr = loaded.cusobl_cnr;
      d.cusobl_id_upr = loaded.cusobl_id_upr;
    }
    if (f2) {
      // the posts' country stays as it was
      QStringList cnr = d.cus_cnr;
      while (cnr.size() < loaded.cus_id.size()) cnr << QString();
      d.cus_id = loaded.cus_id;
      d.cus_name = loaded.cus_name;
      d.cus_cod = loaded.cus_cod;
      d.cus_upr = loaded.cus_upr;
      d.cus_obl = loaded.cus_obl;
      d.cus_cnr = cnr.mid(0, loaded.cus_id.size());
    }
  });
}

void TFormMain::AddComboZavod(const QString& name) { ComboZavod->addItem(name); }

void TFormMain::AddComboTrend(const QString& name) { ComboBrend->addItem(name); }

// The shared grid popup comes with the statistics tab.
void TFormMain::PopupMenu2Popup() {}
void TFormMain::N7Click() {}
