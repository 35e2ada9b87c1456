// The window side of the start-up worker: the table of what each loading step calls in
// the windows (the main window's, the tools window's and the analysis settings' loading
// members), the worker's tie to the synchronisation window and that window's closing at
// the end. The worker's run is sync/SyncWorker.cpp.
#include <QApplication>
#include <QComboBox>
#include <QMetaObject>

#include "analysis/FormAnalizSett.h"
#include "app/Db.h"
#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "sync/FormSync.h"
#include "sync/SyncGlobals.h"
#include "sync/SyncWorker.h"
#include "sync/TemplateDownload.h"
#include "sync/TemplateUpload.h"

namespace {

// A new post template's workbook moves the main window's bar.
tv::tpldown::Hooks templateDownloadHooks(TFormMain* main) {
  tv::tpldown::Hooks h;
  h.progressMax = [](qint64 size) { tv::sendMessage(tv::Target::Main, tv::kMsgSetProgressMax, size); };
  if (main) h.progress = [main](qint64 received) { main->IdHTTP2Work(received); };
  h.newPauseMs = tv::sync().templateNewPauseMs;
  h.refreshPauseMs = tv::sync().templateRefreshPauseMs;
  return h;
}

}  // namespace

std::vector<tv::StartStep> tv::startSteps() {
  TFormMain* main = tv::windows().FormMain;
  TFormInst* inst = tv::windows().FormInst;
  return {
      {"Загрузка графики", "Загрузка графики",
       [main] {
         if (main) main->LoadStyleWebChat();
       },
       0},
      {"Загрузка настроек почты", "Загрузка настроек почты",
       [inst] {
         if (inst) inst->ReadMailSett();
       },
       2},
      {"Загрузка настроек для анализ данных", "Загрузка настроек для анализ данных",
       [] {
         if (TFormAnalizSett* sett = tv::windows().FormAnalizSett) sett->ReadFileAnaliz();
       },
       3},
      {"Проверка профиля пользователя", "Проверка профиля пользователя",
       [main] {
         if (main) main->RebuildProfile();
       },
       4},
      {"Загрузка пошлин и тнвэд кодов", "Синхронизация пошлин и тнвэд кодов",
       [main] {
         if (main) main->LoadStavka();
       },
       5},
      {"Проверка таблиц", "Проверка таблиц",
       [main] {
         if (main) main->SyncTables();
       },
       6},
      {"Провекра шаблонов поста", "Провекра шаблонов поста",
       [main] {
         if (main) main->RebuildShablonPost();
       },
       7},
      {"Синхронизация клиентских шаблонов", "Синхронизация клиентских шаблонов",
       [main] {
         // The lists of the client tab stand in for a template's missing country or
         // currency row; they are read once, on the window thread.
         int country = -1, currency = -1;
         tv::runOnWindowThread([main, &country, &currency] {
           if (main && main->ComboBox2) country = main->ComboBox2->currentIndex();
           if (main && main->ComboBox1) currency = main->ComboBox1->currentIndex();
         });
         tv::tplsync::SyncClientShablon(tv::Db::connection(tv::DbFile::Sett), country, currency);
       },
       8},
      {nullptr, nullptr, [] { tv::tpldown::Sync2ClientShablon(tv::Db::connection(tv::DbFile::Sett)); }, 9},
      {"Синхронизация складских шаблонов", "Синхронизация складских шаблонов сервера",
       [] { tv::tplsync::SyncPostShablon(tv::Db::connection(tv::DbFile::Sett)); }, 10},
      {"Синхронизация складских шаблонов", "Синхронизация складских шаблонов клиента",
       [main] {
         tv::tpldown::Sync2PostShablon(tv::Db::connection(tv::DbFile::Sett), templateDownloadHooks(main));
       },
       11},
      {"Синхронизация данных клиенты", "Синхронизация данных клиенты",
       [inst] {
         if (inst) inst->ReadClients();
       },
       12},
      {"Синхронизация данных постов", "Синхронизация данных постов",
       [inst] {
         if (inst) inst->ReadPost();
       },
       13},
      {"Синхронизация расчетов постов", "Синхронизация расчетов постов",
       [inst] {
         if (inst) inst->ReadAllComp();
       },
       14},
      {"Загрузка данных о необработанных файлов постов", "Загрузка данных о необработанных файлов постов",
       [inst] {
         if (!inst) return;
         try {
           inst->ReadNonFile();
         } catch (const std::exception& e) {  // a database error must not end the worker
           tv::shell().start.LogSync.append(QStringLiteral("Ошибка загрузки не обработанных файлов:") +
                                            QString::fromUtf8(e.what()));
         }
       },
       15},
      {"Синхронизация рабочего пространства", "Синхронизация рабочего пространства",
       [main] {
         if (main) main->ReadWorkSpace();
       },
       16},
      {"Синхронизация доступа к данным", "Синхронизация доступа к данным",
       [main] {
         if (!main) return;
         main->LookMinRb();
         main->LookMinRf();
       },
       17},
      {"Синхронизация таможенных постов", "Синхронизация таможенных постов",
       [main] {
         if (main) main->CustomsAll();
         tv::sendMessage(tv::Target::Sync, tv::kMsgShowInfoLoad,
                         QStringLiteral("Синхронизация таможенных постов: Ок"));
         tv::sendMessage(tv::Target::Sync, tv::kMsgSyncProgressPos, qint64(18));
       },
       0},
  };
}

TMyThread2::TMyThread2(TFormSync* window) : window_(window) {}

void tv::closeSyncWindowLater(const QPointer<TFormSync>& window) {
  // The user may have closed the window already.
  QMetaObject::invokeMethod(
      qApp,
      [w = window] {
        if (w && w->isVisible()) w->close();
      },
      Qt::QueuedConnection);
}
