// The tools window's clients and posts pages: their grids and buttons, the loaders, the
// editors' saves, deleting and restoring, the further addresses, and the refill of the
// mail page's post and client list. The requests and their replies are read in
// app/Directories.cpp; here the controls are read and the results shown.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Directories.h"
#include "app/DirectoriesUi.h"
#include "app/FitCaptions.h"
#include "app/FormAddEmail.h"
#include "app/FormChangeClient.h"
#include "app/FormInst.h"
#include "app/FormInstChangePost.h"
#include "app/FormMain.h"
#include "app/GridCells.h"
#include "app/Guard.h"
#include "app/Messages.h"
#include "app/PostClientLists.h"
#include "app/ServiceWait.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "app/Windows.h"
#include "app/WorkSpace.h"

using namespace tv;
using directory::Kind;

namespace {

const QString kOffline = QStringLiteral("Нет соединения с интернетом");

// Called on the caller's thread before a request starts; the worker lambdas capture the returned
// string instead of reading shell() themselves.
QString ident() { return shell().identity.global_ident; }

// The page of PageControl1 with that objectName; added at `index` when the frame has none.
QWidget* pageOf(QTabWidget* pages, QWidget* known, const char* name, const QString& caption, int index) {
  // Looks in three steps: the page already known, then a tab with that objectName, then a new tab.
  // The index is capped at the tab count, so index 1 in an empty tab widget becomes 0.
  if (known) return known;
  const QString n = QString::fromLatin1(name);
  for (int i = 0; i < pages->count(); ++i)
    if (pages->widget(i)->objectName() == n) return pages->widget(i);
  auto* page = new QWidget;
  page->setObjectName(n);
  pages->insertTab(qMin(index, pages->count()), page, caption);
  return page;
}

// Gives null when the page already has a layout that is not a box layout, since a widget can hold
// only one layout; callers must check before inserting.
QBoxLayout* layoutOf(QWidget* page) {
  if (auto* l = qobject_cast<QBoxLayout*>(page->layout())) return l;
  if (page->layout()) return nullptr;
  return new QVBoxLayout(page);
}

// The titles above a directory grid.
QWidget* titles(QWidget* parent, const int (&widths)[5], const QStringList& captions) {
  // Needs at least five captions. The caller passes the same widths to the grid, which keeps the
  // titles above their columns.
  auto* row = new QWidget(parent);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  for (int c = 0; c < 5; ++c) {
    auto* title = new QLabel(captions[c], row);
    title->setFixedWidth(widths[c]);
    title->setFrameShape(QFrame::Panel);
    l->addWidget(title);
  }
  l->addStretch(1);
  return row;
}

// Rewrites a directory grid from its table: every cell emptied, then one row per
// record taken (those flagged "1" are skipped while hiding deleted ones), numbered from
// 1 without gaps; at least one row; the remembered row selected again when it exists.
void writeGrid(QTableWidget* g, const DirectoryTable& table, bool hideDeleted, int rememberedRow) {
  // Clearing and selecting would otherwise emit currentCellChanged, whose handler stores the
  // current row and column in dirs(); the remembered position would be overwritten during the
  // rewrite.
  const QSignalBlocker block(g);
  g->clearSelection();
  g->setCurrentItem(nullptr);
  g->clearContents();
  g->setRowCount(1);
  for (int c = 0; c < g->columnCount(); ++c) setCell(g, 0, c, QString());
  int n = 0;
  for (int rec = 0; rec < directory::recordCount(table); ++rec) {
    // The table is indexed by field first and record second. With three records of which the
    // middle one is flagged "1" and hiding is on, the grid gets two rows numbered 1 and 2, and the
    // second shows record 2.
    if (hideDeleted && table[directory::kFlagRow].value(rec) == QLatin1String("1")) continue;
    if (n >= g->rowCount()) g->setRowCount(n + 1);
    setCell(g, n, 0, QString::number(n + 1));
    // Grid columns 1 to 8 carry the table rows of the same index, so the handlers can read ids and
    // flags from the cells. Column 8 is the one compared with "1" to tell deleted records.
    for (int row = 1; row <= 8; ++row) setCell(g, n, row, table[row].value(rec));
    ++n;
  }
  // The row is remembered by position and not by record id, so a changed filter or list can put
  // another record under the selection.
  if (rememberedRow >= 0 && rememberedRow < g->rowCount()) g->selectRow(rememberedRow);
}

// The main window saves when it exists; without it the work space file is written directly, so a
// changed setting is stored either way.
void saveWorkSpace() {
  if (TFormMain* main = windows().FormMain)
    main->SaveWorkSpace();
  else
    workspace::save(workspace::filePath());
}

void comboRead() {
  if (TFormMain* main = windows().FormMain)
    main->ComboReadPostAndClient();
  else
    postclient::comboReadPostAndClient(ident(), lists());
}

// Calling an empty std::function throws, so a refill nobody has registered is skipped.
void refill(const std::function<void()>& f) {
  if (f) f();
}

bool choosingClient() { return dirs().vubor != 0; }

// Runs a request of the directories off the window thread (see app/ServiceWait.h) with
// the wait's text shown; off the window thread the request runs in place.
template <class F>
auto withWait(TFormInst* w, const QString& text, F work) -> std::invoke_result_t<F&> {
  // Lives until the worker's result has been returned, so its destructor puts the old text back
  // before the caller shows any message of its own.
  TFormInst::WaitText wait(w, text);
  return waitOnWorker(std::move(work));
}

// A handler that would start a request while another one waits does nothing.
bool busy() { return waitingOnWorker(); }

// Loads a directory. On a worker the request runs there and the data is handed to the
// window thread, which alone changes the directory, the lists and the grid; on the
// window thread the request runs on a pool thread while the windows stay live.
void readDirectory(TFormInst* w, Kind kind) {
  const bool clients = kind == Kind::Clients;
  const QString id = ident();
  // Held by a shared pointer because the lambda below may run on another thread; the copy it
  // captures keeps the result alive for as long as it is needed there.
  const auto result = std::make_shared<directory::LoadResult>(
      withWait(w, clients ? QStringLiteral("Загрузка клиентов...") : QStringLiteral("Загрузка постов..."),
               [kind, id] { return directory::load(kind, id); }));
  directory::runOnThreadOf(w, [w, kind, clients, result] {
    // A load can come before the pages were ever built, and SGClient is used right below, so the
    // pages are made first.
    w->BuildDirectoryPages();
    // When offline the client rows stay visible as they were. After any other outcome their texts
    // are blanked here, and WriteGridClient fills them later; cells that have no item are skipped.
    if (result->outcome != directory::LoadResult::Outcome::Offline && clients) {
      for (int r = 0; r < w->SGClient->rowCount(); ++r)
        for (int c = 0; c < w->SGClient->columnCount(); ++c)
          if (QTableWidgetItem* it = w->SGClient->item(r, c)) it->setText(QString());
    }
    // Updates the table in memory and is given the shared lists, not the grid. That is why the
    // page handlers call WriteGridClient or WriteGridPost after a load.
    directory::applyLoad(kind, *result, clients ? shell().start.load_client : shell().start.load_post,
                         lists());
    for (const QString& line : result->log) shell().start.LogSync.append(line);
    if (!result->status.isEmpty()) sendMessage(Target::Tools, kMsgShowMainInfo2, result->status);
  });
}

}  // namespace

TFormInst::WaitText::WaitText(TFormInst* window, const QString& text) {
  // Off the window thread no widget may be touched, so window_ is not set and the destructor then
  // does nothing.
  if (!window || !isWindowThread()) return;
  window_ = window;
  text_ = text;
  // Taken before the wait's text replaces it. Waits can follow one another, and each one gives
  // back the text it found.
  before_ = window->PanInfo ? window->PanInfo->text() : QString();
  window->ShowMainInfo2(text);
  // The main window shows the text only while the tools window is hidden; onMain_ records this so
  // that the destructor knows whether there is something to clear.
  if (!window->isVisible())
    if (TFormMain* main = windows().FormMain) {
      main->ShowMainInfo(text);
      onMain_ = true;
    }
}

TFormInst::WaitText::~WaitText() {
  if (!window_) return;
  // The old text returns only if the panel still shows the wait's own text. If it said "A" before
  // and a message "B" arrived during the wait, "B" stays.
  if (window_->PanInfo && window_->PanInfo->text() == text_) window_->ShowMainInfo2(before_);
  // Unlike the tools window, the main window gets its panel emptied and not restored, again only
  // if the wait's text is still there.
  if (TFormMain* main = windows().FormMain;
      onMain_ && main && main->PanelInfo && main->PanelInfo->text() == text_)
    main->ShowMainInfo(QString());
}

void TFormInst::BuildDirectoryPages() {
  // SGClient stands for the whole build: once it exists, both pages and their connections do too.
  // This makes the method cheap to call at the start of any handler that needs the grids, and
  // keeps signals from being connected twice.
  if (SGClient) return;
  TabSheet1 = pageOf(PageControl1, TabSheet1, "TabSheet1", QStringLiteral("Клиенты"), 0);
  TabSheet2 = pageOf(PageControl1, TabSheet2, "TabSheet2", QStringLiteral("Посты"), 1);

  // page "Клиенты"
  {
    static const int widths[5] = {35, 171, 163, 346, 444};
    QWidget* box = tv::named<QWidget>(TabSheet1, "PanelClients");
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);  // the titles fill the page's width
    auto* buttons = new QHBoxLayout;
    SpeedButton2 = directory::makeButton(box, "SpeedButton2", QStringLiteral("Добавить"));
    SBEditClient = directory::makeButton(box, "SBEditClient", QStringLiteral("Изменить"));
    SBDelClient = directory::makeButton(box, "SBDelClient", QStringLiteral("Удалить"));
    CheckDelClient = tv::named<QCheckBox>(box, "CheckDelClient", QStringLiteral("Скрыть удаленные"));
    for (QWidget* b : {static_cast<QWidget*>(SpeedButton2), static_cast<QWidget*>(SBEditClient),
                       static_cast<QWidget*>(SBDelClient), static_cast<QWidget*>(CheckDelClient)})
      buttons->addWidget(b);
    buttons->addStretch(1);
    l->addLayout(buttons);
    l->addWidget(titles(box, widths,
                        {QString(), QStringLiteral("Клиент"), QStringLiteral("Телефон"),
                         QStringLiteral("Адрес"), QStringLiteral("email")}));
    SGClient = directory::makeDirectoryGrid(box, "SGClient", widths);
    l->addWidget(SGClient, 1);
    // The box goes above whatever the page already holds and takes the spare height. If layoutOf
    // gives null, the box stays a child of the page but is not managed by its layout.
    if (QBoxLayout* pl = layoutOf(TabSheet1)) pl->insertWidget(0, box, 1);
  }
  // page "Посты": group "Посты или оператор"
  {
    // Titles exist only for columns 0 to 4. The address in column 5, the weeks in 7 and the
    // deleted flag in 8 have none, yet the handlers read them from the cells.
    static const int widths[5] = {35, 195, 81, 133, 269};
    auto* box = tv::named<QGroupBox>(TabSheet2, "GroupBoxPosts", QStringLiteral("Посты или оператор"));
    auto* l = new QVBoxLayout(box);
    auto* buttons = new QHBoxLayout;
    SpeedButton8 = directory::makeButton(box, "SpeedButton8", QStringLiteral("Добавить"));
    SpeedButton10 = directory::makeButton(box, "SpeedButton10", QStringLiteral("Изменить"));
    SBDelPost = directory::makeButton(box, "SBDelPost", QStringLiteral("Удалить"));
    CheckDelPost = tv::named<QCheckBox>(box, "CheckDelPost", QStringLiteral("Скрыть удаленные"));
    for (QWidget* b : {static_cast<QWidget*>(SpeedButton8), static_cast<QWidget*>(SpeedButton10),
                       static_cast<QWidget*>(SBDelPost), static_cast<QWidget*>(CheckDelPost)})
      buttons->addWidget(b);
    buttons->addStretch(1);
    l->addLayout(buttons);
    l->addWidget(titles(box, widths,
                        {QString(), QStringLiteral("Наименование"), QStringLiteral("Код поста"),
                         QStringLiteral("Телефон"), QStringLiteral("email")}));
    SGPost = directory::makeDirectoryGrid(box, "SGPost", widths);
    l->addWidget(SGPost, 1);
    if (QBoxLayout* pl = layoutOf(TabSheet2)) pl->insertWidget(0, box, 1);
  }

  connect(SpeedButton2, &QToolButton::clicked, this,
          [this] { runGuarded(this, [this] { SpeedButton2Click(); }); });
  connect(SBEditClient, &QToolButton::clicked, this,
          [this] { runGuarded(this, [this] { SBEditClientClick(); }); });
  connect(SBDelClient, &QToolButton::clicked, this,
          [this] { runGuarded(this, [this] { SBDelClientClick(); }); });
  connect(CheckDelClient, &QCheckBox::clicked, this,
          [this] { runGuarded(this, [this] { CheckDelClientClick(); }); });
  connect(SGClient, &QTableWidget::cellClicked, this, [this] { SGClientClick(); });
  connect(SGClient, &QTableWidget::cellDoubleClicked, this,
          [this] { runGuarded(this, [this] { SGClientDblClick(); }); });
  // Keeps the position that writeGrid selects again after a rewrite. The grid's signals are
  // blocked there, so only changes outside a rewrite arrive here.
  connect(SGClient, &QTableWidget::currentCellChanged, this, [](int row, int col) {
    dirs().s1_row = row;
    dirs().s1_col = col;
  });
  connect(SpeedButton8, &QToolButton::clicked, this,
          [this] { runGuarded(this, [this] { SpeedButton8Click(); }); });
  connect(SpeedButton10, &QToolButton::clicked, this,
          [this] { runGuarded(this, [this] { SpeedButton10Click(); }); });
  connect(SBDelPost, &QToolButton::clicked, this, [this] { runGuarded(this, [this] { SBDelPostClick(); }); });
  connect(CheckDelPost, &QCheckBox::clicked, this,
          [this] { runGuarded(this, [this] { CheckDelPostClick(); }); });
  // The caption must agree with what askDelete will do for this row: flag "1" means the button
  // restores, anything else means it deletes.
  connect(SGPost, &QTableWidget::cellClicked, this, [this] {
    SBDelPost->setText(cellText(SGPost, SGPost->currentRow(), 8) == QLatin1String("1")
                           ? QStringLiteral("Восстановить")
                           : QStringLiteral("Удалить"));
    runGuarded(this, [this] { SGPostClick(); });
  });
  connect(SGPost, &QTableWidget::cellDoubleClicked, this,
          [this] { runGuarded(this, [this] { SGPostDblClick(); }); });
  connect(SGPost, &QTableWidget::currentCellChanged, this, [](int row, int col) {
    dirs().s2_row = row;
    dirs().s2_col = col;
  });
  // The posts grid is written when its page is shown.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
    if (PageControl1->widget(index) == TabSheet2) runGuarded(this, [this] { TabSheet2Show(); });
  });
  BuildPostsPage();  // the settlements and templates of the selected post
  tv::fitCaptions(this);
}

// ---- loading and grids -------------------------------------------------------------------

void TFormInst::ReadClients() { readDirectory(this, Kind::Clients); }

// Refreshes the posts in memory; handlers that want them on screen call WriteGridPost afterwards.
void TFormInst::ReadPost() { readDirectory(this, Kind::Posts); }

// Sends no request: it draws the table already loaded, with the current hide setting and
// remembered row, so it can be called whenever one of those changes.
void TFormInst::WriteGridClient() {
  BuildDirectoryPages();
  writeGrid(SGClient, shell().start.load_client, dirs().chek_hide_client != 0, dirs().s1_row);
}

void TFormInst::WriteGridPost() {
  BuildDirectoryPages();
  writeGrid(SGPost, shell().start.load_post, dirs().chek_hide_post != 0, dirs().s2_row);
}

// ---- page handlers -----------------------------------------------------------------------

void TFormInst::SpeedButton2Click() {
  // The windows stay live during a wait, so a second click can arrive while a request is still
  // out; it is dropped here.
  if (busy()) return;
  TFormChangeClient* ed = windows().FormChangeClient;
  if (!ed) return;
  // An empty id marks a new record. SaveClient passes it on as it is, and readAddresses sends no
  // request for it.
  dirs().id_client_ed.clear();
  ed->setWindowTitle(QStringLiteral("Добавить"));
  for (QLineEdit* e : {ed->Edit1, ed->Edit2, ed->Edit3, ed->Edit4, ed->Edit5}) e->clear();
  ed->resetAddresses(false);
  ed->exec();
  // Runs once the editor is closed, whether or not something was saved. The load comes before
  // ReloadClientsAndPost because that method builds its rows from lists(), which the load is given
  // to update.
  ReadClients();
  comboRead();
  ReloadClientsAndPost();
  refill(listsRefills().LoadPreCombo);
  WriteGridClient();
}

void TFormInst::SBEditClientClick() {
  if (busy()) return;
  BuildDirectoryPages();
  TFormChangeClient* ed = windows().FormChangeClient;
  const int row = SGClient->currentRow();
  // The blank row that writeGrid leaves in an empty grid has no id, so the handler stops before
  // opening the editor.
  const QString id = cellText(SGClient, row, directory::kClientIdRow);
  if (!ed || id.isEmpty()) return;
  // Must be set before ReadAddClientEmail and before the editor opens: the address requests and
  // SaveClient take the record's id from here.
  dirs().id_client_ed = id;
  ed->setWindowTitle(QStringLiteral("Изменить"));
  ed->resetAddresses(true);
  // The record's fields are taken before the addresses are asked for: the window takes
  // clicks during that wait, and a click may rewrite the grid under the remembered row.
  ed->Edit1->setText(cellText(SGClient, row, 1));
  ed->Edit2->setText(cellText(SGClient, row, 2));
  ed->Edit3->setText(cellText(SGClient, row, 3));
  ed->Edit4->setText(cellText(SGClient, row, 4));
  // This field comes from column 6, not 5, so the column numbers do not simply follow the editor's
  // fields.
  ed->Edit5->setText(cellText(SGClient, row, 6));
  ReadAddClientEmail();
  ed->exec();
  ReadClients();
  ReloadClientsAndPost();
  refill(listsRefills().LoadPreCombo);
  WriteGridClient();
}

void TFormInst::SpeedButton8Click() {
  if (busy()) return;
  TFormInstChangePost* ed = windows().FormInstChangePost;
  if (!ed) return;
  // Empty for a new post, as with a new client; SavePost stores the new id here when the result
  // brings one.
  dirs().id_post_ed.clear();
  ed->setWindowTitle(QStringLiteral("Добавить"));
  for (QLineEdit* e : {ed->Edit1, ed->Edit2, ed->Edit3, ed->Edit4, ed->Edit5, ed->Edit6}) e->clear();
  ed->resetAddresses(false);
  ed->exec();
  comboRead();
  ReadPost();
  ReloadClientsAndPost();
  refill(listsRefills().AddItemsCombo);
  WriteGridPost();
}

void TFormInst::SpeedButton10Click() {
  if (busy()) return;
  BuildDirectoryPages();
  TFormInstChangePost* ed = windows().FormInstChangePost;
  const int row = SGPost->currentRow();
  const QString id = cellText(SGPost, row, directory::kPostIdRow);
  if (!ed || id.isEmpty()) return;
  dirs().id_post_ed = id;
  ed->setWindowTitle(QStringLiteral("Изменить"));
  ed->resetAddresses(true);
  // the fields first: see the client editor
  ed->Edit1->setText(cellText(SGPost, row, 1));
  ed->Edit2->setText(cellText(SGPost, row, 2));
  ed->Edit3->setText(cellText(SGPost, row, 3));
  // Address and email are crossed here: Edit4 takes column 5 and Edit5 takes column 4, because the
  // posts grid has email before address.
  ed->Edit4->setText(cellText(SGPost, row, 5));
  ed->Edit5->setText(cellText(SGPost, row, 4));
  ed->Edit6->setText(cellText(SGPost, row, 7));
  ReadAddPostEmail();
  ed->exec();
  ReadPost();
  ReloadClientsAndPost();
  refill(listsRefills().AddItemsCombo);
  WriteGridPost();
}

namespace {

// Deleting or restoring the selected row of a directory grid: the flag, the question,
// then the routine that asks the service. False when nothing is to follow.
bool askDelete(QWidget* owner, QTableWidget* grid, int idColumn, const QString& what, QString* id,
               QString* flag) {
  // The flag is the state wanted, the opposite of the one shown. A cell holding "1" gives flag "0"
  // and a question starting with "Восстановить"; an empty cell gives "1" and "Удалить".
  const int row = grid->currentRow();
  *flag = cellText(grid, row, 8) != QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
  const QString prompt =
      (*flag == QLatin1String("1") ? QStringLiteral("Удалить ") : QStringLiteral("Восстановить ")) + what +
      QLatin1Char(':');
  *id = cellText(grid, row, idColumn);
  // Without an id there is no record to change, so no question is asked. The outputs are already
  // written at this point, and callers must use them only after true.
  if (id->isEmpty()) return false;
  // Only an explicit UiYes lets the caller go on; any other answer counts as a refusal.
  return Ui::ask(prompt + cellText(grid, row, 1) + QLatin1Char('?'), QStringLiteral("Предупреждение!"),
                 UiIcon::Warning, UiYes | UiNo, UiNo, owner) == UiYes;
}

// Marks the templates once the service took the change; a database failure shows the
// standard error box.
void markAfterAccept(QWidget* owner, Kind kind, const QString& id, const QString& flag) {
  // A failure here is only reported: the service has already taken the change, and the caller
  // still reloads the directory.
  QString error;
  if (!directory::markTemplates(kind, id, flag, &error)) Ui::error(error, owner);
}

}  // namespace

void TFormInst::SBDelClientClick() {
  if (busy()) return;
  BuildDirectoryPages();
  QString id, flag;
  if (!askDelete(this, SGClient, directory::kClientIdRow, QStringLiteral("клиента"), &id, &flag)) return;
  dirs().id_client_ed = id;
  // DeleteClients returns true for each outcome, so the lists and the grid are refreshed even
  // after an error.
  if (!DeleteClients(flag)) return;
  comboRead();
  ReloadClientsAndPost();
  refill(listsRefills().LoadPreCombo);
  WriteGridClient();
}

void TFormInst::SBDelPostClick() {
  if (busy()) return;
  BuildDirectoryPages();
  QString id, flag;
  if (!askDelete(this, SGPost, directory::kPostIdRow, QStringLiteral("пост"), &id, &flag)) return;
  dirs().id_post_ed = id;
  // Unlike the client case this can stop the handler: DeletePost returns false when the request
  // failed, and the lists and grid then stay as they are.
  if (!DeletePost(flag)) return;
  comboRead();
  ReloadClientsAndPost();
  refill(listsRefills().LoadPreCombo);
  refill(listsRefills().AddItemsCombo);
  WriteGridPost();
}

bool TFormInst::DeleteClients(const QString& delrec) {
  // Copied before the wait because the windows take clicks meanwhile; the request and the marking
  // of templates then use the same id even if dirs() changes.
  const QString id = dirs().id_client_ed, who = ident();
  const directory::DeleteResult r = withWait(this, QStringLiteral("Запрос к серверу..."), [id, delrec, who] {
    return directory::setDeleted(Kind::Clients, id, delrec, who);
  });
  using O = directory::DeleteResult::Outcome;
  if (r.outcome == O::Offline)
    ShowMainInfo2(kOffline);
  else if (r.outcome == O::Accepted)
    markAfterAccept(this, Kind::Clients, id, delrec);
  else
    ShowMainInfo2(QStringLiteral("Ошибка:") + r.error);
  // Reloads after every outcome. The load's own wait text replaces a message shown above only for
  // a time, since WaitText puts the earlier text back when it ends.
  ReadClients();
  return true;
}

bool TFormInst::DeletePost(const QString& delrec) {
  const QString id = dirs().id_post_ed, who = ident();
  const directory::DeleteResult r = withWait(this, QStringLiteral("Запрос к серверу..."), [id, delrec, who] {
    return directory::setDeleted(Kind::Posts, id, delrec, who);
  });
  using O = directory::DeleteResult::Outcome;
  // A failure shows an error box and skips the reload; being offline only writes to the panel and
  // goes on to ReadPost.
  if (r.outcome == O::Failed) {
    Ui::error(r.error, this);
    return false;
  }
  if (r.outcome == O::Offline)
    ShowMainInfo2(kOffline);
  else
    markAfterAccept(this, Kind::Posts, id, delrec);
  ReadPost();
  return true;
}

void TFormInst::CheckDelClientClick() {
  BuildDirectoryPages();
  // Set before the two calls below because writing the grid reads it, and the saved work space
  // should hold the new choice. No request is needed, as hidden records stay in the table.
  dirs().chek_hide_client = CheckDelClient->isChecked() ? 1 : 0;
  saveWorkSpace();
  WriteGridClient();
}

void TFormInst::CheckDelPostClick() {
  BuildDirectoryPages();
  dirs().chek_hide_post = CheckDelPost->isChecked() ? 1 : 0;
  saveWorkSpace();
  WriteGridPost();
}

void TFormInst::SGClientClick() {
  BuildDirectoryPages();
  SBDelClient->setText(cellText(SGClient, SGClient->currentRow(), 8) == QLatin1String("1")
                           ? QStringLiteral("Восстановить")
                           : QStringLiteral("Удалить"));
}

void TFormInst::SGClientDblClick() {
  if (busy()) return;
  // Opens the editor only when no client is being chosen and SpeedButton4 is disabled. Otherwise
  // the double click acts as a press of that button, which Qt ignores while it is disabled:
  // choosing with a disabled button therefore does nothing.
  if (!choosingClient() && !SpeedButton4->isEnabled())
    SBEditClientClick();
  else
    SpeedButton4->click();
}

void TFormInst::SGPostDblClick() {
  if (busy()) return;
  BuildDirectoryPages();
  // The cell is copied in both cases below, before any dialog opens. Its position comes from
  // currentCellChanged, which the first press of the double click has already triggered if the
  // cell changed.
  QApplication::clipboard()->setText(cellText(SGPost, dirs().s2_row, dirs().s2_col));
  if (!choosingClient() && !SpeedButton6->isEnabled())
    SpeedButton10Click();
  else
    SpeedButton6->click();
}

// ---- saving --------------------------------------------------------------------------------

void TFormInst::SaveClient() {
  TFormChangeClient* ed = windows().FormChangeClient;
  if (!ed) return;
  const QString id = dirs().id_client_ed, who = ident();
  // The fields are read on the window thread and passed by value, so the worker never touches a
  // widget and typing during the wait does not alter the request.
  const directory::ClientFields fields{ed->Edit1->text(), ed->Edit2->text(), ed->Edit3->text(),
                                       ed->Edit4->text(), ed->Edit5->text()};
  const directory::SaveResult r = withWait(this, QStringLiteral("Сохранение..."), [id, fields, who] {
    return directory::saveClient(id, fields, who);
  });
  if (!r.status.isEmpty()) ShowMainInfo2(r.status);
  // After a new record is saved the empty id is replaced, so that a second save or an added
  // address in the same open editor refers to this record.
  if (r.idChanged) dirs().id_client_ed = r.newId;
  // The list is loaded again before the confirmation appears, so the box comes up only when that
  // wait is over.
  if (r.reload) ReadClients();
  if (r.saved) Ui::inform(QStringLiteral("Данные сохранены!"), QString(), UiIcon::None, ed);
}

void TFormInst::SavePost() {
  TFormInstChangePost* ed = windows().FormInstChangePost;
  if (!ed) return;
  const QString id = dirs().id_post_ed, who = ident();
  // The editor's save handler has already normalized the weeks in Edit6, so this method must run
  // after that step.
  const directory::PostFields fields{ed->Edit1->text(), ed->Edit2->text(), ed->Edit3->text(),
                                     ed->Edit4->text(), ed->Edit5->text(), ed->Edit6->text()};
  const directory::SaveResult r = withWait(this, QStringLiteral("Сохранение..."), [id, fields, who] {
    return directory::savePost(id, fields, who);
  });
  if (!r.status.isEmpty()) ShowMainInfo2(r.status);
  // The open editor goes on with this id: AddPostEmail and ReadAddPostEmail use it as the owner of
  // the further addresses.
  if (r.idChanged) dirs().id_post_ed = r.newId;
  if (r.reload) ReadPost();
  if (r.saved) Ui::inform(QStringLiteral("Данные сохранены!"), QString(), UiIcon::None, ed);
}

// ---- further addresses ---------------------------------------------------------------------

namespace {

void readAddresses(TFormInst* w, QTableWidget* grid, Kind kind, const QString& ownerId) {
  // Emptied before anything else, so that a new record, or a request that fails, does not show the
  // addresses of the record edited before.
  grid->clearContents();
  grid->setRowCount(0);
  if (ownerId.isEmpty()) return;
  const QString who = ident();
  const directory::AddressesResult r =
      withWait(w, QStringLiteral("Загрузка доп. адресов..."),
               [kind, ownerId, who] { return directory::readAddresses(kind, ownerId, who); });
  if (!r.ok) {
    w->ShowMainInfo2(r.error);
    return;
  }
  // Row count and cells are set only after a good reply. Column 2 holds the email, which the post
  // editor tests before enabling its buttons, and column 3 the address id; two addresses give rows
  // numbered 1 and 2.
  grid->setRowCount(r.addresses.size());
  for (int n = 0; n < r.addresses.size(); ++n) {
    setCell(grid, n, 0, QString::number(n + 1));
    setCell(grid, n, 1, r.addresses[n].name);
    setCell(grid, n, 2, r.addresses[n].email);
    setCell(grid, n, 3, r.addresses[n].id);
  }
}

QString addAddress(TFormInst* w, Kind kind, const QString& owner, const QString& name, const QString& email) {
  const QString who = ident();
  // Returns a status text for the caller to show; an empty one means there is nothing to report.
  // The address grid is not refreshed here.
  return withWait(w, QStringLiteral("Сохранение..."), [kind, owner, name, email, who] {
    return directory::addAddress(kind, owner, name, email, who);
  });
}

QString removeAddress(TFormInst* w, Kind kind, const QString& address) {
  const QString who = ident();
  return withWait(w, QStringLiteral("Запрос к серверу..."),
                  [kind, address, who] { return directory::removeAddress(kind, address, who); });
}

}  // namespace

void TFormInst::ReadAddClientEmail() {
  // Does nothing when the editor window does not exist. The owner is the id in dirs(), so that
  // must be set first.
  if (TFormChangeClient* ed = windows().FormChangeClient)
    readAddresses(this, ed->StringGrid2, Kind::Clients, dirs().id_client_ed);
}

void TFormInst::ReadAddPostEmail() {
  if (TFormInstChangePost* ed = windows().FormInstChangePost)
    readAddresses(this, ed->StringGrid2, Kind::Posts, dirs().id_post_ed);
}

void TFormInst::AddClientEmail() {
  TFormAddEmail* add = windows().FormAddEmail;
  if (!add) return;
  // Edit4 of the address window supplies the name and Edit5 the email; both texts are taken before
  // the wait starts.
  const QString status =
      addAddress(this, Kind::Clients, dirs().id_client_ed, add->Edit4->text(), add->Edit5->text());
  if (!status.isEmpty()) ShowMainInfo2(status);
}

void TFormInst::AddPostEmail() {
  TFormAddEmail* add = windows().FormAddEmail;
  if (!add) return;
  const QString status =
      addAddress(this, Kind::Posts, dirs().id_post_ed, add->Edit4->text(), add->Edit5->text());
  if (!status.isEmpty()) ShowMainInfo2(status);
}

void TFormInst::DelClientEmail() {
  // The caller must have put the address id into id_clientmail_del. The grid is left alone, so the
  // caller reads the addresses again if it wants the change shown.
  const QString status = removeAddress(this, Kind::Clients, dirs().id_clientmail_del);
  if (!status.isEmpty()) ShowMainInfo2(status);
}

void TFormInst::DelPostEmail() {
  // Works on id_postmail_del, which the post editor sets just before this call and clears once the
  // addresses have been read again.
  const QString status = removeAddress(this, Kind::Posts, dirs().id_postmail_del);
  if (!status.isEmpty()) ShowMainInfo2(status);
}

// ---- the mail page's list ------------------------------------------------------------------

void TFormInst::ReloadClientsAndPost() {
  // The controls are looked up by objectName, and a missing one gives null, so only its own part
  // is skipped. Without CBMail the list falls back to clients.
  auto* grid = findChild<QTableWidget*>(QStringLiteral("PostAndClientGrid"));
  auto* kind = findChild<QComboBox*>(QStringLiteral("CBMail"));
  auto* combo5 = findChild<QComboBox*>(QStringLiteral("ComboBox5"));
  auto* newClient = findChild<QAction*>(QStringLiteral("N6"));
  const bool posts = kind && kind->currentText() == QStringLiteral("Посты");
  const QVector<postclient::MailListRow> rows = postclient::mailListRows(lists(), posts);
  // With no rows to show, the grid keeps its former content and N6 its former state.
  if (grid && !rows.isEmpty()) {
    grid->clearContents();
    grid->setRowCount(rows.size());
    // The flag goes to column 8, which needs nine columns; a wider grid is not cut down. Columns 3
    // to 7 stay empty after clearContents.
    if (grid->columnCount() < 9) grid->setColumnCount(9);
    for (int k = 0; k < rows.size(); ++k) {
      setCell(grid, k, 0, rows[k].number);
      setCell(grid, k, 1, rows[k].name);
      setCell(grid, k, 2, rows[k].id);
      setCell(grid, k, 8, rows[k].flag);
    }
    if (newClient) newClient->setEnabled(!posts);
  }
  if (combo5) {
    combo5->clear();
    combo5->addItems(postclient::comboBox5Items(lists()));
    // The first entry is selected after each refill, so an earlier choice is not kept; an empty
    // list gives -1, meaning no selection.
    combo5->setCurrentIndex(combo5->count() > 0 ? 0 : -1);
  }
  if (auto* view = findChild<QTextBrowser*>(QStringLiteral("WebBrowser1"))) view->clear();
  if (grid) {
    // With no current row the first one is used. ReadMailTema is then called with the id from
    // column 2, but only if that row has a name, so a blank row starts nothing.
    const int row = grid->currentRow() >= 0 ? grid->currentRow() : 0;
    if (!cellText(grid, row, 1).isEmpty()) ReadMailTema(cellText(grid, row, 2));
  }
}
