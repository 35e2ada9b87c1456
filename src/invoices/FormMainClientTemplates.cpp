// Main window members of the client templates: finding the template of an opened
// workbook, loading and clearing the roles, the grid popup's role items, choosing a
// template by hand and saving. The logic without widgets is in ClientTemplates.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

#include "app/Db.h"
#include "app/Directories.h"
#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/ServiceWait.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/WindowThread.h"
#include "app/Windows.h"
#include "common/Seams.h"
#include "common/myfunc.h"
#include "invoices/ClientBook.h"
#include "invoices/ClientGrid.h"
#include "invoices/ClientTemplates.h"
#include "invoices/FormListShablonClient.h"
#include "invoices/FormNameShablon.h"
#include "invoices/InvoiceGlobals.h"
#include "sync/SyncGlobals.h"

namespace {

// Template matching, field reads, saves and the service id write below all go through this one
// Sett connection.
QSqlDatabase settDb() { return tv::Db::connection(tv::DbFile::Sett); }

// The client's name from the tools window's client grid (name in column 1, id in column
// 5; the last row with the id wins); empty when there is none.
// The client's name from the clients directory (the last record with that id; empty when
// none has it).
QString clientNameOf(const QString& clientId) {
  if (clientId.isEmpty()) return QString();
  const tv::DirectoryTable& t = tv::shell().start.load_client;
  // The two lists run in parallel, so position k in both belongs to the same record. If the name
  // list is shorter, QStringList::value gives an empty string instead of failing.
  const QStringList ids = t.value(tv::directory::kClientIdRow), names = t.value(1);
  QString name;
  for (int k = 0; k < ids.size(); ++k)
    if (ids[k] == clientId) name = names.value(k);
  return name;
}

// An index outside the combo's items leaves the current choice alone. Passing it on would not: Qt
// treats -1 as "no selection", so a stored index must be checked against count() first.
void selectItem(QComboBox* combo, int index) {
  if (combo && index >= 0 && index < combo->count()) combo->setCurrentIndex(index);
}

// Returns the shared window if there is one, otherwise a child of the form. A second call finds
// the child made by the first, so its state survives between openings. The form is the Qt parent
// and deletes it, so callers must not.
template <class W>
W* windowOrOwn(W* shared, TFormMain* form) {
  if (shared) return shared;
  // Without the program's window set (a single main window) the window is made once,
  // owned by the main window.
  if (auto* own = form->findChild<W*>(QString(), Qt::FindDirectChildrenOnly)) return own;
  return new W(form);
}

}  // namespace

// Client "A" with template "B" is shown as "A(B)"; without a template name only "A" is shown. Both
// parts come from the shared invoice state, so set client_name and shablon_name before calling.
void TFormMain::ShowEditShablon() {
  TV_WINDOW_THREAD();
  BuildClientTab();
  const auto& g = tv::inv();
  EditShablon->setText(g.shablon_name.isEmpty()
                           ? g.client_name
                           : g.client_name + QStringLiteral("(") + g.shablon_name + QStringLiteral(")"));
}

// Puts the shared template state in step with the opened workbook. A match fills the template and
// client ids and then loads the roles through ReadClientShablon. No match empties the same fields,
// so nothing of an earlier workbook's template can be saved or processed with this one.
void TFormMain::FindClientShablon() {
  TV_WINDOW_THREAD();
  auto& g = tv::inv();
  ShowMainInfo(QStringLiteral("Поиск шаблона"));
  const int last = tv::clienttpl::lastHeaderRow(g.inl_client);
  ProgressBar1->setMaximum(last + 1);
  const auto match = tv::clienttpl::matchTemplate(settDb(), *clientGrid, g.inl_client,
                                                  [this](int h) { ProgressBar1->setValue(h); });
  if (match) {
    g.idshabclient_global = match->row.id;
    g.idclient_global = match->row.clientId;
    g.shablon_name = match->row.name;
    g.id_global_shablon = match->row.globalId;
    // the directory as the service has it now, for the client's name
    if (TFormInst* inst = tv::windows().FormInst) inst->ReadClients();
    ShowMainInfo(QStringLiteral("Шаблон найден"));
    const QString name = clientNameOf(g.idclient_global);
    // A client missing from the directory keeps the name already in the shared state.
    if (!name.isEmpty()) g.client_name = name;
    ShowEditShablon();
    ButtSave->setEnabled(true);
    // Needs both ids set above, since it returns early when either is empty. The headers are
    // written after it so that they show the loaded roles.
    ReadClientShablon();
    WriteGridClientHead();
  } else {
    EditShablon->clear();
    ButtSave->setEnabled(false);
    g.clearRoles();
    WriteGridClientHead();
    selectItem(ComboBox1, 0);
    selectItem(ComboBox2, 0);
    g.idshabclient_global.clear();
    g.idclient_global.clear();
    g.shablon_name.clear();
    g.id_global_shablon.clear();
    ProcessBut->setEnabled(false);
  }
}

// Takes only the roles from the stored template. Unlike ReadClientShablon it leaves the country
// and currency combos and the caption untouched. With no template id, or when the record is not
// found, the current roles stay.
void TFormMain::ReadDataClientShablon() {
  TV_WINDOW_THREAD();
  auto& g = tv::inv();
  if (g.idshabclient_global.isEmpty()) return;
  const tv::clienttpl::TemplateFields f = tv::clienttpl::readFields(settDb(), g.idshabclient_global, true);
  if (f.found) g.roles() = f.roles;
}

// Three cases: no client empties the caption; a client without a template shows just the client's
// name; with both ids the stored roles, file country and currency are applied. Only the last case
// can replace the roles, and only if the record is found.
void TFormMain::ReadClientShablon() {
  TV_WINDOW_THREAD();
  BuildClientTab();
  auto& g = tv::inv();
  if (g.idclient_global.isEmpty()) {
    EditShablon->clear();
    return;
  }
  if (g.idshabclient_global.isEmpty()) {
    EditShablon->setText(g.client_name);
    return;
  }
  const tv::clienttpl::TemplateFields f = tv::clienttpl::readFields(settDb(), g.idshabclient_global, false);
  if (f.found) {
    g.roles() = f.roles;
    selectItem(ComboBox2, f.fileCountry);
    selectItem(ComboBox1, f.currency);
  }
  ShowEditShablon();
}

// Works on the roles in memory and on the grid. The stored template keeps its roles until the user
// saves.
void TFormMain::ClearShablonData() {
  TV_WINDOW_THREAD();
  BuildClientTab();
  tv::inv().clearRoles();
  WriteGridClientHead();
  SGMainClient->viewport()->update();
}

void TFormMain::ActionOnClickClient() {
  TV_WINDOW_THREAD();
  BuildClientTab();
  auto& g = tv::inv();
  // Role items also pass through here by way of afterRoleItem, so the process button follows every
  // role change as well as clicks.
  ProcessBut->setEnabled(tv::clientbook::processGate(g, ComboBox2->currentIndex(), g.fnd_true_read));
  // Row 0 holds the column headers and column 0 the row captions. With header "C" and row caption
  // "7" the box shows "C[7]". An empty cell (0, 1) means there are no row captions to show.
  if (!clientGrid->cell(0, 1).isEmpty())
    CBCell->setEditText(clientGrid->cell(g.gcol, 0).trimmed() + QStringLiteral("[") +
                        clientGrid->cell(0, g.grow) + QStringLiteral("]"));
  // The pending help text goes only into a new sheet, and only into a real cell, because column 0
  // and row 0 carry captions. A filled cell is overwritten only after a Yes; No is the default
  // answer.
  if (g.new_work_file && !g.text_help_insert.isEmpty() && g.gcol > 0 && g.grow > 0) {
    if (clientGrid->cell(g.gcol, g.grow).trimmed().isEmpty()) {
      clientGrid->setCell(g.gcol, g.grow, g.text_help_insert);
    } else if (tv::Ui::ask(QStringLiteral("Хотите перезаписать ячейку?"), QStringLiteral("Предупреждение!"),
                           tv::UiIcon::Warning, tv::UiYes | tv::UiNo, tv::UiNo, this) == tv::UiYes) {
      clientGrid->setCell(g.gcol, g.grow, g.text_help_insert);
    }
  }
  // Cleared whatever the outcome, so a refused or impossible insertion is not repeated on the next
  // click.
  g.text_help_insert.clear();
}

// The common end of the popup's items: the role step, the headers, a repaint.
static void afterRoleItem(TFormMain* form) {
  form->ActionOnClickClient();
  form->WriteGridClientHead();
  form->SGMainClient->viewport()->update();
}

// Gives the role to the column of the cell under the popup and keeps that cell's text as the
// role's header text. For column 4, row 3, the role's column becomes 4, the text comes from cell
// (4, 3), and cell (4, 0) gets the role caption. An unknown code or a cell outside the sheet
// changes nothing.
void TFormMain::AssignClientRole(int code) {
  TV_WINDOW_THREAD();
  BuildClientTab();
  auto& g = tv::inv();
  int* column = g.column(code);
  // Only a cell of the sheet can carry a role's header text.
  if (!column || g.cur_gcol < 1 || g.cur_grow < 1 || !clientGrid->inside(g.cur_gcol, g.cur_grow)) return;
  *column = g.cur_gcol;
  *g.headerText(code) = clientGrid->cell(g.cur_gcol, g.cur_grow);
  clientGrid->setCell(g.cur_gcol, 0, tv::clientbook::roleHeader(g.cur_gcol, tv::roleCaption(code)));
  switch (code) {
    // The invoice and ITS roles exclude each other: assigning one sets the other's column to 0,
    // which is never a sheet column.
    case tv::FieldInvoice:
      g.col_its = 0;
      break;
    case tv::FieldIts:
      g.col_invoice = 0;
      break;
    case tv::FieldCou:
      // With a country column the country comes from the rows, so the choice for the whole file
      // goes back to item 0, which counts as no country chosen.
      selectItem(ComboBox2, 0);
      PanelCou->setBackgroundRole(QPalette::ToolTipBase);
      PanelCou->setToolTip(g.txt_cou);
      break;
    case tv::FieldTnved: {
      // The data rows are found again in the code column's terms.
      g.inl_client = 1;
      bool first = true;
      for (int c = 1; c < clientGrid->ColCount(); ++c)
        for (int r = 1; r < clientGrid->RowCount(); ++r) {
          const QString t = clientGrid->cell(c, r).trimmed();
          // Only the outer blanks are trimmed, so a code must be ten characters without gaps:
          // "0101210000" counts, while "0101 21 000 0" has 13 characters and is skipped.
          if (t.isEmpty() || t.size() != 10 || !myfunc::JustDigits(t)) continue;
          // The scan goes column by column, so the first hit is the topmost code of the leftmost
          // column that has one. With codes in column 2 from row 5 and in column 7 from row 3,
          // inl_client becomes 5.
          if (first) {
            g.inl_client = r;
            first = false;
          }
          if (c > g.last_col_grid) g.last_col_grid = c;
          if (r > g.last_row_grid) {
            g.last_row_grid = r;
            g.ind_client = r;
          }
        }
      PanelFrs->setText(QStringLiteral("пер.: ") + QString::number(g.inl_client));
      PanelLst->setText(QStringLiteral("пос.: ") + QString::number(g.last_row_grid));
      break;
    }
    default:
      break;
  }
  afterRoleItem(this);
}

// This and the role items below differ only in the role code; the target cell is read from
// cur_gcol and cur_grow inside AssignClientRole.
void TFormMain::N30Click() {
  TV_WINDOW_THREAD();
  AssignClientRole(tv::FieldTnved);
}
void TFormMain::N31Click() {
  TV_WINDOW_THREAD();
  AssignClientRole(tv::FieldTninfo);
}
void TFormMain::N32Click() {
  TV_WINDOW_THREAD();
  AssignClientRole(tv::FieldCou);
}
void TFormMain::N33Click() {
  TV_WINDOW_THREAD();
  AssignClientRole(tv::FieldFact);
}
void TFormMain::N34Click() {
  TV_WINDOW_THREAD();
  AssignClientRole(tv::FieldBrend);
}
void TFormMain::N35Click() {
  TV_WINDOW_THREAD();
  AssignClientRole(tv::FieldNetto);
}
void TFormMain::N36Click() {
  TV_WINDOW_THREAD();
  AssignClientRole(tv::FieldBrutto);
}
void TFormMain::N37Click() {
  TV_WINDOW_THREAD();
  AssignClientRole(tv::FieldInvoice);
}
void TFormMain::N38Click() {
  TV_WINDOW_THREAD();
  AssignClientRole(tv::FieldIts);
}
void TFormMain::N39Click() {
  TV_WINDOW_THREAD();
  AssignClientRole(tv::FieldEdiz);
}
void TFormMain::N40Click() {
  TV_WINDOW_THREAD();
  AssignClientRole(tv::FieldCnt);
}

// Marks the popup's row as the first data row. Row 1 is accepted here, but ProcessButClick later
// refuses it, because the result headers need a row above the data.
void TFormMain::N43Click() {
  TV_WINDOW_THREAD();
  BuildClientTab();
  auto& g = tv::inv();
  if (g.cur_gcol < 1 || g.cur_grow < 1 || !clientGrid->inside(g.cur_gcol, g.cur_grow)) return;
  g.inl_client = g.cur_grow;
  PanelFrs->setText(QStringLiteral("пер.: ") + QString::number(g.inl_client));
  afterRoleItem(this);
}

// Marks the popup's row as the last data row, which InvoceRes hands to the calculation as
// lastDataRow.
void TFormMain::N44Click() {
  TV_WINDOW_THREAD();
  BuildClientTab();
  auto& g = tv::inv();
  if (g.cur_gcol < 1 || g.cur_grow < 1 || !clientGrid->inside(g.cur_gcol, g.cur_grow)) return;
  g.ind_client = g.cur_grow;
  PanelLst->setText(QStringLiteral("пос.: ") + QString::number(g.ind_client));
  afterRoleItem(this);
}

void TFormMain::N42Click() {
  TV_WINDOW_THREAD();
  BuildClientTab();
  afterRoleItem(this);
  ClearShablonData();
}

void TFormMain::EditShablonDblClick() {
  TV_WINDOW_THREAD();
  if (tv::waitingOnWorker()) return;  // the directories are being loaded
  tv::dirs().vubor = 1;
  // The tools window opens on its clients page, whose "Выбрать" calls ChooseClientShablon.
  if (TFormInst* inst = tv::windows().FormInst) {
    inst->ReadMailSett();
    inst->ReadClients();
    inst->ReadPost();
    inst->ReloadClientsAndPost();
    inst->WriteGridClient();
    inst->PageControl1->setTabEnabled(0, true);
    inst->PageControl1->setTabEnabled(1, false);
    inst->PageControl1->setCurrentIndex(0);
    if (inst->SpeedButton4) inst->SpeedButton4->setEnabled(true);
    if (inst->SpeedButton6) inst->SpeedButton6->setEnabled(false);
    // The window is modal, so ChooseClientShablon runs while this call is still active and ends it
    // through accept().
    inst->exec();
  }
}

// Opens the template list for the given client and returns whether a template was taken. An empty
// client id returns false before any state changes; a cancelled list also returns false, but
// empties the client's id, mail and name.
bool TFormMain::ChooseClientShablon(const QString& clientId, const QString& clientMail,
                                    const QString& clientName) {
  TV_WINDOW_THREAD();
  BuildClientTab();
  if (clientId.isEmpty()) return false;
  auto& g = tv::inv();
  g.idclient_global = clientId;
  g.clientmail_global = clientMail;
  g.client_name = clientName;
  // Reset before the list opens, so that a choice left from an earlier call cannot pass for a new
  // one.
  g.client_vubor = false;
  TFormListShablonClient* list = windowOrOwn(tv::windows().FormListShablonClient, this);
  list->ReadListClient();
  list->exec();
  ReadClientShablon();
  tv::dirs().vubor = 0;
  if (g.client_vubor) {
    ButtSave->setEnabled(true);
    if (TFormInst* inst = tv::windows().FormInst; inst && inst->isVisible()) inst->accept();
  } else {
    g.idclient_global.clear();
    g.clientmail_global.clear();
    g.client_name.clear();
    ButtSave->setEnabled(false);
    // client_name has just been cleared, so this empties the caption.
    EditShablon->setText(g.client_name);
  }
  SGMainClient->viewport()->update();
  return g.client_vubor;
}

// A template that already has a name is saved at once. Otherwise the name window opens with this
// form as its owner, and this method itself saves nothing.
void TFormMain::ButtSaveClick() {
  TV_WINDOW_THREAD();
  if (tv::waitingOnWorker()) return;  // the last save's upload still waits
  BuildClientTab();
  if (!tv::inv().shablon_name.isEmpty()) {
    SaveClientShablon();
    return;
  }
  TFormNameShablon* name = windowOrOwn(tv::windows().FormNameShablon, this);
  name->setOwnerForm(this);
  name->prepare();
  name->exec();
}

// Saves the shared roles and the two combo choices locally first and contacts the service only
// afterwards. If there is nothing to save or the local write fails, the service is not called and
// gl_client_text stays empty.
void TFormMain::SaveClientShablon() {
  TV_WINDOW_THREAD();
  BuildClientTab();
  auto& g = tv::inv();
  g.gl_client_text.clear();
  tv::clienttpl::SaveInput in;
  in.name = g.shablon_name;
  in.clientId = g.idclient_global;
  in.templateId = g.idshabclient_global;
  in.roles = g.roles();
  // The stored rows keep a valid item; the service is told -1 when nothing is chosen.
  const int country = ComboBox2->currentIndex();
  const int currency = ComboBox1->currentIndex();
  in.fileCountry = qMax(0, country);
  in.currency = qMax(0, currency);
  const tv::clienttpl::SaveResult res = tv::clienttpl::saveTemplate(settDb(), in, tv::Clock::now());
  switch (res.kind) {
    case tv::clienttpl::SaveKind::Nothing:
      return;
    case tv::clienttpl::SaveKind::Failed:
      tv::Ui::error(QStringLiteral("Не удалось сохранить шаблон: ") + res.error, this);
      return;
    case tv::clienttpl::SaveKind::Inserted:
      // From here on the shared state refers to the stored row, so the next save carries its id
      // instead of an empty one.
      g.idshabclient_global = res.templateId;
      g.gl_client_text = tv::clienttpl::textForm(g, country, currency);
      // The upload leaves the service's id here when it succeeds.
      g.id_global_shablon.clear();
      SaveClientShablonGlobal();
      tv::Ui::inform(QStringLiteral("Шаблон сохранен!(") + g.shablon_name + QStringLiteral(")"), QString(),
                     tv::UiIcon::None, this);
      if (!g.id_global_shablon.isEmpty())
        tv::clienttpl::setGlobalId(settDb(), res.templateId, g.id_global_shablon);
      return;
    case tv::clienttpl::SaveKind::Updated:
      g.gl_client_text = tv::clienttpl::textForm(g, country, currency);
      tv::Ui::inform(QStringLiteral("Шаблон обновлен!(") + g.shablon_name + QStringLiteral(")"), QString(),
                     tv::UiIcon::None, this);
      // Reset before sending, so that Completed from an earlier save cannot allow the sync below
      // when this update fails.
      tv::sync().clientUpdate = tv::tplsync::ClientUpdate::NotSent;
      // Without a service id there is no service copy to update, and the sync below runs directly.
      if (!g.id_global_shablon.isEmpty()) UpdateClientShablonGlobal();
      // The service's copy may replace this one only once the service has taken the
      // change; after a failed send its older copy would undo the user's save.
      if (g.id_global_shablon.isEmpty() || tv::sync().clientUpdate == tv::tplsync::ClientUpdate::Completed)
        Sync2ClientShablon();
      return;
  }
}
