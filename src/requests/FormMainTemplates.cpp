// Main window members of the post template choice on the requests tab: the post and
// template choosers, applying a template to a request book, recognising a reply opened
// by hand, the date column of a reply and the books' templates after "Обработка".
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
#include "app/FormMain.h"
#include "app/PostClientLists.h"
#include "app/Ui.h"
#include "excel/Workbook.h"
#include "invoices/ClientGrid.h"
#include "requests/PostTemplates.h"
#include "requests/ReplyMatch.h"
#include "requests/RequestBookGrid.h"
#include "requests/RequestBooks.h"
#include "requests/RequestsGlobals.h"
#include "requests/WhilePainting.h"

namespace {

// Marks PanDate while it waits for a click that picks the date column.
const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kWindowColour(0xFF, 0xFF, 0xFF);

void setPanelColour(QLabel* panel, const QColor& colour) {
  if (!panel) return;
  QPalette p = panel->palette();
  p.setColor(QPalette::Window, colour);
  panel->setPalette(p);
  panel->setAutoFillBackground(true);
}

// Sets a chooser's item in code: its handlers do not run.
void selectQuietly(QComboBox* c, int index) {
  // An index out of range leaves the current item alone. A template holding the value 7 for a
  // chooser of four items changes nothing, and a -1 from a failed search does not empty the
  // selection.
  if (!c || index < 0 || index >= c->count()) return;
  const QSignalBlocker block(c);
  c->setCurrentIndex(index);
}

void enable(std::initializer_list<QWidget*> widgets, bool on) {
  for (QWidget* w : widgets)
    if (w) w->setEnabled(on);
}

// Item 0 is the "not chosen" line and has no id, so item 3 stands for the id at index 2. An item
// beyond the list gives an empty id.
QString postIdOfItem(int item) { return item > 0 ? tv::lists().id_post_combo.value(item - 1) : QString(); }

// The grid labels of a sheet shown in a book: row numbers and "n [letters]".
void labelGrid(tv::ClientGridModel& grid) {
  for (int r = 1; r < grid.RowCount(); ++r) grid.setCell(0, r, QString::number(r));
  // Labels start at 1 in both directions, and the corner cell (0, 0) is left as it is.
  for (int c = 1; c < grid.ColCount(); ++c) grid.setCell(c, 0, tv::requestbooks::plainHeader(c));
}

// A sheet's values into a grid of its own size (+ the header row and column) in one
// assignment; error values stay empty.
void fillGrid(tv::ClientGridModel& grid, const tv::reply::ReplySheet& sheet, int rowCount) {
  const int cols = sheet.cols() + 1;
  // Cells are stored row by row. With four sheet columns cols is 5, so column 2 of row 3 lands at
  // 3 * 5 + 2 = 17. The size is widened before the multiplication, which keeps a large sheet from
  // overflowing int.
  QVector<QString> cells(qsizetype(cols) * rowCount);
  // rowCount may differ from the sheet: extra grid rows stay empty, and sheet rows beyond it are
  // dropped.
  for (int r = 1; r < rowCount && r <= sheet.rows(); ++r)
    for (int c = 1; c <= sheet.cols(); ++c) cells[qsizetype(r) * cols + c] = sheet.text(c, r);
  grid.assign(cols, rowCount, std::move(cells));
  // The assignment leaves row 0 and column 0 empty, so the labels are written after it.
  labelGrid(grid);
}

}  // namespace

void TFormMain::ShablonComboPost() {
  const QStringList& names = tv::lists().name_post_combo;
  // The chooser holds one item more than the list. When the counts agree it is left alone, so
  // showing the tab again keeps the chosen post.
  if (!SBComboPost || names.isEmpty() || SBComboPost->count() == names.size() + 1) return;
  const QSignalBlocker block(SBComboPost);
  SBComboPost->clear();
  SBComboPost->addItem(QStringLiteral("Не выбран пост"));
  SBComboPost->addItems(names);
  SBComboPost->setCurrentIndex(0);
}

void TFormMain::RefillShablons(const QString& postId) {
  auto& g = tv::requests();
  const QSignalBlocker block(CBShablons);
  CBShablons->clear();
  CBShablons->addItem(QStringLiteral("Не выбран шаблон"));
  // The four lists run parallel to the chooser, with an empty entry for item 0, so the chooser's
  // index can be used on them directly. They must be refilled together with it.
  g.cb_shablons_post_id = QStringList{QString()};
  g.cb_shablons_post_excel = QStringList{QString()};
  g.cb_shablons_post_idglobal = QStringList{QString()};
  g.cb_shablons_post_name = QStringList{QString()};
  QSqlQuery q(tv::Db::connection(tv::DbFile::Sett));
  q.prepare(
      QStringLiteral("SELECT Id,IdPost,DateShablon,ShablonNames,FileExcel,DelTrue,IdGlobal FROM ShablonsPost "
                     "WHERE IdPost=? AND DelTrue=0 ORDER BY Id"));
  // Books remember their template by its index in this chooser, so the query's fixed order by Id
  // matters to PageControl4Change as well.
  q.addBindValue(postId);
  if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
  while (q.next()) {
    CBShablons->addItem(q.value(3).toString());
    g.cb_shablons_post_id << q.value(0).toString();
    g.cb_shablons_post_excel << q.value(4).toString();
    g.cb_shablons_post_idglobal << q.value(6).toString();
    g.cb_shablons_post_name << q.value(3).toString();
  }
}

void TFormMain::SBComboPostChange() {
  auto& g = tv::requests();
  const int item = SBComboPost->currentIndex();
  if (item <= 0) {
    g.idpost_global.clear();
  } else {
    EditShablonPost->clear();
    g.idpost_global = postIdOfItem(item);
    g.post_name = SBComboPost->currentText();
    RefillShablons(g.idpost_global);
    QString remembered;
    // CBShablonsClick keeps these entries, which let a post come back with the template last used
    // for it.
    for (const tv::TWorkShablon& w : g.SaveWorkPost)
      if (w.idpost == g.idpost_global) remembered = w.idshabl;
    // An id that is no longer among the post's templates gives -1, and the chooser then falls back
    // to item 0.
    const int at = remembered.isEmpty() ? -1 : int(g.cb_shablons_post_id.indexOf(remembered));
    if (at > 0) {
      g.shablon_post_name = CBShablons->itemText(at);
      EditShablonPost->setText(g.shablon_post_name);
      selectQuietly(CBShablons, at);
    } else {
      selectQuietly(CBShablons, 0);
    }
    SBAddShablonPost->setEnabled(true);
    if (CBShablons->currentIndex() > 0) enable({SBEditPost, SBDelPost}, true);
    // A reply is already open and was waiting for its post. With a remembered template for that
    // post the reply is read again and matched.
    if (g.work_file_post) {
      if (!remembered.isEmpty()) NewReadShablon(g.file_open_for_post);
      ButtWork->setEnabled(true);
    }
  }
  if (item <= 0)
    enable({SBAddShablonPost, SBEditPost, SBDelPost, SBEditShablonPost, SBDelShablonPost}, false);
  // with no post chosen every template button stays off, whatever CBShablons still shows
  if (item > 0 && !g.work_file_post && CBShablons->currentIndex() > 0)
    enable({SBEditShablonPost, SBDelShablonPost}, true);
}

void TFormMain::PageControl4Change() {
  auto& g = tv::requests();
  // Set before the early return, because the other handlers take their book from Tab_index even
  // when no request has been loaded.
  g.Tab_index = std::max(0, PageControl4->currentIndex());
  const int k = g.Tab_index;
  if (tv::requestbooks::bookCount() == 0 || k >= g.new_zapros_post.size()) return;
  const tv::PostClientLists& l = tv::lists();
  // The chooser holds names and the book holds an id, so the id is first turned into a name. An
  // unknown id gives an empty name, which ends at item 0 unless an item is blank.
  const int at = int(l.id_post_combo.indexOf(g.new_zapros_post[k]));
  const QString name = at >= 0 ? l.name_post_combo.value(at) : QString();
  int item = 0;
  for (int i = 1; i < SBComboPost->count(); ++i)
    if (SBComboPost->itemText(i) == name) item = i;  // the last equal item
  selectQuietly(SBComboPost, item);
  // Without a known post there are no templates to list, so the template chooser keeps its
  // contents.
  if (SBComboPost->currentIndex() <= 0) return;
  RefillShablons(g.new_zapros_post[k]);
  // A book with no recorded choice reads as 0, the "not chosen" item.
  const int choice = g.select_shablons_post.value(k);
  // The list may have become shorter since the index was recorded, for example after a template
  // was deleted.
  if (choice >= CBShablons->count()) {
    selectQuietly(CBShablons, 0);
    EditShablonPost->clear();
    ButtSaveZapros->setEnabled(false);
  } else {
    selectQuietly(CBShablons, choice);
    EditShablonPost->setText(g.cb_shablons_post_name.value(choice));
    // A request is saved into a copy of the template's workbook, so saving needs a file name.
    ButtSaveZapros->setEnabled(!g.fileexcel_global.value(k).isEmpty());
  }
  bool roles = false;
  // A role column above 0 means the field has a place in the grid. With none placed, the two row
  // captions are left as they were.
  for (int code : tv::posttpl::kColumnCodes) roles = roles || tv::posttpl::roleColumn(g, k, code) > 0;
  if (roles) {
    PanFR->setText(QStringLiteral("пер.:") + QString::number(g.frs_rw.value(k)));
    PanLS->setText(QStringLiteral("пос.") + QString::number(g.lst_rw.value(k)));
  }
}

void TFormMain::CBShablonsClick() {
  auto& g = tv::requests();
  const int k = g.Tab_index;
  const int j = CBShablons->currentIndex();
  // In reply mode the template comes from matching the sheet, so a choice here does not apply one;
  // only the header, the repaint and the workspace save below still run.
  if (!g.work_file_post) {
    if (j <= 0) {
      g.shablon_post_name.clear();
      ButtSavePost->setEnabled(false);
      EditShablonPost->clear();
    } else {
      g.shablon_post_name = CBShablons->currentText();
      EditShablonPost->setText(g.shablon_post_name);
      const QString id = g.cb_shablons_post_id.value(j);
      if (!id.isEmpty()) {
        g.idshabpost_global = id;
        while (g.fileexcel_global.size() <= k) g.fileexcel_global.append(QString());
        g.fileexcel_global[k] = g.cb_shablons_post_excel.value(j);
        g.id_global_post_shablon = g.cb_shablons_post_idglobal.value(j);
        g.post_vubor = true;
        const QString postId = postIdOfItem(SBComboPost->currentIndex());
        if (!postId.isEmpty()) {
          bool found = false;
          // The post's entry is updated where it exists and appended otherwise, which is what
          // SBComboPostChange later searches.
          for (tv::TWorkShablon& w : g.SaveWorkPost)
            if (w.idpost == postId) {
              w.idshabl = id;
              found = true;
            }
          if (!found) g.SaveWorkPost.append({postId, 0, id});
        }
        if (!tv::requestBookRows().lock_shablons) {
          SBAddShablonPost->setEnabled(false);
          enable({SBEditShablonPost, SBDelShablonPost}, true);
        }
        // The template id and file name must be set by now, as ReadPostShablon takes both from the
        // shared state. A book without rows has nothing to lay out yet.
        if (g.new_zapros_cnt.value(k) > 0) ReadPostShablon();
        ButtSaveZapros->setEnabled(!g.fileexcel_global.value(k).isEmpty());
      }
    }
  }
  WriteGridSvhHead();
  tv::requestbooks::repaintBook(this, k);
  SaveWorkSpace();
}

void TFormMain::CBShablonsSelect() {
  auto& g = tv::requests();
  const int k = g.Tab_index;
  if (g.select_shablons_post.size() <= k) g.select_shablons_post.resize(k + 1);
  // PageControl4Change reads this index back when the user returns to the book.
  g.select_shablons_post[k] = CBShablons->currentIndex();
}

void TFormMain::EditShablonPostClick() {
  // The edit covers the chooser's text area, so a click on it has to open the list itself. While a
  // reply is open the list stays shut.
  if (!tv::requests().work_file_post) CBShablons->showPopup();
}

void TFormMain::EditShablonPostDblClick() {}

void TFormMain::TabSheet5Show() { ShablonComboPost(); }

void TFormMain::PanDateClick() {
  auto& g = tv::requests();
  DateTimePicker1->setEnabled(false);
  // A second click cancels the choice. While the flag is set, the next click in the grid is taken
  // by SGMainSvhClick as the date column.
  g.date_bol = !g.date_bol;
  setPanelColour(PanDate, g.date_bol ? kYellow : kWindowColour);
}

void TFormMain::PanDateDblClick() {
  auto& g = tv::requests();
  DateTimePicker1->setEnabled(true);
  // Back to no date column, with the date picker usable again.
  g.date_cl = 0;
  g.date_txt.clear();
  g.date_bol = false;
  setPanelColour(PanDate, kWindowColour);
  EdDate->clear();
}

void TFormMain::ReadPostShablon() {
  auto& g = tv::requests();
  const int k = g.Tab_index;
  // Without a template there is nothing to apply, so saving and closing are switched off.
  if (g.idshabpost_global.isEmpty()) {
    g.shablon_post_name.clear();
    enable({ButtSaveZapros, ButtCloseSh}, false);
    return;
  }
  // For the other books PageControl4Change picks the post from the book's own id; book 0 takes the
  // name chosen last.
  if (k == 0) {
    const int at = SBComboPost->findText(g.post_name, Qt::MatchExactly);
    if (at >= 0) selectQuietly(SBComboPost, at);
  }
  // the template's fields into the book's roles and the two forms
  {
    // The block ends the query before the workbook is read, so the statement is not held open
    // while the window goes on handling events.
    QSqlQuery q(tv::Db::connection(tv::DbFile::Sett));
    q.prepare(QStringLiteral(
        "SELECT c.IdDetails, c.ValueDetails, d.NameDetails, c.TextDatail FROM ShablonsCols c "
        "INNER JOIN DetailZapros d ON d.Id = c.IdDetails WHERE c.IdShablonPost=? ORDER BY c.ID"));
    q.addBindValue(g.idshabpost_global.toLongLong());
    if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
    bool first = true;
    while (q.next()) {
      // The old layout is cleared only once a first field arrives, so a template without fields
      // leaves the book's roles as they were.
      if (first) ClearSelectShablon(k);
      first = false;
      const int code = q.value(0).toInt(), value = q.value(1).toInt();
      // For the two form codes the value is a chooser's index; for the rest it is the column that
      // holds the field.
      if (code == tv::posttpl::kCountryFormCode)
        selectQuietly(CBTypeContry, value);
      else if (code == tv::posttpl::kCurrencyFormCode)
        selectQuietly(CBTypeVal, value);
      else
        tv::posttpl::setRole(g, k, code, value, q.value(3).toString());
    }
  }
  const tv::BookGrid grid = tv::requestbooks::bookGrid(this, k);
  // The roles and forms above are applied even when the book has no page; only the drawing is
  // skipped.
  if (!grid) return;
  const QString file = g.fileexcel_global.value(k);
  PanelInfo->setText(QStringLiteral("Загрузка Excel шаблона: ") + file);
  const QString path = tv::posttpl::resolveWorkbook(tv::posttpl::templateFolder(), file);
  tv::Outcome<tv::reply::ReplySheet> read;
  if (path.isEmpty())
    read.error = QStringLiteral("Не найден файл шаблона: ") + file;
  else
    read = tv::runWhilePainting<tv::reply::ReplySheet>([path] { return tv::reply::readReplySheet(path); });
  if (!read.value) {
    PanelInfo->setText(QStringLiteral("Файл шаблон загружен: ") + file);
    // A missing Excel is told as a notice, other failures as errors. The roles already read stay
    // in place in both cases.
    if (read.error == QString::fromUtf8(tv::excel::kNoExcelMessage))
      tv::Ui::inform(read.error, QString(), tv::UiIcon::None, this);
    else
      tv::Ui::error(read.error, this);
    return;
  }
  const tv::reply::ReplySheet& sheet = *read.value;
  // The count takes in the header row. With n = 4 the data rows are 2 to 4, the grid gets 5 rows
  // with its labels, and the lines are numbered 1 to 3.
  const int n = g.new_zapros_cnt.value(k);
  if (g.frs_rw.size() <= k) g.frs_rw.resize(k + 1);
  if (g.lst_rw.size() <= k) g.lst_rw.resize(k + 1);
  g.frs_rw[k] = 2;
  g.lst_rw[k] = n;
  // a book without request rows shows the whole sheet; with rows, one grid row per row
  const int rowCount = n < 2 ? sheet.rows() + 1 : n + 1;
  ProgressBar1->setVisible(true);
  fillGrid(*grid.model, sheet, rowCount);
  ProgressBar1->setVisible(false);
  PanFR->setText(QStringLiteral("пер.: ") + QString::number(g.frs_rw[k]));
  PanLS->setText(QStringLiteral("пос.: ") + QString::number(g.lst_rw[k]));
  PanelInfo->setText(QStringLiteral("Файл шаблон загружен: ") + file);
  if (n >= 2) {
    tv::RequestBookRows& t = tv::requestBookRows();
    const int form = CBTypeContry->currentIndex();
    static const char* const kColumns[] = {"NameCountry", "EnglCountry", "Alpha2", "Alpha3"};
    QSqlQuery q(tv::Db::connection(tv::DbFile::Sett));
    // A column name cannot be bound as a parameter, so it is picked from the fixed table. Clamping
    // turns an unset form of -1 into the first column.
    q.prepare(QStringLiteral("SELECT ") + QString::fromLatin1(kColumns[std::clamp(form, 0, 3)]) +
              QStringLiteral(" FROM CountryVed WHERE lowerfold(NameCountry)=lowerfold(?) OR "
                             "lowerfold(EnglCountry)=lowerfold(?) OR lowerfold(Alpha2)=lowerfold(?) OR "
                             "lowerfold(Alpha3)=lowerfold(?) ORDER BY Id"));
    using tv::posttpl::roleColumn;
    auto put = [&](int code, int row, const QString& value) {
      // A field the template does not place has no column above 0 and is skipped, which also
      // protects the row labels in column 0.
      const int col = roleColumn(g, k, code);
      if (col > 0) grid.model->setCell(col, row, value);
    };
    grid.model->setSize(grid.model->ColCount(), n + 1);
    for (int i = 2; i <= n; ++i) {
      // The line number is written first, so a field placed in column 1 replaces it.
      grid.model->setCell(1, i, QString::number(i - 1));
      tv::RequestRow v = t.row(i, k);
      put(1, i, v.zapros_tnved);
      put(2, i, v.zapros_name);
      put(3, i, v.zapros_brand);
      if (!v.zapros_country.isEmpty()) {
        // The same text is tried against all four spellings, so a country is found whatever form
        // it is stored in now.
        for (int b = 0; b < 4; ++b) q.bindValue(b, v.zapros_country);
        if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
        // With several matches the last one wins; with none the country keeps its text.
        while (q.next()) {
          v.zapros_country = q.value(0).toString();
          // The row in hand is a copy, so the converted name and its form are also written back to
          // the stored rows, as far as those lists reach.
          if (i < t.rows() && k < t.zapros_country[i].size()) {
            t.zapros_country[i][k] = v.zapros_country;
            t.zapros_country_index[i][k] = QString::number(form);
          }
        }
      }
      put(5, i, v.zapros_country);
      put(6, i, v.zapros_valuta);
      put(7, i, v.zapros_edizm);
      put(4, i, v.zapros_info);
      put(9, i, v.zapros_its);
      put(12, i, v.zapros_fact);
    }
    labelGrid(*grid.model);
  }
  ButtCloseSh->setEnabled(true);
  EditShablonPost->setText(g.shablon_post_name);
  tv::requestbooks::repaintBook(this, k);
}

void TFormMain::NewReadShablon(const QString& file_excel_otvet) {
  auto& g = tv::requests();
  // Templates belong to a post, so a reply cannot be matched until one is chosen.
  if (g.idpost_global.isEmpty()) return;
  // A reply is laid out in book 0's grid with book 0's roles, whatever page is shown.
  const int k = 0;
  if (g.silent_mode == 0) tv::requestbooks::showReplyPage(this);
  // The previous template is forgotten before the file is read, so a failed read does not leave it
  // standing for the new reply.
  g.shablon_post_name.clear();
  g.idshabpost_global.clear();
  while (g.fileexcel_global.size() <= k) g.fileexcel_global.append(QString());
  g.fileexcel_global[k].clear();
  const QSqlDatabase db = tv::Db::connection(tv::DbFile::Sett);
  const QVector<tv::reply::PostTemplate> templates = tv::reply::readPostTemplates(db, g.idpost_global);
  PanelInfo->setText(QStringLiteral("обработка Excel: ") + file_excel_otvet);
  const tv::Outcome<tv::reply::ReplySheet> read = tv::runWhilePainting<tv::reply::ReplySheet>(
      [file_excel_otvet] { return tv::reply::readReplySheet(file_excel_otvet); });
  if (!read.value) {
    // A missing Excel ends the read with a notice, while other failures are thrown to the caller.
    if (read.error == QString::fromUtf8(tv::excel::kNoExcelMessage)) {
      tv::Ui::inform(read.error, QString(), tv::UiIcon::None, this);
      return;
    }
    throw std::runtime_error(read.error.toStdString());
  }
  const tv::reply::ReplySheet& sheet = *read.value;
  const bool silent = g.silent_mode != 0;
  tv::ClientGridModel* grid = SGMainSvhModel;
  if (!silent) {
    PageControl4->setTabText(0, sheet.firstSheetName);
    g.fr_zap = 2;
    g.ls_zap = 0;
    // The grid is emptied at the reply's size first: 6 sheet columns and 20 rows give 7 by 21 with
    // the labels. It is filled below only when the post has templates to match.
    grid->assign(sheet.cols() + 1, sheet.rows() + 1, {});
  }
  tv::reply::MatchOutcome m;
  if (!templates.isEmpty()) {
    m = tv::reply::matchTemplates(sheet, templates);
    g.date_cl = 0;
    g.date_txt.clear();
    // The old roles go before the matched ones are set, so columns of the previous template cannot
    // mix with them.
    ClearSelectShablon(k);
    for (int code : tv::posttpl::kColumnCodes)
      tv::posttpl::setRole(g, k, code, m.roles.col[code], m.roles.txt[code]);
    if (!silent) {
      // These two entries hold a chooser's index, not a column, and are set without starting a
      // conversion.
      selectQuietly(CBTypeContry, m.roles.col[tv::posttpl::kCountryFormCode]);
      selectQuietly(CBTypeVal, m.roles.col[tv::posttpl::kCurrencyFormCode]);
      fillGrid(*grid, sheet, sheet.rows() + 1);
      const tv::reply::DataRows rows = tv::reply::dataRows(sheet);
      g.fr_zap = rows.first;
      g.ls_zap = rows.last;
    } else {
      for (int r = 1; r <= sheet.rows(); ++r)
        if (g.ls_zap < 2) g.ls_zap = r;
    }
  }
  if (!silent) {
    labelGrid(*grid);
    PanFR->setText(QStringLiteral("пер.: ") + QString::number(g.fr_zap));
    PanLS->setText(QStringLiteral("пос.: ") + QString::number(g.ls_zap));
    // The roles were set before it was known whether a template matched, so they are taken back
    // here along with the forms.
    if (m.matched < 0) {
      ClearSelectShablon(k);
      selectQuietly(CBTypeContry, 0);
      selectQuietly(CBTypeVal, 0);
    }
  }
  if (m.matched >= 0) {
    // matched is an index into the templates read above, so that list must not be changed in
    // between.
    g.idshabpost_global = templates[m.matched].id;
    g.true_read_file = true;
    const auto nf = tv::reply::templateNameAndFile(db, g.idpost_global, g.idshabpost_global);
    g.shablon_post_name = nf.first;
    g.fileexcel_global[k] = nf.second;
    PanelInfo->setText(QStringLiteral("Шаблон найден: ") + g.shablon_post_name);
    EditShablonPost->setText(g.shablon_post_name);
    ButtWork->setEnabled(true);
  } else {
    g.idshabpost_global.clear();
    g.shablon_post_name.clear();
    g.fileexcel_global[k].clear();
    ButtWork->setEnabled(false);
    // With no template recognised the edit shows the post's name instead.
    EditShablonPost->setText(g.post_name);
    PanelInfo->setText(QStringLiteral("Шаблон не определен"));
    g.true_read_file = false;
  }
  tv::requestbooks::repaintBook(this, 0);
}
