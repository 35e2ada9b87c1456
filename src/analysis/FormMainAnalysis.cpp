// Main window members of the trade statistics analysis.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <algorithm>

#include "analysis/AnalysisGlobals.h"
#include "analysis/CustomsCheckLists.h"
#include "analysis/FormAnalizIts.h"
#include "analysis/FormStat.h"
#include "analysis/StatJournal.h"
#include "app/Db.h"
#include "app/DirectoriesUi.h"
#include "app/EventHooks.h"
#include "app/FitCaptions.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "app/WindowThread.h"
#include "app/Windows.h"
#include "common/Seams.h"
#include "common/myfunc.h"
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
  // The row owns both the panel and the button; the out pointers just let the main window reach
  // them. Zero margins and spacing make the pair look like one control.
  auto* row = new QWidget(parent);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  *panel = named<tv::ClickPanel>(row, panelName, QStringLiteral("Все"));
  (*panel)->setFrameShape(QFrame::StyledPanel);
  (*panel)->setMinimumWidth(150);
  (*panel)->setAutoFillBackground(true);
  *button = named<QToolButton>(row, buttonName, QStringLiteral("▼"));
  // The stretch of 1 gives spare width to the panel and so keeps the button at the right edge.
  l->addWidget(*panel, 1);
  l->addWidget(*button);
  return row;
}

}  // namespace

// Creates the tab's controls first and connects most signals after their starting values are set,
// so that building triggers no handlers for them. The customs lists, panels and buttons must exist
// before they are attached to customsChecks. The saved customs choice is not read here but in
// TabSheet7Show, when the tab is opened.
void TFormMain::BuildAnalysisTab() {
  TV_WINDOW_THREAD();
  auto* page = new QVBoxLayout(TabSheet7);
  GroupBox2 = named<QGroupBox>(TabSheet7, "GroupBox2");
  auto* filter = new QGridLayout(GroupBox2);
  page->addWidget(GroupBox2);
  auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), GroupBox2); };

  EditFindTnved = named<QLineEdit>(GroupBox2, "EditFindTnved");
  EditFindDekl = named<QLineEdit>(GroupBox2, "EditFindDekl");
  EditFindInfo = named<QLineEdit>(GroupBox2, "EditFindInfo");
  filter->addWidget(label("Код ТН ВЭД:"), 0, 0);
  filter->addWidget(EditFindTnved, 0, 1);
  filter->addWidget(label("№ декларации:"), 0, 2);
  filter->addWidget(EditFindDekl, 0, 3);
  filter->addWidget(label("Описание:"), 0, 4);
  filter->addWidget(EditFindInfo, 0, 5, 1, 3);

  ComboBox7 = named<QComboBox>(GroupBox2, "ComboBox7");
  EditTop = named<QLineEdit>(GroupBox2, "EditTop", QStringLiteral("100"));
  // Empty text is acceptable to this pattern, so editingFinished still fires for it and
  // EditTopExit can put "0" in its place.
  EditTop->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EditTop));
  EditTop->setMaximumWidth(80);
  ComboBrend = named<QComboBox>(GroupBox2, "ComboBrend");
  ComboZavod = named<QComboBox>(GroupBox2, "ComboZavod");
  ComboImport = named<QComboBox>(GroupBox2, "ComboImport");
  // Editable boxes let the user search for a name that is not in the list.
  for (QComboBox* c : {ComboZavod, ComboBrend, ComboImport}) c->setEditable(true);
  ComboZavod | tv::shows(QStringLiteral("Производитель"));  // a producer's name, not a few letters of it
  filter->addWidget(label("Страна:"), 1, 0);
  filter->addWidget(ComboBox7, 1, 1);
  filter->addWidget(label("Ограничение:"), 1, 2);
  filter->addWidget(EditTop, 1, 3);
  filter->addWidget(label("Бренд:"), 1, 4);
  filter->addWidget(ComboBrend, 1, 5);
  filter->addWidget(label("Производитель:"), 1, 6);
  filter->addWidget(ComboZavod, 1, 7);

  CheckBox4 = named<QCheckBox>(GroupBox2, "CheckBox4", QStringLiteral("Весь период"));
  CheckBox4->setChecked(true);
  DateTimePicker2 = statDate(GroupBox2, "DateTimePicker2");
  DateTimePicker3 = statDate(GroupBox2, "DateTimePicker3");
  auto* period = new QHBoxLayout;
  period->addWidget(DateTimePicker2);
  period->addWidget(new QLabel(QStringLiteral("до"), GroupBox2));
  period->addWidget(DateTimePicker3);
  PanelBase = named<QLabel>(GroupBox2, "PanelBase", QStringLiteral("База:"));
  ComboBase = named<QComboBox>(GroupBox2, "ComboBase");
  // A starting set for the hidden box. TabSheet7Show replaces it when analiz_rf_true or
  // analiz_verify_true is set; with neither set, these entries and the hidden state stay.
  ComboBase->addItems({QStringLiteral("RUS"), QStringLiteral("BY"), QStringLiteral("KGZ")});
  ComboBase->setCurrentIndex(0);
  PanelBase->setVisible(false);
  ComboBase->setVisible(false);
  filter->addWidget(CheckBox4, 2, 0);
  filter->addLayout(period, 2, 1, 1, 3);
  filter->addWidget(label("Импортер:"), 2, 4);
  filter->addWidget(ComboImport, 2, 5);
  filter->addWidget(PanelBase, 2, 6);
  filter->addWidget(ComboBase, 2, 7);

  // customs directorates, areas and posts: summaries in the filter, lists dropping over the page
  filter->addWidget(label("Управления:"), 3, 0);
  filter->addWidget(summaryRow(GroupBox2, &Panel3, "Panel3", &SpeedButton7, "SpeedButton7"), 3, 1);
  filter->addWidget(label("Области:"), 3, 2);
  filter->addWidget(summaryRow(GroupBox2, &Panel42, "Panel42", &SpeedButton13, "SpeedButton13"), 3, 3);
  filter->addWidget(label("Посты:"), 3, 4);
  filter->addWidget(summaryRow(GroupBox2, &Panel43, "Panel43", &SpeedButton14, "SpeedButton14"), 3, 5);
  ButFindAn = named<QPushButton>(GroupBox2, "ButFindAn", QStringLiteral("Найти"));
  filter->addWidget(ButFindAn, 3, 7);
  CLBUpr = named<QListWidget>(TabSheet7, "CLBUpr");
  CheckListBox1 = named<QListWidget>(TabSheet7, "CheckListBox1");
  CheckListBox2 = named<QListWidget>(TabSheet7, "CheckListBox2");
  auto& a = tv::analysis();
  customsChecks = new tv::CustomsCheckLists(true, this);
  // The numbers 0, 1 and 2 are the levels directorate, area and post, and ReadCodCustoms asks for
  // their states by the same numbers. Each level works on an identifier list inside the shared
  // analysis record, passed by address.
  customsChecks->attach(0, CLBUpr, Panel3, SpeedButton7, &a.cus_id_upr);
  customsChecks->attach(1, CheckListBox1, Panel42, SpeedButton13, &a.cus_id_obl);
  customsChecks->attach(2, CheckListBox2, Panel43, SpeedButton14, &a.cus_id_post);
  // Asked through a function, the directory is the current shared one, including later updates by
  // Customs and CustomsAll. The written return type matters: a deduced one would copy the whole
  // object instead of referring to it.
  customsChecks->directory = []() -> const tv::CustomsDirectory& { return tv::analysis(); };
  customsChecks->changed = [this](int) {
    // The routines that turn the lists into text and save them belong to this window; while it
    // does not exist, a change is not written to the file.
    TFormAnalizIts* w = tv::windows().FormAnalizIts;
    if (!w) return;
    tv::analysis().savechek2_stat = w->ReadCodCustomsStatSave();
    w->SaveSettStat2();
  };
  customsChecks->resetAll();
  // TabSheet7Show blocks this signal while it rebuilds the box, so the handler answers changes
  // made outside that rebuild.
  connect(ComboBase, &QComboBox::currentIndexChanged, this,
          [this] { tv::runGuarded(this, [this] { ComboBaseChange(); }); });

  // the journal and the favourites
  PageControl3 = named<QTabWidget>(TabSheet7, "PageControl3");
  // The tuples carry the addresses of the grid members, so the loop body creates each grid and
  // stores it in its member. The built-in headers are hidden because row 0 serves as the heading
  // row, filled in TabSheet7Show.
  for (auto [grid, name, caption] :
       {std::tuple{&HistoryGrid, "HistoryGrid", "Журнал"}, std::tuple{&BestGrd, "BestGrd", "Избранное"}}) {
    auto* sheet = new QWidget(PageControl3);
    auto* l = new QVBoxLayout(sheet);
    *grid = named<QTableWidget>(sheet, name);
    (*grid)->setColumnCount(12);
    (*grid)->setRowCount(2);
    (*grid)->horizontalHeader()->setVisible(false);
    (*grid)->verticalHeader()->setVisible(false);
    l->addWidget(*grid);
    PageControl3->addTab(sheet, QString::fromUtf8(caption));
  }
  page->addWidget(PageControl3, 1);
  BuildJournalGrids();
  BuildSuggestions();

  connect(ButFindAn, &QPushButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { ButFindAnClick(); }); });
  // Enter in any of the three text filters starts the same search as the button.
  for (QLineEdit* e : {EditFindTnved, EditFindDekl, EditFindInfo})
    connect(e, &QLineEdit::returnPressed, this,
            [this] { tv::runGuarded(this, [this] { ButFindAnClick(); }); });
  // A combo box has no returnPressed signal, so Enter is caught as a key here, both the main one
  // and the one on the keypad.
  tv::onKey(ComboBox7, this, [this](QKeyEvent* k) {
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
    ButFindAnClick();
    return true;
  });
  connect(ComboBox7, &QComboBox::currentIndexChanged, this, [this] { ComboBox7Change(); });
  connect(EditTop, &QLineEdit::editingFinished, this, [this] { EditTopExit(); });
  connect(DateTimePicker2, &QDateEdit::dateChanged, this, [this] { DateTimePicker2Change(); });
  connect(DateTimePicker3, &QDateEdit::dateChanged, this, [this] { DateTimePicker3Change(); });

  // The page is compared by pointer and not by number, so moving tabs around does not break this.
  connect(MainPage, &QTabWidget::currentChanged, this, [this](int index) {
    if (MainPage->widget(index) == TabSheet7) tv::runGuarded(this, [this] { TabSheet7Show(); });
  });
}

// Runs on every opening of the tab. The base box is settled first, because the saved choice, the
// list filling and the fallback at the end all depend on its text; the grids are prepared once.
void TFormMain::TabSheet7Show() {
  TV_WINDOW_THREAD();
  auto& a = tv::analysis();
  if (a.analiz_rf_true || a.analiz_verify_true) {
    // Clearing and refilling change the current index, and each change would otherwise make
    // ComboBaseChange refill the customs lists from a half-built box.
    const QSignalBlocker block(ComboBase);
    ComboBase->clear();
    if (a.analiz_rf_true) ComboBase->addItem(QStringLiteral("RUS"));
    if (a.analiz_verify_true) ComboBase->addItem(QStringLiteral("BY"));
    ComboBase->setCurrentIndex(0);
    ComboBase->setVisible(true);
    PanelBase->setVisible(true);
  }
  TFormAnalizIts* w = tv::windows().FormAnalizIts;
  if (w) {
    {
      // Reading the file may set the base; the lists are filled explicitly just below, so the
      // signal would do that work twice. The inner block ends the blocking before the filling
      // starts.
      const QSignalBlocker block(ComboBase);
      w->ReadSettStat2();
    }
    w->WriteChekCustomsStat(CLBUpr, CheckListBox1, CheckListBox2, ComboBase->currentText(), Panel3, Panel42,
                            Panel43);
    // Taken after the filling, so the text describes the lists as they now stand.
    a.savechek2_stat = w->ReadCodCustomsStatSave();
  }
  const QStringList headers{QStringLiteral("№"),          QStringLiteral("Дата"),     QStringLiteral("№ ГТД"),
                            QStringLiteral("КОД ТН ВЭД"), QStringLiteral("Описание"), QStringLiteral("База"),
                            QStringLiteral("Страна"),     QStringLiteral("ТОП"),      QStringLiteral("Бренд"),
                            QStringLiteral("Произв."),    QStringLiteral("Начало"),   QStringLiteral("Конец"),
                            QStringLiteral("Период")};
  for (QTableWidget* grid : {HistoryGrid, BestGrd}) {
    // Text in the first cell marks a grid that already has its headings, so the headings, the
    // widths and the loading of rows are skipped on later visits.
    if (grid->item(0, 0) && !grid->item(0, 0)->text().isEmpty()) continue;
    // Bounded by both counts, since the 13 headings and the number of columns need not agree.
    for (int c = 0; c < grid->columnCount() && c < headers.size(); ++c)
      grid->setItem(0, c, new QTableWidgetItem(headers[c]));
    // a heading wider than its column at the desktop's font takes the room it needs from
    // the description column, so the grid keeps its width
    for (int c = 0; c < grid->columnCount() && c < headers.size(); ++c) {
      const int need = tv::cellWidth(grid, headers[c]);
      const int growth = need - grid->columnWidth(c);
      // Column 4 is the description column, which gives up the space and so is not widened itself.
      if (growth <= 0 || c == 4) continue;
      grid->setColumnWidth(c, need);
      // A column of 80 that needs 100 takes 20, and a description of 300 drops to 280. The floor
      // is 60: from 70 the same growth leaves 60 and not 50, and the grid becomes 10 wider.
      grid->setColumnWidth(4, std::max(60, grid->columnWidth(4) - growth));
    }
    if (grid == HistoryGrid)
      ReadHistoryAnaliz();
    else
      ReadFollows();
  }
  // Fewer than two rows in the areas list is taken as not filled. The directorates of the chosen
  // base are then listed straight from the directory, all unticked.
  if (CheckListBox1->count() < 2) {
    customsChecks->resetAll();
    // Adding rows and setting their check state would otherwise emit change signals for choices
    // the user did not make.
    const QSignalBlocker block(CLBUpr);
    const QString base = ComboBase->currentText();
    for (int u = 0; u < a.cusupr_id.size(); ++u) {
      // value() yields an empty string past the end, so a country list shorter than the
      // identifiers makes the row be skipped instead of reading out of range.
      if (a.cusupr_cnr.value(u) != base) continue;
      auto* item =
          new QListWidgetItem(a.cusupr_cod.value(u) + QLatin1Char(' ') + a.cusupr_name.value(u), CLBUpr);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
      // One identifier for each row added, in the same order, keeps the two matched.
      a.cus_id_upr << a.cusupr_id[u];
    }
  }
}

void TFormMain::ComboBox7Change() {
  // A box with entries always gets a selection back, as the search looks the country up by this
  // index. setCurrentIndex calls this handler again, now with index 0, and it ends there.
  if (ComboBox7->currentIndex() < 0 && ComboBox7->count() > 0) ComboBox7->setCurrentIndex(0);
}

void TFormMain::EditTopExit() {
  // Done on leaving the field or pressing Enter, so the number can be blank while it is being
  // retyped.
  if (EditTop->text().trimmed().isEmpty()) EditTop->setText(QStringLiteral("0"));
}

// The period of the statistics tab is also the client tab's analysis period; the copy
// does not bounce back through the client tab's own change handlers.
void TFormMain::DateTimePicker2Change() {
  // The client tab's date box may not exist when this runs; there is then nothing to copy to.
  if (!DateTimePicker4) return;
  const QSignalBlocker block(DateTimePicker4);
  DateTimePicker4->setDate(DateTimePicker2->date());
}

void TFormMain::DateTimePicker3Change() {
  if (!DateTimePicker5) return;
  const QSignalBlocker block(DateTimePicker5);
  DateTimePicker5->setDate(DateTimePicker3->date());
}

namespace {
// The last statistics search failed and said so (window thread only).
bool& statSearchFailed() {
  // StatZaprosAll returns nothing, so this flag carries its failure back to ButFindAnClick, which
  // clears it before each search.
  static bool failed = false;
  return failed;
}
}  // namespace

// Saves the customs choice, gathers the filters into the shared search parameters and starts
// StatZaprosAll if they are sufficient. Control comes back here after the service has answered,
// since StatZaprosAll waits in an event loop of its own.
void TFormMain::ButFindAnClick() {
  auto& a = tv::analysis();
  // The search before this one still waits for the service: this one is refused with a
  // word, and the waiting search keeps its parameters and its journal mark.
  if (statSearchBusy) {
    showStatSearchRunning();
    return;
  }
  if (TFormAnalizIts* w = tv::windows().FormAnalizIts) {
    a.savechek2_stat = w->ReadCodCustomsStatSave();
    w->SaveSettStat2();
  }
  // The cleaned text goes back into the edits, so the window shows what the parameters are built
  // from.
  for (QLineEdit* e : {EditFindTnved, EditFindInfo, EditFindDekl})
    e->setText(myfunc::TrueClearEmpty(e->text()));
  auto& p = a.search;
  p.text_analiz_sql = EditFindTnved->text();
  p.text_analiz_sql_dekl = EditFindDekl->text();
  p.text_analiz_sql_info = EditFindInfo->text();
  p.text_analiz_base = ComboBase->currentText();
  // The country is found by row, so ComboBox7 must keep the order of cntr_buk2. An index without
  // an entry gives an empty value.
  p.text_analiz_contry = tv::shell().identity.cntr_buk2.value(ComboBox7->currentIndex());
  p.text_analiz_top = EditTop->text();
  p.text_analiz_brend = ComboBrend->currentText();
  p.text_analiz_fact = ComboZavod->currentText();
  // Without a current entry the importer is left empty, whatever text the box shows.
  p.text_analiz_importer = ComboImport->currentIndex() >= 0 ? ComboImport->currentText() : QString();
  p.text_analiz_dateot = DateTimePicker2->date().toString(QStringLiteral("dd.MM.yyyy"));
  p.text_analiz_datedo = DateTimePicker3->date().toString(QStringLiteral("dd.MM.yyyy"));
  // Both dates are passed along even when the whole period is ticked; this flag tells the two
  // cases apart.
  p.text_analiz_allperiod = CheckBox4->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
  // A code typed in groups, "8517 12", is searched as "851712"; the edit keeps its spaces.
  p.text_analiz_sql.remove(QLatin1Char(' '));
  const QString filters[] = {p.text_analiz_sql, p.text_analiz_sql_dekl, p.text_analiz_sql_info,
                             p.text_analiz_fact, p.text_analiz_brend};
  // Of the five filters one must hold at least two characters before the service is asked: "8"
  // alone sends no request, "85" does. Country, importer, base and period do not count towards
  // this.
  bool any = false, enough = false;
  for (const QString& f : filters) {
    any = any || !f.trimmed().isEmpty();
    enough = enough || f.size() >= 2;
  }
  if (any) {
    PanelInfo->setText(QStringLiteral("Идет поиск и загрузка данных"));
    statSearchFailed() = false;
    if (enough) StatZaprosAll();
    // a failed search has said so on the status line already
    if (!statSearchFailed()) PanelInfo->setText(QStringLiteral("Загрузка закончена"));
  }
  // The journal mark is good for one search; the next one counts as new unless it is marked again.
  a.jurnal_true = false;
}

void TFormMain::showStatSearchRunning() {
  tv::sendMessage(tv::Target::Main, tv::kMsgShowMainInfo,
                  QStringLiteral("Идет поиск: дождитесь окончания предыдущего поиска"));
}

void TFormMain::StatZaprosAll() {
  auto& a = tv::analysis();
  // A copy, because the window stays usable during the wait and the shared parameters may change.
  // The journal row and the result window then still match the request that was sent.
  const tv::stat::SearchParams p = a.search;
  tv::service::Request request;
  // ReadCodCustoms reads controls, so the fields are put together here, before the work moves to
  // another thread.
  request.fields = tv::stat::requestFields(p, tv::shell().identity.global_ident, ReadCodCustoms());
  request.readTimeoutMs = 40000;
  request.acceptCharset = QStringLiteral("utf8");
  request.decoding = tv::service::ReplyDecoding::Text;
  // Whether this search is a re-run from the journal is fixed now, before the wait.
  const bool journalRerun = a.jurnal_true;
  // The service is asked off the window thread; the window keeps painting meanwhile.
  statSearchBusy = true;
  // The request is captured by copy, so the worker shares no data with this method.
  QFuture<tv::service::Result> future =
      QtConcurrent::run([request] { return tv::service::serviceRequest(request); });
  {
    QFutureWatcher<tv::service::Result> watcher;
    QEventLoop loop;
    // Connected before setFuture, so the end of the request cannot be missed.
    connect(&watcher, &QFutureWatcher<tv::service::Result>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    // A finished request needs no loop. If it finishes just after this test, the signal is
    // delivered through the event queue and still ends the loop.
    if (!future.isFinished()) loop.exec();
  }
  // While the flag was up, the nested loop could deliver another click on the search button, which
  // ButFindAnClick refused. From here a new search may start.
  statSearchBusy = false;
  const tv::service::Result result = future.result();
  if (result.offline) {
    PanelInfo->setText(QStringLiteral("Поиск не выполнен: нет соединения с интернетом"));
    // Keeps ButFindAnClick from replacing this message with the one for a finished load.
    statSearchFailed() = true;
    return;
  }
  const tv::stat::Reply reply = tv::stat::readReply(result.body, !result.ok, result.error);
  // Shown before the outcome is judged, so the user sees the messages of a failed or stopped reply
  // too.
  for (const QString& m : reply.messages) tv::Ui::inform(m, QString(), tv::UiIcon::None, this);
  if (reply.failed) {
    PanelInfo->setText(QStringLiteral("Поиск не выполнен: ошибка запроса статистики"));
    statSearchFailed() = true;
  }
  // Failing and stopping are separate: a reply can stop without counting as failed, and
  // ButFindAnClick then reports the load as finished.
  if (reply.stop) return;
  a.glcnt = reply.records.size();
  // An empty result leaves the count at 0, adds no journal row and opens no window.
  if (reply.records.isEmpty()) return;
  // A search repeated from the journal is already listed there, so it gets no second row.
  if (!journalRerun) {
    // a failing insert stays silent and changes nothing to reload
    if (tv::stat::insertSearchRow(QStringLiteral("StaticLog"), p, nullptr, nullptr)) ReadHistoryAnaliz();
  }
  TFormStat::openResult(p, reply.records, reply.cntdek);
}


void TFormMain::ComboBaseChange() {
  TV_WINDOW_THREAD();
  // Reset before refilling, so a choice made for one base is not carried into the next. Without
  // the FormAnalizIts window no refill follows.
  customsChecks->resetAll();
  TFormAnalizIts* w = tv::windows().FormAnalizIts;
  if (w)
    w->WriteChekCustomsStat(CLBUpr, CheckListBox1, CheckListBox2, ComboBase->currentText(), Panel3, Panel42,
                            Panel43);
}

QString TFormMain::ReadCodCustoms() {
  TV_WINDOW_THREAD();
  const auto& a = tv::analysis();
  // Joins the states of the three levels with the directory and the base into the customs part of
  // the request. The text saved in the settings file is made separately, by
  // ReadCodCustomsStatSave.
  return tv::customs::fncust(a, customsChecks->state(0), customsChecks->state(1), customsChecks->state(2),
                             ComboBase->currentText());
}

namespace {

tv::service::Result customsRequest(const QString& key) {
  tv::service::Request r;
  // The key already ends in "=", so the identifier follows it directly. The call blocks its thread
  // until the reply comes or the request fails.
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
  // Parsing is done on the calling thread, which leaves just the merge to the window's thread.
  const tv::CustomsDirectory loaded = tv::customs::parseAll(reply.body);
  tv::directory::runOnThreadOf(this, [loaded] { tv::customs::merge(tv::analysis(), loaded); });
}

void TFormMain::Customs() {
  const tv::service::Result reply = customsRequest(QStringLiteral("CUSTOMS="));
  if (!reply.ok || reply.body.isEmpty()) return;
  // Each flag tells whether the reply filled its section: directorates, areas, posts. A section
  // that was not filled keeps its old lists, while a filled one is replaced and not merged as in
  // CustomsAll.
  bool filled[3] = {false, false, false};
  const tv::CustomsDirectory loaded = tv::customs::parseSections(reply.body, filled);
  tv::directory::runOnThreadOf(this, [loaded, f0 = filled[0], f1 = filled[1], f2 = filled[2]] {
    auto& d = tv::analysis();
    if (f0) {
      // The lists of a section are matched by position, so they have to be replaced together;
      // TabSheet7Show reads the name, code and country of a directorate at the index of its
      // identifier.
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
      // Links each area to its directorate, and so has to change along with the area identifiers.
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
      // Padded above and cut here to the length of cus_id: 3 old countries and 5 posts add two
      // empty entries, 5 countries and 3 posts lose the last two.
      d.cus_cnr = cnr.mid(0, loaded.cus_id.size());
    }
  });
}


