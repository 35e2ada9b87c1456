// Main window members that make, edit and remove post templates on the requests tab,
// and that add, change and delete posts without the tools window.
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <stdexcept>

#include "app/Db.h"
#include "app/Directories.h"
#include "app/FormInst.h"
#include "app/FormInstChangePost.h"
#include "app/FormMain.h"
#include "app/PostClientLists.h"
#include "app/ServiceWait.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Windows.h"
#include "common/Seams.h"
#include "common/myfunc.h"
#include "invoices/ClientBook.h"
#include "invoices/ClientGrid.h"
#include "invoices/InvoiceGlobals.h"
#include "requests/FormNameShablonPost.h"
#include "requests/PostLists.h"
#include "requests/PostSample.h"
#include "requests/PostTemplates.h"
#include "requests/RequestBookGrid.h"
#include "requests/RequestBooks.h"
#include "requests/RequestsGlobals.h"
#include "requests/WhilePainting.h"

namespace {

// Null widgets are skipped, so a caller may list a button that does not exist.
void enable(std::initializer_list<QWidget*> widgets, bool on) {
  for (QWidget* w : widgets)
    if (w) w->setEnabled(on);
}

// Sets the item with the combo's signals blocked, so handlers connected to it do not run. An index
// outside the items, including 0 on an empty combo, leaves the selection alone.
void selectQuietly(QComboBox* c, int index) {
  if (!c || index < 0 || index >= c->count()) return;
  const QSignalBlocker block(c);
  c->setCurrentIndex(index);
}

// Item 0 of the chooser stands for no post, so the id list is one shorter: item 3 reads entry 2. A
// null chooser, no selection or an item past the id list gives an empty string, which the callers
// below take as "no post chosen".
QString chosenPostId(const QComboBox* chooser) {
  const int item = chooser ? chooser->currentIndex() : 0;
  return item > 0 ? tv::lists().id_post_combo.value(item - 1) : QString();
}

}  // namespace

// Drops everything known of the previous template and file before it asks for a workbook.
// Cancelling the file dialog therefore leaves an emptied page with the chosen post set, not the
// earlier state.
void TFormMain::SBAddShablonPostClick() {
  auto& g = tv::requests();
  const QString postId = chosenPostId(SBComboPost);
  if (postId.isEmpty()) return;
  const QString postName = SBComboPost->currentText();
  const int k = g.Tab_index;
  g.shablon_post_name.clear();
  g.idshabpost_global.clear();
  // The per-page lists may be shorter than the page index. An entry that does not exist needs no
  // clearing, so here the lists are not extended, unlike in the edit and remove handlers.
  if (k < g.fileexcel_global.size()) g.fileexcel_global[k].clear();
  if (k < g.postmail_global.size()) g.postmail_global[k].clear();
  g.idpost_date.clear();
  g.open_mail_file.clear();
  g.id_global_post_shablon.clear();
  g.post_name = postName;
  g.idpost_global = postId;
  g.post_vubor = true;
  ClearShablonPost();
  SGMainSvhModel->clearCells();
  tv::requestbooks::repaintBook(this, 0);
  EditShablonPost->clear();
  ButtWork->setEnabled(false);
  ButtCloseSh->setEnabled(true);
  // The workbook filter comes first: the dialog preselects it.
  const QString file = tv::Ui::chooseOpenFile(
      QStringLiteral("Открыть файл"), QStringLiteral("./"),
      QStringLiteral("Excel (*.xlsx *.xls *.xls*);;Text file (*.txt);;All files (*)"), this);
  if (file.isEmpty()) return;
  LoadPostSample(file, QStringLiteral("first: "), QStringLiteral("last: "));
}

// Reads the workbook on a worker, then either reports the failure or fills the grid and the first
// and last data rows. The two captions are only the prefixes of the PanFR and PanLS texts.
void TFormMain::LoadPostSample(const QString& file, const QString& firstCaption, const QString& lastCaption) {
  auto& g = tv::requests();
  tv::inv().col_next = 0;
  tv::inv().row_next = 0;
  // Marks the first row as unknown; in this method only a successful read replaces it.
  g.fr_zap = -1;
  // the sample always goes to the first page, so the roles saved are assigned on it
  PageControl4->setCurrentIndex(0);
  // Set directly as well, because setCurrentIndex emits no change signal when page 0 is already
  // the current one.
  g.Tab_index = 0;
  enable({ButtWork, ButtSaveZapros, ButtSendZapros}, false);
  enable({ButtSavePost, ButtCloseSh}, true);
  g.file_excel_shablon = file;
  PanelInfo->setText(QStringLiteral("Загрузка и обработка Excel: ") + file);
  // The template buttons take no press while the sample loads and get their states back
  // after it.
  const bool addOn = SBAddShablonPost->isEnabled(), editOn = SBEditShablonPost->isEnabled(),
             delOn = SBDelShablonPost->isEnabled();
  enable({SBAddShablonPost, SBEditShablonPost, SBDelShablonPost, SGMainSvh}, false);
  // An empty range makes the bar a busy indicator: the number of rows is not known until the read
  // ends.
  ProgressBar1->setRange(0, 0);
  ProgressBar1->setVisible(true);
  const tv::Outcome<tv::clientbook::RawSheet> read = tv::runWhilePainting<tv::clientbook::RawSheet>(
      [file] { return tv::clientbook::readClientSheet(file); });
  ProgressBar1->setVisible(false);
  SGMainSvh->setEnabled(true);
  SBAddShablonPost->setEnabled(addOn);
  SBEditShablonPost->setEnabled(editOn);
  SBDelShablonPost->setEnabled(delOn);
  if (!read.value) {
    if (read.error == QString::fromUtf8(tv::excel::kNoExcelMessage)) {
      // No converter for the sample's format: nothing was loaded.
      tv::Ui::inform(read.error, QString(), tv::UiIcon::None, this);
      PanelInfo->clear();
    } else {
      PanelInfo->setText(QStringLiteral("Ошибка открытия файла:") + file);
    }
    // Takes back the enabling of ButtSavePost done before the read, as there is no sample to save.
    // Closing stays possible.
    enable({ButtSavePost, ButtSaveZapros, ButtSendZapros}, false);
    ButtCloseSh->setEnabled(true);
  } else {
    const tv::clientbook::RawSheet& sheet = *read.value;
    PageControl4->setTabText(0, sheet.sheetName);
    tv::inv().col_next = sheet.cols;
    tv::inv().row_next = sheet.rows;
    ClearSelectShablon(0);
    // The date column, text and flag belong to the workbook loaded before, so they are reset
    // before the new one is shown.
    g.date_cl = 0;
    g.date_txt.clear();
    g.date_bol = false;
    tv::requestbooks::fillSample(*SGMainSvhModel, sheet);
    // The bounds are worked out from the sheet as read, not from the grid, and kept in the globals
    // as well as shown in the labels.
    const tv::requestbooks::SampleRows rows = tv::requestbooks::sampleRows(sheet);
    g.fr_zap = rows.first;
    g.ls_zap = rows.last;
    PanFR->setText(firstCaption + QString::number(g.fr_zap));
    PanLS->setText(lastCaption + QString::number(g.ls_zap));
    PanelInfo->setText(QStringLiteral("Файл загружен: ") + file);
  }
  EdDate->setText(QStringLiteral("0"));
  selectQuietly(CBTypeContry, 0);
  selectQuietly(CBTypeVal, 0);
  tv::requestbooks::repaintBook(this, 0);
}

void TFormMain::ButtSavePostClick() {
  if (tv::waitingOnWorker()) return;  // the last save's upload still waits
  auto& g = tv::requests();
  // Both conditions are needed to save under the known name: a name left in the globals while the
  // combo stands on item 0 still goes through the name window.
  if (!g.shablon_post_name.isEmpty() && CBShablons->currentIndex() > 0) {
    SavePostShablon();
  } else if (TFormNameShablonPost* name = tv::windows().FormNameShablonPost) {
    // The callback must be set before exec, which returns only when the name window closes; the
    // save runs from inside that window.
    name->save = [this] { return SavePostShablon(); };
    name->exec();
    name->EditShablon->clear();
  }
  SBAddShablonPost->setEnabled(true);
  enable({SBEditShablonPost, SBDelShablonPost}, false);
}

// Unlike the post chooser, the template combo shares its index with the cb_shablons_post lists, so
// j is used without subtracting one. Item 0 is no template and is refused.
void TFormMain::SBEditShablonPostClick() {
  auto& g = tv::requests();
  const int j = CBShablons->currentIndex();
  if (chosenPostId(SBComboPost).isEmpty() || CBShablons->count() < g.cb_shablons_post_id.size() || j <= 0 ||
      g.cb_shablons_post_id.value(j).isEmpty())
    return;
  // The page index can lie past the end of fileexcel_global, so the loop below pads it with empty
  // strings: with k = 2 and one entry, two are appended and index 2 becomes valid.
  const int k = g.Tab_index;
  g.idshabpost_global = g.cb_shablons_post_id.value(j);
  g.id_global_post_shablon = g.cb_shablons_post_idglobal.value(j);
  while (g.fileexcel_global.size() <= k) g.fileexcel_global.append(QString());
  g.fileexcel_global[k] = g.cb_shablons_post_excel.value(j);
  // Takes no arguments, so the template's ids and workbook have to be in the globals before this
  // call.
  ReadPostShablon();
  ButtSavePost->setEnabled(true);
  // No other template can be started, opened or removed during the edit; ButtSavePostClick enables
  // adding again.
  enable({SBAddShablonPost, SBEditShablonPost, SBDelShablonPost}, false);
}

// Removes the selected template on the service first, then marks it in the local table, then
// refreshes the lists and closes the page.
void TFormMain::SBDelShablonPostClick() {
  if (tv::waitingOnWorker()) return;  // a request waits: nothing more is sent meanwhile
  auto& g = tv::requests();
  const int j = CBShablons->currentIndex();
  const QString postId = chosenPostId(SBComboPost);
  if (postId.isEmpty() || j <= 0 || g.cb_shablons_post_id.value(j).isEmpty()) return;
  const int k = g.Tab_index;
  const QString id = g.cb_shablons_post_id.value(j);
  g.idshabpost_global = id;
  while (g.fileexcel_global.size() <= k) g.fileexcel_global.append(QString());
  g.fileexcel_global[k] = g.cb_shablons_post_excel.value(j);
  // An answer other than Yes ends it, but the globals set above already name this template and
  // keep doing so.
  if (tv::Ui::ask(QStringLiteral("Удалить шаблон:[") + CBShablons->itemText(j) + QStringLiteral("] ?"),
                  QStringLiteral("Предупреждение!"), tv::UiIcon::Warning, tv::UiYes | tv::UiNo, tv::UiNo,
                  this) != tv::UiYes)
    return;
  // The service knows the template by its global id, the local table by its own Id. Keeping this
  // call ahead of the update means a refusal leaves the local row unmarked and still listed.
  tv::posttpl::DelShablonPost(g.cb_shablons_post_idglobal.value(j));  // a failure ends it here
  QSqlQuery q(tv::Db::connection(tv::DbFile::Sett));
  // The row is kept and only flagged. A failed update throws, so the refill and the closing below
  // are not reached.
  q.prepare(QStringLiteral("UPDATE ShablonsPost SET DelTrue=1 WHERE Id=?"));
  q.addBindValue(id.toLongLong());
  if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
  RefillShablons(postId);
  // The tools window's list of the post's templates held the removed one: it is emptied
  // until that window fills it again.
  if (TFormInst* inst = tv::windows().FormInst) myfunc::ClearTableGrid(inst->SGShablons);
  ButtCloseShClick();
}

// Rereads the posts after a change. The tools window and the refill hook are both optional, but
// ShablonComboPost runs in either case, after them.
void TFormMain::ReloadPostsR() {
  TFormInst* inst = tv::windows().FormInst;
  if (inst) {
    inst->ReadPost();
    inst->ReadAllComp();
  }
  if (tv::listsRefills().AddItemsCombo) tv::listsRefills().AddItemsCombo();
  ShablonComboPost();
}

void TFormMain::SBAddPostClick() {
  TFormInstChangePost* ed = tv::windows().FormInstChangePost;
  if (!ed) return;
  // An empty id goes with a new post; SBEditPostClick puts the id of the post being changed here.
  // It is set before the window opens.
  tv::dirs().id_post_ed.clear();
  ed->setWindowTitle(QStringLiteral("Добавить"));
  ed->resetAddresses(false);
  for (QLineEdit* e : {ed->Edit1, ed->Edit2, ed->Edit3, ed->Edit4, ed->Edit5, ed->Edit6}) e->clear();
  ed->exec();
  ReloadPostsR();
}

void TFormMain::SBEditPostClick() {
  const QString id = chosenPostId(SBComboPost);
  TFormInstChangePost* ed = tv::windows().FormInstChangePost;
  TFormInst* inst = tv::windows().FormInst;
  if (id.isEmpty() || !ed) return;
  tv::dirs().id_post_ed = id;
  ed->setWindowTitle(QStringLiteral("Изменить"));
  ed->resetAddresses(true);
  if (inst) inst->ReadAddPostEmail();
  const QVector<QStringList>& posts = tv::shell().start.load_post;
  // load_post is stored field by field: the outer index is the field, the inner one the post. The
  // loop does not stop at a match, so of entries with the same id the last one fills the edits.
  for (int j = 0; j < posts.value(tv::directory::kPostIdRow).size(); ++j) {
    if (posts[tv::directory::kPostIdRow][j] != id) continue;
    ed->Edit1->setText(posts.value(1).value(j));
    ed->Edit2->setText(posts.value(2).value(j));
    ed->Edit3->setText(posts.value(3).value(j));
    // The edits do not follow the field order: Edit4 takes field 5, Edit5 field 4 and Edit6 field
    // 7. Keep this crossing when adding a field.
    ed->Edit4->setText(posts.value(5).value(j));
    ed->Edit5->setText(posts.value(4).value(j));
    ed->Edit6->setText(posts.value(7).value(j));
  }
  ed->exec();
  ReloadPostsR();
}

void TFormMain::SBDelPostClick() {
  const QString id = chosenPostId(SBComboPost);
  TFormInst* inst = tv::windows().FormInst;
  if (id.isEmpty() || !inst) return;
  // DeletePost receives no post id as an argument, so the id is stored here before the call.
  tv::dirs().id_post_ed = id;
  if (tv::Ui::ask(QStringLiteral("Удалить пост:[") + SBComboPost->currentText() + QStringLiteral("] ?"),
                  QStringLiteral("Предупреждение!"), tv::UiIcon::Warning, tv::UiYes | tv::UiNo, tv::UiNo,
                  this) != tv::UiYes)
    return;
  if (!tv::Connectivity::online()) {
    // nothing can be deleted: the templates stay as they are and nothing is reloaded
    PanelInfo->setText(QStringLiteral("Нет соединения с интернетом"));
    return;
  }
  // the templates are marked removed only once the service took the deletion
  if (!inst->DeletePost(QStringLiteral("1"))) return;
  ReloadPostsR();
}

// Returns nothing: the template's id, name and workbook go into the globals, the workbook under
// the current page.
void TFormMain::ListPostShablon() {
  auto& g = tv::requests();
  if (g.idpost_global.isEmpty()) {
    tv::Ui::inform(QStringLiteral("Не выбран пост"), QString(), tv::UiIcon::Information, this);
    return;
  }
  // Cleared before the query, so a post without templates leaves all three values empty instead of
  // those of the post before it.
  g.shablon_post_name.clear();
  g.idshabpost_global.clear();
  while (g.fileexcel_global.size() <= g.Tab_index) g.fileexcel_global << QString();
  g.fileexcel_global[g.Tab_index].clear();
  // Every row read leaves its values; the last one stays.
  for (const tv::postlists::TemplateRow& t :
       tv::postlists::postTemplates(tv::Db::connection(tv::DbFile::Sett), g.idpost_global)) {
    g.idshabpost_global = t.id;
    g.shablon_post_name = t.name;
    g.fileexcel_global[g.Tab_index] = t.fileExcel;
  }
}
