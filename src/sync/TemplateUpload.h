#pragma once
// Templates sent to the service: the two client senders on the exchange state of the
// client tab (inv()), and the two start-up uploads that send the local templates the
// service lacks (clients) or every template not deleted (posts). The post senders
// themselves are the template store's (requests/PostTemplates.h). Nothing here touches
// a widget; status texts go by message, so any thread may call.
#include <QSqlDatabase>

namespace tv::tplsync {

// How the last client update went.
enum class ClientUpdate {
  NotSent,    // no service id, or offline
  Completed,  // the service answered without an error status
  Failed,     // transport error or error status
};

// A new client template (shablon_name, idclient_global, gl_client_text): the service's
// id lands in id_global_shablon, emptied first; failures are silent.
void SaveClientShablonGlobal();
// A changed client template (id_global_shablon): the reply is not read.
ClientUpdate UpdateClientShablonGlobal();

// Start-up step 8, upload half: every client template not deleted and without a service
// id, on `db` (the calling thread's connection). A template lacking its country or
// currency row sends `countryIndex` / `currencyIndex` (the client tab's lists, read by
// the caller on the window thread).
void SyncClientShablon(const QSqlDatabase& db, int countryIndex, int currencyIndex);

// Start-up step 9, upload half: every post template not deleted, with its workbook; a
// new or changed service id is stored.
void SyncPostShablon(const QSqlDatabase& db);

}  // namespace tv::tplsync
