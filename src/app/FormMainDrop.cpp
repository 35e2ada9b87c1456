// Files dropped on the main window: the first file, when it is a workbook, opens on the
// tab that takes one ("Артикул", the client tab, the requests tab).
#include <QAbstractButton>
#include <QPushButton>
#include <QDateEdit>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTabWidget>
#include <QTableWidget>
#include <QUrl>

#include "app/EventHooks.h"
#include "app/FormMain.h"
#include "app/FrameDrop.h"
#include "app/Guard.h"
#include "app/WindowThread.h"
#include "common/RuFormat.h"
#include "common/myfunc.h"
#include "invoices/ClientGrid.h"
#include "invoices/InvoiceGlobals.h"
#include "requests/RequestsGlobals.h"

namespace tv {

QString droppedWorkbook(const QStringList& paths) {
  if (paths.isEmpty()) return QString();
  const QString& path = paths.first();
  if (path.isEmpty() || path.size() > kDropPathMax) return QString();
  return myfunc::ExtFile(path).contains(QStringLiteral("xls")) ? path : QString();
}


}  // namespace tv

namespace {

QStringList localFiles(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  return paths;
}

bool dropHook(TFormMain* w, QEvent* e) {
  switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* de = static_cast<QDragMoveEvent*>(e);
      if (w->acceptDrops() && !localFiles(de->mimeData()).isEmpty()) {
        de->acceptProposedAction();
        return true;
      }
      return false;
    }
    case QEvent::Drop: {
      auto* de = static_cast<QDropEvent*>(e);
      const QStringList paths = localFiles(de->mimeData());
      if (paths.isEmpty()) return false;
      de->acceptProposedAction();
      tv::runGuarded(w, [&] { w->WMDropFiles(paths); });
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

void TFormMain::installDropHandling() {
  tv::onEvent(this, this, [this](QEvent* e) { return dropHook(this, e); });
}

void TFormMain::WMDropFiles(const QStringList& paths) {
  TV_WINDOW_THREAD();
  const QString path = tv::droppedWorkbook(paths);
  if (path.isEmpty()) return;
  auto& inv = tv::inv();
  auto& openers = tv::SeamSlot<tv::DropOpenerSource>::get();
  // While a client book is being read its paths must stay as they are.
  if (client_loading) return;
  inv.frst_file_excel.clear();
  inv.file_excel = path;

  switch (MainPage->currentIndex()) {
    case 3:  // "Артикул"
      openers.OpenFileArticle(*this, path);
      break;
    case 4:  // "Обработка Excel (Клиенты)": the open book is closed first
      openers.OpenDroppedClientFile(*this, path);
      break;
    case 5: {  // "Обработка запросов (Склады)": a post's reply
      auto& req = tv::requests();
      req.idpost_global.clear();
      req.work_file_post = true;  // choosing the post then matches this reply
      req.open_mail_file.clear();
      if (SGMainSvhModel) SGMainSvhModel->clearCells();
      openers.ClearShablonPost(*this);
      req.silent_mode = 0;
      req.file_open_for_post = path;
      bool ok = false;
      const QDateTime stamp = tv::ru::parseDateTime(myfunc::GetFileDate(path), &ok);
      if (ok && stamp.isValid()) {
        DateTimePicker1->setDateTime(stamp);
        req.idpost_date = stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      }
      openers.OpenPostFile(*this, path);
      ButtWork->setEnabled(false);
      ButtCloseSh->setEnabled(true);
      break;
    }
    default: break;  // the workbook's path is remembered, nothing opens
  }
}
