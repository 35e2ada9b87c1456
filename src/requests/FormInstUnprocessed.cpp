// The tools window's "Не обработанные файлы" page: the mail attachments of posts or
// clients not processed yet (or all), with the actions on a post's reply file — open it
// in the spreadsheet application, run the template upload again, open it on the requests
// tab for processing by hand, or mark it "Проверен".
#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <memory>

#include "app/Db.h"
#include "app/Directories.h"
#include "app/DirectoriesUi.h"
#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/GridCells.h"
#include "app/Guard.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "app/Windows.h"
#include "common/RuFormat.h"
#include "invoices/ClientGrid.h"
#include "mail/MailStore.h"
#include "requests/RequestsGlobals.h"
#include "requests/UnprocessedFiles.h"

using namespace tv;
using unprocessed::Attachment;

namespace {

// Columns 0 to 4 are shown. Columns 5 to 10 are hidden and carry the row's data: owner id, stored
// date, attachment id, two blanks and the processed flag as the text "True" or "False". The
// delegate and chosen() address these by number, so a moved column has to be moved there too.
constexpr int kCols = 11;

// Unprocessed rows in blue, the others in black; a selected cell light blue; the text
// 2 pixels from the cell's left and top edges.
class AttachmentDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Paints the whole cell without calling the base class, so neither the style's own selection
  // colours nor a focus frame appear.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The flag is compared as text in hidden column 10 of the same row. Only an exact "False"
    // counts as pending, so the blank row of an empty list is drawn in black.
    const bool pending = index.model()->index(index.row(), 10).data().toString() == QLatin1String("False");
    p->save();
    p->fillRect(option.rect, option.state & QStyle::State_Selected ? QColor(151, 209, 249)
                                                                   : option.palette.base().color());
    p->setPen(pending ? QColor(Qt::blue) : QColor(Qt::black));
    p->drawText(option.rect.adjusted(2, 2, -1, -1), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                index.data().toString());
    p->restore();
  }
};

// The shown date of a stored DateMail text.
QString shownDate(const QString& stored) {
  // Only the first 19 characters are parsed, which drops fractions of a second: "2024-03-05
  // 14:07:09.250" is read as "2024-03-05 14:07:09". A text that does not parse is shown as stored
  // rather than lost.
  const QDateTime d = QDateTime::fromString(stored.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  return d.isValid() ? ru::formatDateTime(d) : stored;
}

// The name of a directory entry by its id (column `idCol`), "" when not there.
QString nameOf(const QTableWidget* grid, int idCol, const QString& id) {
  // An empty id is refused up front because it would equal the blank id cell of an unfilled row.
  // Otherwise the first matching row wins and its column 1 is the name.
  if (!grid || id.isEmpty()) return QString();
  for (int r = 0; r < grid->rowCount(); ++r)
    if (cellText(grid, r, idCol) == id) return cellText(grid, r, 1);
  return QString();
}

}  // namespace

// Builds the page once, on first need. StringGrid6 doubles as the "already built" mark, so
// handlers and ReadNonFile can call this freely before touching the controls.
void TFormInst::BuildUnprocessedPage() {
  if (StringGrid6) return;
  BuildDirectoryPages();
  auto* page = qobject_cast<QBoxLayout*>(TabSheet4->layout());
  if (!page) page = new QVBoxLayout(TabSheet4);
  auto* top = new QHBoxLayout;
  ComboBox4 = named<QComboBox>(TabSheet4, "ComboBox4");
  // The items and the start index are set before the signals are connected further down, so
  // filling the box does not start ComboBox4Change and a database read. Index 0 means clients and
  // index 1 posts; the handlers test these numbers.
  ComboBox4->addItems({QStringLiteral("Клиенты"), QStringLiteral("Посты")});
  ComboBox4->setCurrentIndex(0);
  CheckBox11 = named<QCheckBox>(TabSheet4, "CheckBox11", QStringLiteral("Показать все"));
  SpeedButton25 = named<QToolButton>(TabSheet4, "SpeedButton25", QStringLiteral("Открыть"));
  SpeedButton18 = named<QToolButton>(TabSheet4, "SpeedButton18", QStringLiteral("Открыть в Excel"));
  SpeedButton19 = named<QToolButton>(TabSheet4, "SpeedButton19", QStringLiteral("Обработать"));
  // The page starts on clients, where the toolbar actions are off; ComboBox4Change enables them
  // for posts.
  for (QToolButton* b : {SpeedButton25, SpeedButton18, SpeedButton19}) b->setEnabled(false);
  top->addWidget(ComboBox4);
  top->addWidget(CheckBox11);
  top->addStretch(1);
  top->addWidget(SpeedButton25);
  top->addWidget(SpeedButton18);
  top->addWidget(SpeedButton19);
  page->addLayout(top);
  StringGrid6 = named<QTableWidget>(TabSheet4, "StringGrid6");
  StringGrid6->setColumnCount(kCols);
  StringGrid6->setRowCount(1);
  // Five labels suffice because the remaining columns are hidden below; the row number and the
  // owner's name have blank headings.
  StringGrid6->setHorizontalHeaderLabels({QString(), QString(), QStringLiteral("Прикрепленный файл"),
                                          QStringLiteral("Дата и тема письма"), QStringLiteral("Причина")});
  StringGrid6->verticalHeader()->hide();
  const int widths[5] = {35, 180, 200, 300, 300};
  for (int c = 0; c < 5; ++c) StringGrid6->setColumnWidth(c, widths[c]);
  for (int c = 5; c < kCols; ++c) StringGrid6->setColumnHidden(c, true);
  StringGrid6->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid6->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid6->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid6->setItemDelegate(new AttachmentDelegate(StringGrid6));
  StringGrid6->setContextMenuPolicy(Qt::ActionsContextMenu);
  N2 = new QAction(QStringLiteral("Обработать"), StringGrid6);
  N2->setObjectName(QStringLiteral("N2"));
  N4 = new QAction(QStringLiteral("Проверен"), StringGrid6);
  N4->setObjectName(QStringLiteral("N4"));
  StringGrid6->addAction(N2);
  StringGrid6->addAction(N4);
  page->addWidget(StringGrid6, 1);

  // Wraps a member function in a slot without parameters, so signals that pass an index, a state
  // or a cell position can all use it. The handler pointer is captured by value because the slot
  // outlives this method.
  auto guarded = [this](void (TFormInst::*handler)()) {
    return [this, handler] { runGuarded(this, [this, handler] { (this->*handler)(); }); };
  };
  connect(ComboBox4, &QComboBox::currentIndexChanged, this, guarded(&TFormInst::ComboBox4Change));
  connect(CheckBox11, &QCheckBox::clicked, this, guarded(&TFormInst::CheckBox11Click));
  connect(SpeedButton18, &QToolButton::clicked, this, guarded(&TFormInst::SpeedButton18Click));
  connect(SpeedButton19, &QToolButton::clicked, this, guarded(&TFormInst::SpeedButton19Click));
  connect(SpeedButton25, &QToolButton::clicked, this, guarded(&TFormInst::SpeedButton25Click));
  connect(N2, &QAction::triggered, this, guarded(&TFormInst::N2Click));
  connect(N4, &QAction::triggered, this, guarded(&TFormInst::N4Click));
  connect(StringGrid6, &QTableWidget::cellDoubleClicked, this, guarded(&TFormInst::StringGrid6DblClick));
  // Switching to the page reloads the list each time. The page is compared by widget and not by
  // index, so the order of the tabs does not matter.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
    if (PageControl1->widget(index) == TabSheet4) runGuarded(this, [this] { TabSheet4Show(); });
  });
}

// Works in three steps: read the filter on the window thread, query on the calling thread, fill
// the grid on the window thread. This lets a worker thread call it without touching widgets
// itself.
void TFormInst::ReadNonFile() {
  // The query runs on the calling thread's own connection; the list is filled on the
  // window thread.
  bool posts = false, all = false;
  // The lambda writes to locals by reference and they are used on the next line, so this call has
  // to finish before it returns. The same holds for `rows` in the second call.
  directory::runOnThreadOf(this, [this, &posts, &all] {
    BuildUnprocessedPage();
    posts = ComboBox4->currentIndex() == 1;
    all = CheckBox11->isChecked();
  });
  const QVector<Attachment> rows = unprocessed::attachments(Db::connection(DbFile::Sett), posts, all);
  directory::runOnThreadOf(this, [this, &rows, posts] {
    // Keeps the grid's own signals quiet while the rows are replaced.
    const QSignalBlocker block(StringGrid6);
    StringGrid6->clearContents();
    // One row is kept even for an empty result. Its cells have no items after clearContents(), so
    // its file name is empty and the row actions do nothing with it.
    StringGrid6->setRowCount(std::max<int>(1, rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
      const Attachment& a = rows[r];
      // Owner ids are looked up in the post or the client directory grid, which is why this runs
      // on the window thread. An owner absent from the directory leaves the name blank but the row
      // stays.
      const QString name = posts ? nameOf(SGPost, directory::kPostIdRow, a.ownerId)
                                 : nameOf(SGClient, directory::kClientIdRow, a.ownerId);
      // The order must match kCols and the column numbers in chosen(). The date goes in twice:
      // formatted with the subject in column 3 for reading, and as stored in column 6 for the file
      // path and the post date.
      const QString cells[kCols] = {QString::number(r + 1),
                                    name,
                                    a.fileName,
                                    shownDate(a.dateMail) + u' ' + a.tema,
                                    a.koments,
                                    a.ownerId,
                                    a.dateMail,
                                    a.id,
                                    QString(),
                                    QString(),
                                    a.executed ? QStringLiteral("True") : QStringLiteral("False")};
      for (int c = 0; c < kCols; ++c) StringGrid6->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    shell().start.LogSync.append(QStringLiteral("Загрузка не обработанных файлов:Ok"));
  });
}

void TFormInst::TabSheet4Show() { ReadNonFile(); }

void TFormInst::ComboBox4Change() {
  BuildUnprocessedPage();
  const bool posts = ComboBox4->currentIndex() == 1;
  // The toolbar follows the mode, but the context menu and the double click stay active for
  // clients, so each handler also checks the mode itself.
  for (QToolButton* b : {SpeedButton25, SpeedButton18, SpeedButton19}) b->setEnabled(posts);
  ReadNonFile();
}

void TFormInst::CheckBox11Click() { ReadNonFile(); }

namespace {

// The selected row as an attachment; `ok` false without a usable file name (a name
// holding a folder, or an owner id that cannot name one, is never used).
struct Chosen {
  bool ok = false;
  Attachment a;
};

// Rebuilds the attachment from the grid's cells, so no separate list has to be kept in step with
// the rows. The subject and the processed flag are not restored; code using the result must not
// rely on them.
Chosen chosen(const TFormInst* w) {
  Chosen c;
  const int row = w->StringGrid6->currentRow();
  c.a.fileName = cellText(w->StringGrid6, row, 2);
  c.a.koments = cellText(w->StringGrid6, row, 4);
  c.a.ownerId = cellText(w->StringGrid6, row, 5);
  c.a.dateMail = cellText(w->StringGrid6, row, 6);
  c.a.id = cellText(w->StringGrid6, row, 7);
  c.ok = !c.a.fileName.isEmpty() && unprocessed::usableName(c.a.fileName, c.a.ownerId);
  return c;
}

}  // namespace

// Opens the file without changing its processed state. The double click comes here too, which is
// how a client's attachment is opened while the toolbar button is disabled.
void TFormInst::SpeedButton18Click() {
  BuildUnprocessedPage();
  const Chosen c = chosen(this);
  if (!c.ok || !unprocessed::isWorkbookName(c.a.fileName)) return;
  // A client's attachment lies in the client's folder, where the mail fetch keeps it.
  const bool clients = ComboBox4->currentIndex() == 0;
  const QString path = unprocessed::filePath(
      mail::mailDataFolder(), clients ? unprocessed::Folder::Client : unprocessed::Folder::Post, c.a);
  if (!QFileInfo(path).isFile()) return;
  Ui::openFile(path);
}

// Runs the stored reply through the main window's ReadOtvetPost again and marks it processed on
// success. Only workbooks in posts mode qualify, and the list is reloaded even when the file is
// not on disk.
void TFormInst::SpeedButton19Click() {
  BuildUnprocessedPage();
  TFormMain* main = windows().FormMain;
  const Chosen c = chosen(this);
  if (!c.ok || !unprocessed::isWorkbookName(c.a.fileName) || ComboBox4->currentIndex() != 1) return;
  const QString path = unprocessed::filePath(mail::mailDataFolder(), unprocessed::Folder::Post, c.a);
  if (main && QFileInfo(path).isFile()) {
    RequestsGlobals& g = requests();
    // Set before the read and tested after it: the attachment is marked processed only if the flag
    // is still true once ReadOtvetPost returns.
    g.true_read_file = true;
    g.idpost_global = c.a.ownerId;
    g.idpost_date = unprocessed::postDate(c.a.dateMail);
    g.silent_mode = 1;  // until a reply is next opened on the requests tab
    // Resets the template and the current post in a destructor, so this happens even if
    // ReadOtvetPost throws. The inner block ends its life before the result is examined.
    struct Clear {
      TFormMain* main;
      ~Clear() {
        main->ClearShablonPost();
        requests().idpost_global.clear();
      }
    };
    {
      Clear clear{main};
      main->ReadOtvetPost(path);
    }
    // `c` is a copy taken before the read, so its id is still the right one whatever the read did
    // to the globals.
    if (g.true_read_file) unprocessed::markProcessed(Db::connection(DbFile::Sett), c.a.id);
  }
  ReadNonFile();
}

// Hands the file over for work by hand: it loads the file, switches the main window to its
// requests tab and closes this window. Nothing is marked processed here; the attachment's id is
// left in open_mail_file instead.
void TFormInst::SpeedButton25Click() {
  BuildUnprocessedPage();
  TFormMain* main = windows().FormMain;
  const Chosen c = chosen(this);
  if (!main || !c.ok || !unprocessed::isWorkbookName(c.a.fileName) || ComboBox4->currentIndex() != 1) return;
  RequestsGlobals& g = requests();
  g.idpost_global = c.a.ownerId;
  g.idpost_date = unprocessed::postDate(c.a.dateMail);
  const QString path =
      unprocessed::filePath(mail::mailDataFolder(), unprocessed::Folder::OtherWhenNoOwner, c.a);
  if (!QFileInfo(path).isFile()) return;
  // The previous contents of the main grid are cleared only once the file is known to exist, so a
  // missing file does not wipe work on screen.
  if (main->SGMainSvhModel) main->SGMainSvhModel->clearCells();
  // The globals are filled before NewReadShablon runs. Setting silent_mode to 0 ends the silent
  // state that SpeedButton19Click leaves behind.
  g.open_mail_file = c.a.id;
  g.silent_mode = 0;
  g.file_open_for_post = path;
  main->NewReadShablon(path);
  if (main->MainPage && main->TabSheet5) main->MainPage->setCurrentWidget(main->TabSheet5);
  for (QWidget* w : std::initializer_list<QWidget*>{main->ButtWork, main->ButtCloseSh})
    if (w) w->setEnabled(true);
  close();
}

// The menu item is not disabled for clients; the mode check inside SpeedButton19Click turns it
// into a no-op there.
void TFormInst::N2Click() { SpeedButton19Click(); }

// Marks a post's attachment as processed on the user's word, without opening the file or checking
// that it exists. The reload then shows the stored state.
void TFormInst::N4Click() {
  BuildUnprocessedPage();
  const Chosen c = chosen(this);
  if (c.ok && !c.a.id.isEmpty() && ComboBox4->currentIndex() == 1)
    unprocessed::markProcessed(Db::connection(DbFile::Sett), c.a.id);
  ReadNonFile();
}

void TFormInst::StringGrid6DblClick() {
  if (!cellText(StringGrid6, StringGrid6->currentRow(), 2).isEmpty()) SpeedButton18Click();
}
