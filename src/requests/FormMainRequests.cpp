// Main window members of the warehouse requests: the tab "Обработка запросов (Склады)",
// its request books and their grids, and the post template store's entry points.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include "app/Db.h"
#include "app/EventHooks.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/ShellGlobals.h"
#include "app/Widgets.h"
#include "invoices/ClientGrid.h"
#include "requests/PostTemplates.h"
#include "requests/RequestBookGrid.h"
#include "requests/RequestBooks.h"
#include "requests/RequestsGlobals.h"

namespace {

using tv::named;
using tv::requestbooks::GridItem;

// The resting colour of the first and last row panels.
const QColor kInfoBk(0xFF, 0xFF, 0xE1);
// The colour of a panel that is armed and waits for a click in the grid.
const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kWindowColour(0xFF, 0xFF, 0xFF);

void setPanelColour(QLabel* panel, const QColor& colour) {
  if (!panel) return;
  QPalette p = panel->palette();
  // Only the Window role changes, the rest of the label's palette is kept. A label does not paint
  // that role by itself, so the automatic fill is switched on as well.
  p.setColor(QPalette::Window, colour);
  panel->setPalette(p);
  panel->setAutoFillBackground(true);
}

QLabel* panel(QWidget* parent, const char* name, const QString& caption) {
  auto* l = named<QLabel>(parent, name, caption);
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Raised);
  l->setAlignment(Qt::AlignCenter);
  // Room for four more characters is reserved, so a row number growing from 0 to several digits
  // does not push the neighbouring controls aside.
  l->setMinimumWidth(l->fontMetrics().horizontalAdvance(caption + QStringLiteral("0000")) + 8);
  setPanelColour(l, kInfoBk);
  return l;
}

QToolButton* tool(QWidget* parent, const char* name, const QString& caption, const QString& hint) {
  auto* b = named<QToolButton>(parent, name, caption) | tv::tip(hint);
  b->setAutoRaise(true);
  return b;
}

// Left clicks (and double clicks) on a label or an edit of the tab; the event goes on.
void onLeftClicks(QWidget* control, TFormMain* main, std::function<void()> click,
                  std::function<void()> doubleClick = {}) {
  tv::onEvent(control, main, [click, doubleClick](QEvent* event) {
    // A click counts when the button is released, not when it is pressed.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      click();
    if (event->type() == QEvent::MouseButtonDblClick && doubleClick) doubleClick();
    return false;
  });
}

}  // namespace

void TFormMain::BuildRequestsTab() {
  // PageControl4 doubles as the mark that the tab is built. A second call would otherwise create
  // the controls again and connect the handlers twice.
  if (PageControl4) return;
  auto* l = new QVBoxLayout(TabSheet5);
  l->setContentsMargins(2, 2, 2, 2);

  // choosers, template and post buttons, forms, first and last row
  auto* top = new QHBoxLayout;
  SBComboPost = named<QComboBox>(TabSheet5, "SBComboPost");
  SBComboPost->addItem(QStringLiteral("Не выбран пост"));
  SBComboPost->setMinimumContentsLength(18);
  SBAddPost = tool(TabSheet5, "SBAddPost", QStringLiteral("Добавить"), QStringLiteral("Добавить пост"));
  SBEditPost = tool(TabSheet5, "SBEditPost", QStringLiteral("Изменить"), QStringLiteral("Изменить пост"));
  SBDelPost = tool(TabSheet5, "SBDelPost", QStringLiteral("Удалить"), QStringLiteral("Удалить пост"));
  CBShablons = named<QComboBox>(TabSheet5, "CBShablons");
  CBShablons->addItem(QStringLiteral("Не выбран шаблон"));
  CBShablons->setMinimumContentsLength(22);
  // The edit is a child of the combo box and covers its text, so it can show a name that is not
  // the current item, such as the post's name when no template was recognised.
  EditShablonPost = named<QLineEdit>(CBShablons, "EditShablonPost");
  EditShablonPost->setReadOnly(true);
  EditShablonPost->setAlignment(Qt::AlignCenter);
  EditShablonPost->setFrame(false);
  // the line edit kept over the combo box's text area
  tv::onEvent(CBShablons, this, [this](QEvent* event) {
    if (event->type() == QEvent::Resize && EditShablonPost) {
      const int button = CBShablons->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
      // The arrow stays uncovered: with a combo box 200 wide and a scroll bar extent of 17 the
      // edit is 200 - 17 - 6 = 177 wide. The lower limit of 10 keeps the width positive in a very
      // narrow box.
      EditShablonPost->setGeometry(2, 2, std::max(10, CBShablons->width() - button - 6),
                                   CBShablons->height() - 4);
    }
    return false;
  });
  SBAddShablonPost = tool(TabSheet5, "SBAddShablonPost", QStringLiteral("Новый шаблон"),
                          QStringLiteral("Новый шаблон поста"));
  SBEditShablonPost = tool(TabSheet5, "SBEditShablonPost", QStringLiteral("Изменить шаблон"),
                           QStringLiteral("Изменить шаблон поста"));
  SBDelShablonPost = tool(TabSheet5, "SBDelShablonPost", QStringLiteral("Удалить шаблон"),
                          QStringLiteral("Удалить шаблон поста"));
  ButtSavePost =
      tool(TabSheet5, "ButtSavePost", QStringLiteral("Сохранить шаблон"), QStringLiteral("Сохранить шаблон"));
  CBTypeContry = named<QComboBox>(TabSheet5, "CBTypeContry") | tv::tip(QStringLiteral("Тип страны"));
  // The order of the items is a contract: the index is saved with a template and also picks the
  // country column in ReadPostShablon, so new forms may go only at the end, together with that
  // table.
  CBTypeContry->addItems({QStringLiteral("Русское полное"), QStringLiteral("English full"),
                          QStringLiteral("Буквенный код (2)"), QStringLiteral("Буквенный код (3)")});
  CBTypeVal = named<QComboBox>(TabSheet5, "CBTypeVal") | tv::tip(QStringLiteral("Тип валюты"));
  // This index is saved with a template too, and templates read back later rely on the same order.
  CBTypeVal->addItems({QStringLiteral("Русское полное"), QStringLiteral("Англ. сокращение")});
  PanFR = panel(TabSheet5, "PanFR", QStringLiteral("пер.: 0"));
  PanLS = panel(TabSheet5, "PanLS", QStringLiteral("пос.: 0"));
  onLeftClicks(PanFR, this, [this] { PanFRClick(); });
  onLeftClicks(PanLS, this, [this] { PanLSClick(); });
  // the post and the template with their buttons, then the forms and the first and last row
  auto* top2 = new QHBoxLayout;
  for (QWidget* w :
       std::initializer_list<QWidget*>{SBComboPost, SBAddPost, SBEditPost, SBDelPost, CBShablons})
    top->addWidget(w);
  for (QWidget* w : std::initializer_list<QWidget*>{SBAddShablonPost, SBEditShablonPost, SBDelShablonPost,
                                                    ButtSavePost, CBTypeContry, CBTypeVal, PanFR, PanLS})
    top2->addWidget(w);
  top->addStretch();
  top2->addStretch();
  l->addLayout(top);
  l->addLayout(top2);
  // SBAddPost stays enabled because a post can be added with none chosen. The others wait for
  // SBComboPostChange or CBShablonsClick to switch them on.
  for (QWidget* w : std::initializer_list<QWidget*>{SBEditPost, SBDelPost, SBAddShablonPost,
                                                    SBEditShablonPost, SBDelShablonPost, ButtSavePost})
    w->setEnabled(false);

  // the books
  PageControl4 = named<QTabWidget>(TabSheet5, "PageControl4");
  TabSheet6 = named<QWidget>(PageControl4, "TabSheet6");
  auto* bl = new QVBoxLayout(TabSheet6);
  bl->setContentsMargins(0, 0, 0, 0);
  // Book 0 has a fixed page whose grid lasts as long as the tab, while the pages after it are
  // deleted by CloseTabPost. Replies are also laid out in this grid.
  SGMainSvh = tv::requestbooks::makeBookView(this, TabSheet6, 0, true);
  SGMainSvhModel = qobject_cast<tv::ClientGridModel*>(SGMainSvh->model());
  // Seven columns and five rows, labels included; ButtCloseShClick returns the grid to the same
  // size.
  SGMainSvhModel->setSize(7, 5);
  bl->addWidget(SGMainSvh);
  PageControl4->addTab(TabSheet6, QStringLiteral("Книга"));
  l->addWidget(PageControl4, 1);

  // the popup of every book grid
  PMCellSvh = new QMenu(this);
  PMCellSvh->setObjectName(QStringLiteral("PMCellSvh"));
  // Each entry holds the address of the window's action pointer, so one loop both creates the
  // action and stores it in its member.
  struct Item {
    QAction** action;
    const char* name;
    const char* caption;
    void (TFormMain::*handler)();
  };
  const Item items[] = {
      {&N45, "N45", "Код ТН ВЭД", &TFormMain::N45Click},
      {&N46, "N46", "Описание (Наименование)", &TFormMain::N46Click},
      {&N47, "N47", "ИТС (Индекс таможенной стоимости)", &TFormMain::N47Click},
      {&N48, "N48", "Ед. измерения", &TFormMain::N48Click},
      {&N49, "N49", "Производитель", &TFormMain::N49Click},
      {&N52, "N52", "Бренд/Торговая марка", &TFormMain::N52Click},
      {&N50, "N50", "Страна", &TFormMain::N50Click},
      {&N51, "N51", "Валюта", &TFormMain::N51Click},
      {&N53, "N53", "Признак сезонности", &TFormMain::N53Click},
      {&N54, "N54", "Описание группы", &TFormMain::N54Click},
      {&N55, "N55", "Первая строка", &TFormMain::N55Click},
      {&N56, "N56", "Последняя строка", &TFormMain::N56Click},
  };
  for (const Item& it : items) {
    // The separator parts the items that give a column its meaning from the two that mark rows.
    if (it.action == &N55) PMCellSvh->addSeparator();
    QAction* a = PMCellSvh->addAction(QString::fromUtf8(it.caption));
    a->setObjectName(QString::fromLatin1(it.name));
    *it.action = a;
    // The table is a local that is gone when this method returns, so the handler is copied and
    // then captured by value.
    const auto handler = it.handler;
    connect(a, &QAction::triggered, this,
            [this, handler] { tv::runGuarded(this, [&] { (this->*handler)(); }); });
  }

  // the reply and request buttons, the reply's date
  auto* bottom = new QHBoxLayout;
  SpeedButton11 = named<QPushButton>(TabSheet5, "SpeedButton11", QStringLiteral("Открыть ответ"));
  PanDate = named<QLabel>(TabSheet5, "PanDate", QStringLiteral("Дата")) |
            tv::tip(QStringLiteral("Только для обработки ответов файла"));
  PanDate->setFrameShape(QFrame::Panel);
  PanDate->setMinimumWidth(PanDate->fontMetrics().horizontalAdvance(PanDate->text()) + 16);
  PanDate->setAlignment(Qt::AlignCenter);
  setPanelColour(PanDate, kWindowColour);
  EdDate = named<QLineEdit>(TabSheet5, "EdDate", QStringLiteral("0"));
  EdDate->setReadOnly(true);
  EdDate->setMaximumWidth(EdDate->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
  DateTimePicker1 = named<QDateTimeEdit>(TabSheet5, "DateTimePicker1");
  DateTimePicker1->setDisplayFormat(QStringLiteral("dd.MM.yyyy H:mm:ss"));
  DateTimePicker1->setCalendarPopup(true);
  ButtWork = named<QPushButton>(TabSheet5, "ButtWork", QStringLiteral("Обработать ответ"));
  ButtCloseSh = named<QPushButton>(TabSheet5, "ButtCloseSh", QStringLiteral("Закрыть"));
  ButtSaveZapros = named<QPushButton>(TabSheet5, "ButtSaveZapros", QStringLiteral("Сохранить запрос"));
  ButtSendZapros = named<QPushButton>(TabSheet5, "ButtSendZapros", QStringLiteral("Отправить запрос"));
  for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton11, PanDate, EdDate, DateTimePicker1, ButtWork,
                                                    ButtCloseSh, ButtSaveZapros, ButtSendZapros})
    bottom->addWidget(w);
  bottom->addStretch();
  l->addLayout(bottom);
  // These stay off until a template, a request or a reply gives them something to work on.
  for (QWidget* w : std::initializer_list<QWidget*>{ButtWork, ButtCloseSh, ButtSaveZapros, ButtSendZapros})
    w->setEnabled(false);

  connect(SpeedButton11, &QPushButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SpeedButton11Click(); }); });
  connect(ButtWork, &QPushButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { ButtWorkClick(); }); });
  connect(ButtCloseSh, &QPushButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { ButtCloseShClick(); }); });
  connect(ButtSaveZapros, &QPushButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { ButtSaveZaprosClick(); }); });
  connect(ButtSendZapros, &QPushButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { ButtSendZaprosClick(); }); });
  const std::pair<QToolButton*, void (TFormMain::*)()> tools[] = {
      {SBAddShablonPost, &TFormMain::SBAddShablonPostClick},
      {ButtSavePost, &TFormMain::ButtSavePostClick},
      {SBEditShablonPost, &TFormMain::SBEditShablonPostClick},
      {SBDelShablonPost, &TFormMain::SBDelShablonPostClick},
      {SBAddPost, &TFormMain::SBAddPostClick},
      {SBEditPost, &TFormMain::SBEditPostClick},
      {SBDelPost, &TFormMain::SBDelPostClick}};
  // The handler is copied into a named capture because a structured binding cannot be captured
  // directly before C++20.
  for (const auto& [button, handler] : tools)
    connect(button, &QToolButton::clicked, this,
            [this, h = handler] { tv::runGuarded(this, [&] { (this->*h)(); }); });
  // The activated signal comes from the user's choice only, so setting the item in code does not
  // start a conversion.
  connect(CBTypeContry, &QComboBox::activated, this,
          [this] { tv::runGuarded(this, [this] { CBTypeContryChange(); }); });
  connect(CBTypeVal, &QComboBox::activated, this,
          [this] { tv::runGuarded(this, [this] { CBTypeValChange(); }); });
  connect(DateTimePicker1, &QDateTimeEdit::dateTimeChanged, this,
          [this] { tv::runGuarded(this, [this] { DateTimePicker1Change(); }); });
  // Connected after book 0's page was added, since adding the first page already emits
  // currentChanged and would run the handler on a half built tab. Later page changes made in code
  // do run it.
  connect(PageControl4, &QTabWidget::currentChanged, this,
          [this] { tv::runGuarded(this, [this] { PageControl4Change(); }); });
  connect(SBComboPost, &QComboBox::activated, this,
          [this] { tv::runGuarded(this, [this] { SBComboPostChange(); }); });
  connect(CBShablons, &QComboBox::activated, this, [this] {
    // Applying the template comes first, and CBShablonsSelect then records the index for the book.
    // If applying it throws, the old choice stays recorded.
    tv::runGuarded(this, [this] {
      CBShablonsClick();
      CBShablonsSelect();
    });
  });
  // The post chooser is filled when the tab comes to the front, not while it is being built.
  connect(MainPage, &QTabWidget::currentChanged, this, [this](int) {
    if (MainPage->currentWidget() == TabSheet5) tv::runGuarded(this, [this] { TabSheet5Show(); });
  });
  onLeftClicks(
      EditShablonPost, this, [this] { EditShablonPostClick(); }, [this] { EditShablonPostDblClick(); });
  onLeftClicks(
      PanDate, this, [this] { PanDateClick(); }, [this] { PanDateDblClick(); });
}

void TFormMain::ClearSelectShablon(int book) { tv::requests().clearLayout(book); }

void TFormMain::CloseTabPost() {
  // Pages go from the last one back, and book 0's page is never removed. With three pages, indexes
  // 2 and 1 are deleted and the loop stops at a count of 1.
  while (PageControl4->count() > 1) {
    // The page is fetched before removeTab, which takes it out of the tabs without deleting it.
    QWidget* page = PageControl4->widget(PageControl4->count() - 1);
    // Removing the current page emits currentChanged, so PageControl4Change can run in the middle
    // of this loop and move Tab_index.
    PageControl4->removeTab(PageControl4->count() - 1);
    delete page;  // its grid and model with it, so their names are free again
  }
  PageControl4->setTabText(0, QStringLiteral("Книга"));
}

// Clears the current book only, the one Tab_index points at.
void TFormMain::ClearZapros() { tv::requestbooks::clearZapros(tv::requests().Tab_index); }

// Closing every request book and the reply on the tab.
void TFormMain::ButtCloseShClick() {
  auto& req = tv::requests();
  ++req.reply_generation;  // a run still going leaves the emptied page alone
  // This depends on Tab_index, so it has to come before the index is reset at the end of the
  // method.
  ClearZapros();
  ClearShablonPost();
  if (CBShablons) {
    const QSignalBlocker block(CBShablons);
    CBShablons->clear();
  }
  tv::requestbooks::releaseBooks();
  // Takes the tab out of reply mode, after which CBShablonsClick applies templates again and
  // EditShablonPostClick opens the list.
  req.work_file_post = false;
  SGMainSvhModel->clearCells();
  SGMainSvhModel->setSize(7, 5);
  req.idpost_date.clear();
  req.open_mail_file.clear();
  if (EditShablonPost) EditShablonPost->clear();
  // With no post id NewReadShablon returns at once, and with no template id ReadPostShablon stops
  // before its query, so nothing of the closed book can be applied by a later call.
  req.idpost_global.clear();
  req.post_name.clear();
  req.shablon_post_name.clear();
  req.idshabpost_global.clear();
  req.id_global_post_shablon.clear();
  CloseTabPost();
  // Lifts the lock that keeps CBShablonsClick from enabling the template buttons.
  tv::requestBookRows().lock_shablons = false;
  for (QWidget* w : std::initializer_list<QWidget*>{SBAddShablonPost, SBEditShablonPost, SBDelShablonPost,
                                                    ButtSendZapros, ButtSaveZapros, ButtWork, ButtCloseSh})
    if (w) w->setEnabled(false);
  if (SBComboPost) SBComboPost->setEnabled(true);
  // Set after CloseTabPost, whose page changes may have written another index.
  req.Tab_index = 0;
  tv::requestbooks::repaintBook(this, 0);
}

// The reset of the applied template: the date column, book 0's layout and the choosers
// at item 0, without running their handlers.
void TFormMain::ClearShablonPost() {
  auto& req = tv::requests();
  req.date_cl = 0;
  req.date_txt.clear();
  // Only book 0 is cleared, whatever page is shown; the layouts of other books are left to their
  // own callers.
  ClearSelectShablon(0);
  if (EdDate) EdDate->setText(QStringLiteral("0"));
  for (QComboBox* c : {CBTypeContry, CBTypeVal, SBComboPost, CBShablons}) {
    // An emptied chooser has no item 0 to return to.
    if (!c || c->count() == 0) continue;
    const QSignalBlocker block(c);
    c->setCurrentIndex(0);
  }
}

void TFormMain::AddRequestRow(int book, const tv::RequestRowInput& in) {
  const int r = tv::requestbooks::appendRequestRow(book, in);
  // Row 0 holds labels and is never a request row, so 0 means that no row was added.
  if (r == 0) return;
  // A book can receive rows before it has a page. Its grid is then missing, nothing is drawn and
  // the book is flagged instead; the flag list is indexed without being grown, so it must already
  // reach this book.
  const tv::BookGrid grid = tv::requestbooks::bookGrid(this, book);
  if (grid)
    tv::requestbooks::showRequestRow(*grid.model, book, r);
  else
    tv::requests().new_zapros_bol[book] = true;
}

void TFormMain::SGMainSvhMouseMove(int col, int row) {
  auto& g = tv::requests();
  const int k = g.Tab_index;
  // The lists per book grow on demand: with book 2 current and one entry present, the list is
  // resized to 3 and the new entries start at 0.
  if (g.glcol_svh.size() <= k) g.glcol_svh.resize(k + 1);
  if (g.glrow_svh.size() <= k) g.glrow_svh.resize(k + 1);
  // Mouse moves arrive in quick succession, so the book is repainted only when the pointer has
  // entered another cell.
  const bool moved = g.glcol_svh[k] != col || g.glrow_svh[k] != row;
  g.glcol_svh[k] = col;
  g.glrow_svh[k] = row;
  if (moved) tv::requestbooks::repaintBook(this, k);
}

void TFormMain::SGMainSvhSelectCell(int col, int row) {
  auto& g = tv::requests();
  SGMainSvhMouseMove(col, row);
  // The selected cell is kept apart from the one under the mouse. Copy and paste use this pair,
  // while the popup items use glcol_svh and glrow_svh, which follow the pointer.
  g.gcol2 = col;
  g.grow2 = row;
}

void TFormMain::SGMainSvhClick() {
  auto& g = tv::requests();
  const int k = g.Tab_index;
  const tv::BookGrid grid = tv::requestbooks::bookGrid(this, k);
  if (!grid) return;
  const QModelIndex current = grid.view->currentIndex();
  // The view counts its cells from 0 without the labels, the model counts them as row and column
  // 0. The view's cell (0, 0) is therefore cell (1, 1) here.
  if (current.isValid()) SGMainSvhMouseMove(current.column() + 1, current.row() + 1);
  const int col = g.glcol_svh.value(k), row = g.glrow_svh.value(k);
  // Armed by PanDateClick: this one click chooses the reply's date column, and the flag is dropped
  // so that later clicks are ordinary ones.
  if (g.date_bol) {
    g.date_cl = col;
    g.date_bol = false;
    if (EdDate) EdDate->setText(QString::number(col));
    // A reply is laid out in book 0's grid, so the text comes from that model. Row 1 is the
    // sheet's own first row, not the label row 0.
    g.date_txt = SGMainSvhModel->cell(g.gcol2, 1);
    setPanelColour(PanDate, kWindowColour);
    if (PanDate) PanDate->setToolTip(SGMainSvhModel->cell(g.gcol2, g.grow2));
  }
  if (g.frs_rw.size() <= k) g.frs_rw.resize(k + 1);
  if (g.lst_rw.size() <= k) g.lst_rw.resize(k + 1);
  // A missing entry reads as false here, so the index below is reached only when the list is long
  // enough. Only one of the two flags can be set, because the panel clicks drop each other's.
  if (g.frs_b1.value(k)) {
    g.frs_rw[k] = row;
    g.frs_b1[k] = false;
    PanFR->setText(QStringLiteral("пер.: ") + QString::number(row));
    setPanelColour(PanFR, kInfoBk);
  }
  // Works like the first row above; the number stored is the grid row, so 2 means the second row
  // of the sheet.
  if (g.lst_b1.value(k)) {
    g.lst_rw[k] = row;
    g.lst_b1[k] = false;
    PanLS->setText(QStringLiteral("пос.: ") + QString::number(row));
    setPanelColour(PanLS, kInfoBk);
  }
  tv::requestbooks::repaintBook(this, k);
}

bool TFormMain::SGMainSvhKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // Control must be the only modifier, with the keypad flag ignored: Ctrl+Shift+V is left to
  // others.
  if ((modifiers & ~Qt::KeypadModifier) != Qt::ControlModifier) return false;
  auto& g = tv::requests();
  QClipboard* clip = QGuiApplication::clipboard();
  if (key == Qt::Key_V) {
    // The whole clipboard text goes into one cell; tabs and line breaks in it are not split over
    // neighbouring cells.
    SGMainSvhModel->setCell(g.gcol2, g.grow2, clip->text());
    return true;
  }
  if (key == Qt::Key_C) {
    clip->setText(SGMainSvhModel->cell(g.gcol2, g.grow2));
    return true;
  }
  return false;
}

void TFormMain::WriteGridSvhHead() {
  auto& g = tv::requests();
  const tv::BookGrid grid = tv::requestbooks::bookGrid(this, g.Tab_index);
  // The header is derived from the book's current roles, so callers run this after changing a role
  // or a form.
  if (grid) tv::requestbooks::WriteGridSvhHead(*grid.model, g, g.Tab_index);
}

namespace {

void gridItem(TFormMain* w, GridItem item) {
  auto& g = tv::requests();
  const int k = g.Tab_index;
  const tv::BookGrid grid = tv::requestbooks::bookGrid(w, k);
  if (!grid) return;
  // The item acts on the cell last under the mouse. An unknown position is passed as -1, since 0
  // would mean the label row or column.
  const tv::requestbooks::ItemResult r = tv::requestbooks::applyGridItem(
      *grid.model, g, k, item, g.glcol_svh.value(k, -1), g.glrow_svh.value(k, -1));
  // An empty caption means that the item did not touch that row, so the label keeps its text.
  if (!r.frCaption.isEmpty()) w->PanFR->setText(r.frCaption);
  if (!r.lsCaption.isEmpty()) w->PanLS->setText(r.lsCaption);
  if (r.changed) tv::requestbooks::repaintBook(w, k);
}

}  // namespace

void TFormMain::N45Click() { gridItem(this, GridItem::N45); }
void TFormMain::N46Click() { gridItem(this, GridItem::N46); }
void TFormMain::N47Click() { gridItem(this, GridItem::N47); }
void TFormMain::N48Click() { gridItem(this, GridItem::N48); }
void TFormMain::N49Click() { gridItem(this, GridItem::N49); }
void TFormMain::N52Click() { gridItem(this, GridItem::N52); }
void TFormMain::N50Click() { gridItem(this, GridItem::N50); }
void TFormMain::N51Click() { gridItem(this, GridItem::N51); }
void TFormMain::N53Click() { gridItem(this, GridItem::N53); }
void TFormMain::N54Click() { gridItem(this, GridItem::N54); }
void TFormMain::N55Click() { gridItem(this, GridItem::N55); }
void TFormMain::N56Click() { gridItem(this, GridItem::N56); }

void TFormMain::PanFRClick() {
  auto& g = tv::requests();
  const int k = g.Tab_index;
  // Both lists are grown because both are written below, whichever panel was clicked.
  if (g.frs_b1.size() <= k) g.frs_b1.resize(k + 1);
  if (g.lst_b1.size() <= k) g.lst_b1.resize(k + 1);
  // A second click on the panel disarms it without choosing a row.
  g.frs_b1[k] = !g.frs_b1[k];
  setPanelColour(PanFR, g.frs_b1[k] ? kYellow : kInfoBk);
  // The other panel is disarmed, or the next click in the grid would set the first and the last
  // row to the same number.
  g.lst_b1[k] = false;
  setPanelColour(PanLS, kInfoBk);
}

void TFormMain::PanLSClick() {
  auto& g = tv::requests();
  const int k = g.Tab_index;
  if (g.frs_b1.size() <= k) g.frs_b1.resize(k + 1);
  if (g.lst_b1.size() <= k) g.lst_b1.resize(k + 1);
  // The mirror of PanFRClick: arming the last row drops a waiting first row.
  g.lst_b1[k] = !g.lst_b1[k];
  setPanelColour(PanLS, g.lst_b1[k] ? kYellow : kInfoBk);
  g.frs_b1[k] = false;
  setPanelColour(PanFR, kInfoBk);
}

namespace {

// A form converter on the book of the selected page, then its grid and header row.
void convertBook(TFormMain* w, bool country) {
  auto& g = tv::requests();
  // With no page the current index is -1, which is taken as book 0.
  const int k = std::max(0, w->PageControl4->currentIndex());
  const tv::BookGrid grid = tv::requestbooks::bookGrid(w, k);
  // The count includes the header row, so data begins at row 2 and a count below 2 means there is
  // nothing to convert.
  if (g.new_zapros_cnt.value(k) >= 2) {
    const QSqlDatabase db = tv::Db::connection(tv::DbFile::Sett);
    if (country)
      tv::requestbooks::convertCountries(db, k, w->CBTypeContry->currentIndex());
    else
      tv::requestbooks::convertCurrencies(db, k, w->CBTypeVal->currentIndex());
    // The converters work on the stored rows and are not given the grid, so it has to be written
    // again from those rows to show the new form.
    if (grid) tv::requestbooks::rewriteGrid(*grid.model, g, k);
  }
  // Runs even without rows, because the header still has to follow the book's layout.
  w->WriteGridSvhHead();
  tv::requestbooks::repaintBook(w, g.Tab_index);
}

}  // namespace

void TFormMain::CBTypeContryChange() { convertBook(this, true); }
void TFormMain::CBTypeValChange() { convertBook(this, false); }

void TFormMain::DateTimePicker1Change() {
  // Stored with the year first, unlike the day first format on screen, so the texts sort in order
  // of time.
  tv::requests().idpost_date = DateTimePicker1->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool TFormMain::SavePostShablon() {
  // A missing tab or chooser counts as book 0 or form 0, so the method can be called before the
  // tab is built.
  return tv::posttpl::savePostShablon(PageControl4 ? std::max(0, PageControl4->currentIndex()) : 0,
                                      CBTypeContry ? CBTypeContry->currentIndex() : 0,
                                      CBTypeVal ? CBTypeVal->currentIndex() : 0, this);
}

void TFormMain::RebuildShablonPost() {
  tv::posttpl::RebuildShablonPost(tv::Db::connection(tv::DbFile::Sett), tv::posttpl::templateFolder(),
                                  tv::shell().start.LogSync);
}

void TFormMain::SavePostShablonGlobal() { tv::posttpl::SavePostShablonGlobal(); }
void TFormMain::UpdatePostShablonGlobal() { tv::posttpl::UpdatePostShablonGlobal(); }
