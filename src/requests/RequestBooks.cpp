#include "requests/RequestBooks.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QVariant>

#include "app/Db.h"
#include "app/FormMain.h"
#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "common/Seams.h"
#include "excel/Workbook.h"
#include "invoices/ClientGrid.h"
#include "invoices/InvoiceGlobals.h"
#include "invoices/InvoiceRun.h"
#include "service/ServiceRequest.h"
#include "service/Tags.h"

namespace tv {

RequestBookRows& requestBookRows() {
  static RequestBookRows r;
  return r;
}

void RequestBookRows::resize(int rows, int books) {
  for (QVector<QStringList>* a : {&zapros_id, &zapros_tnved, &zapros_name, &zapros_brand, &zapros_fact,
                                  &zapros_country, &zapros_valuta, &zapros_edizm, &zapros_its, &zapros_info,
                                  &zapros_country_index, &zapros_val_index}) {
    a->resize(rows);
    for (QStringList& row : *a) {
      while (row.size() < books) row.append(QString());
      while (row.size() > books) row.removeLast();
    }
  }
}

namespace requestbooks {

QVector<TCompAdd> parseAllComp(const QString& reply) {
  QVector<TCompAdd> out;
  qsizetype from = 0;
  while (true) {
    const qsizetype at = reply.indexOf(QStringLiteral("<br>"), from);
    if (at < 0) break;
    const QString rec = reply.mid(from, at + 4 - from);
    from = at + 4;
    auto tag = [&rec](const char* name) {
      const QString n = QString::fromLatin1(name);
      return myfunc::FindTag2(u'<' + n + u'>', QStringLiteral("</") + n + u'>', rec);
    };
    TCompAdd c;
    c.idsize = int(out.size());
    c.IPT = tag("IPT");
    c.DEL = tag("DEL");
    c.NAM = tag("NAM");
    c.CSL = tag("CSL");
    c.SVH = tag("SVH");
    c.BNK = tag("BNK");
    c.TRS = tag("TRS");
    c.ADS = tag("ADS");
    c.NLM = tag("NLM");
    c.IDC = tag("IDC");
    c.BNC = tag("BNC") == u"1";
    out.push_back(c);
  }
  return out;
}

void readAllComp() {
  if (!Connectivity::online()) return;
  service::Request req;
  req.fields = {QStringLiteral("CompPostReadAll=") + shell().identity.global_ident};
  req.readTimeoutMs = 10000;
  const service::Result r = service::serviceRequest(req);
  auto& log = shell().start.LogSync;
  if (!r.ok) {
    log.append(QStringLiteral("Не удалось загрузить данные по посту:") + r.error);
  } else {
    requests().all_post_comp = parseAllComp(r.body);
  }
  log.append(QStringLiteral("Данные по расчету поста:Ok"));
}

QTableWidget* bookGrid(TFormMain* main, int book) {
  if (!main || !main->PageControl4) return nullptr;
  if (book == 0) return main->SGMainSvh;
  return main->PageControl4->findChild<QTableWidget*>(QStringLiteral("mySG") + QString::number(book));
}

void makeBooks(TFormMain* main, const QVector<invoice::ChosenPost>& posts) {
  RequestsGlobals& g = requests();
  requestBookRows().lock_shablons = true;
  g.cnt_max_zapros = 0;
  g.new_zapros_post.clear();
  for (int b = 0; b < posts.size(); ++b) {
    const invoice::ChosenPost& p = posts[b];
    auto sizeList = [b](QStringList& l) {
      while (l.size() < b + 1) l.append(QString());
    };
    sizeList(g.new_zapros_post);
    sizeList(g.postmail_global);
    sizeList(g.fileexcel_global);
    sizeList(g.save_dialog_zapros);
    g.new_zapros_post[b] = p.id;
    g.postmail_global[b] = p.email;
    g.fileexcel_global[b].clear();
    g.save_dialog_zapros[b].clear();
    g.select_shablons_post.resize(b + 1);
    g.select_shablons_post[b] = 0;
    g.glcol_svh.resize(b + 1);
    g.glrow_svh.resize(b + 1);
    if (main) main->ClearSelectShablon(b);
    else g.clearLayout(b);
    g.new_zapros_cnt.resize(b + 2);
    g.new_zapros_bol.resize(b + 2);
    g.new_zapros_cnt[b] = 1;
    g.new_zapros_bol[b] = false;
    if (!main || !main->PageControl4) continue;
    const QString caption = QStringLiteral("Книга [") + p.name + u']';
    if (b == 0) {
      main->PageControl4->setTabText(0, caption);
      continue;
    }
    auto* page = new QWidget(main->PageControl4);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* grid = new QTableWidget(5, 5, page);
    grid->setObjectName(QStringLiteral("mySG") + QString::number(b));
    grid->horizontalHeader()->setDefaultSectionSize(50);
    grid->verticalHeader()->setDefaultSectionSize(24);
    if (main->SGMainSvh) {
      grid->setEditTriggers(main->SGMainSvh->editTriggers());
      grid->setSelectionMode(main->SGMainSvh->selectionMode());
      grid->setContextMenuPolicy(main->SGMainSvh->contextMenuPolicy());
    }
    layout->addWidget(grid);
    main->PageControl4->addTab(page, caption);
  }
  requestBookRows().resize(1, int(posts.size()));
}

void restoreBooks(TFormMain* main) {
  RequestsGlobals& g = requests();
  if (!main || !main->PageControl4) return;
  QSqlDatabase db = Db::connection(DbFile::Sett);
  for (int page = main->PageControl4->count() - 1; page >= 0; --page) {
    g.Tab_index = page;
    if (page >= g.new_zapros_post.size()) continue;
    const QString postId = g.new_zapros_post[page];
    QString remembered;
    for (const TWorkShablon& w : g.SaveWorkPost)
      if (w.idpost == postId) remembered = w.idshabl;
    if (remembered.isEmpty() || !db.isOpen()) continue;
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "SELECT Id,IdPost,DateShablon,ShablonNames,FileExcel,DelTrue,IdGlobal FROM ShablonsPost "
        "WHERE IdPost=? AND DelTrue=0"));
    q.bindValue(0, postId);
    if (!q.exec()) continue;
    int i = 0;
    while (q.next()) {
      ++i;
      if (q.value(0).toString() == remembered) {
        g.fileexcel_global[page] = q.value(4).toString();
        g.select_shablons_post[page] = i;
      }
    }
    if (g.select_shablons_post[page] > 0 && g.new_zapros_cnt.value(page) > 0) main->ReadPostShablon();
    if (main->ButtSaveZapros) main->ButtSaveZapros->setEnabled(!g.fileexcel_global[page].isEmpty());
  }
  g.Tab_index = 0;
}

bool saveNewSheet(TFormMain* main) {
  InvoiceGlobals& g = inv();
  ClientGridModel* grid = main->clientGrid;
  if (!grid) return false;
  const QString folder = DataRoot::documentsFolder() + shell().start.pathuser;
  const QString path = folder + QStringLiteral("/newtime.xlsx");
  main->PanelInfo->setText(QStringLiteral("Создание временного Excel файла: ") + QFileInfo(path).fileName());
  int first = 0, lastCol = 0, lastRow = 0;
  for (int c = 1; c < grid->ColCount(); ++c)
    for (int r = 1; r < grid->RowCount(); ++r) {
      if (grid->cell(c, r).trimmed().isEmpty()) continue;
      if (first == 0 || r < first) first = r;
      lastCol = std::max(lastCol, c);
      lastRow = std::max(lastRow, r);
    }
  if (first == 0) {
    main->PanelInfo->setText(QStringLiteral("Лист пуст: нечего обрабатывать."));
    return false;
  }
  g.last_col_grid = lastCol;
  if (g.last_row_edit == 0) g.last_row_edit = lastRow;
  // every typed row is kept, whatever the last row set by hand
  g.last_row_grid = std::max(lastRow, g.last_row_edit);
  g.inl_client = first;
  g.ind_client = g.last_row_grid;
  if (main->PanelFrs) main->PanelFrs->setText(QStringLiteral("пер.: ") + QString::number(g.inl_client));
  if (main->PanelLst) main->PanelLst->setText(QStringLiteral("пос.: ") + QString::number(g.last_row_grid));
  excel::Workbook book = excel::Workbook::create(QStringLiteral("Создано Tarvelin"));
  excel::Worksheet& sheet = book.activeSheet();
  QVector<QStringList> rows;
  for (int r = 1; r <= g.last_row_grid; ++r) {
    QStringList line;
    for (int c = 1; c <= g.last_col_grid; ++c) line << grid->cell(c, r);
    rows << line;
  }
  sheet.setEnteredBlock(1, 1, rows);
  g.col_next = g.last_col_grid + 1;
  g.row_next = g.last_row_grid + 1;
  g.my_posh = 0;
  main->PanelInfo->setText(QStringLiteral("Сохраняем временный Excel файл: ") + QFileInfo(path).fileName());
  QDir().mkpath(folder);
  book.saveAs(path);
  g.file_excel = path;
  g.frst_file_excel = path;
  g.new_work_file = 0;
  return true;
}

}  // namespace requestbooks
}  // namespace tv
