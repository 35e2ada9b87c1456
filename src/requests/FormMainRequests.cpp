// Main window members of the warehouse requests.
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "app/Db.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "requests/PostTemplates.h"
#include "requests/RequestsGlobals.h"

void TFormMain::ClearSelectShablon(int book) { tv::requests().clearLayout(book); }

void TFormMain::CloseTabPost() {
  while (PageControl4->count() > 1) {
    QWidget* page = PageControl4->widget(PageControl4->count() - 1);
    PageControl4->removeTab(PageControl4->count() - 1);
    delete page;
  }
  PageControl4->setTabText(0, QStringLiteral("Книга"));
}

// Closing every request book; the rest of the tab's controls join with the tab.
void TFormMain::ButtCloseShClick() {
  auto& req = tv::requests();
  req.new_zapros_cnt.clear();
  SGMainSvh->clearContents();
  SGMainSvh->setRowCount(0);
  req.idpost_global.clear();
  req.open_mail_file.clear();
  ClearSelectShablon(0);
  CloseTabPost();
  req.Tab_index = 0;
  ButtSaveZapros->setEnabled(false);
}

void TFormMain::ClearShablonPost() { ClearSelectShablon(0); }

// The template choice, the reply workbook and the template layout come with the
// requests tab.
void TFormMain::CBShablonsClick() {}
void TFormMain::OpenPostFile(const QString&) {}
void TFormMain::ReadPostShablon() {}
void TFormMain::ShablonComboPost() {}

void TFormMain::SavePostShablon() {
  tv::posttpl::savePostShablon(PageControl4 ? std::max(0, PageControl4->currentIndex()) : 0,
                               CBTypeContry ? CBTypeContry->currentIndex() : 0,
                               CBTypeVal ? CBTypeVal->currentIndex() : 0, this);
}

void TFormMain::RebuildShablonPost() {
  tv::posttpl::RebuildShablonPost(tv::Db::connection(tv::DbFile::Sett), tv::posttpl::templateFolder(),
                                  tv::shell().start.LogSync);
}

void TFormMain::SavePostShablonGlobal() { tv::posttpl::SavePostShablonGlobal(); }
void TFormMain::UpdatePostShablonGlobal() { tv::posttpl::UpdatePostShablonGlobal(); }
