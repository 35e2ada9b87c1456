#pragma once
// The clients and posts directories kept on the web service: the requests that read and
// change them, their in-memory form (load_client, load_post: 9 rows of fields by one
// column per record, row 0 empty) and the editing state of the tools window's pages.
// Plain functions that take what they need and return what the window shows; the tools
// window's handlers (FormInstDirectories.cpp) read the controls, call these and show the
// result. Every function here may run on any thread; none touches a widget.
#include <QString>
#include <QStringList>
#include <QVector>

#include "app/PostClientLists.h"

namespace tv {

// 9 rows by one column per record.
using DirectoryTable = QVector<QStringList>;

// The tools window's editing state and the "Скрыть удаленные" flags.
struct DirectoryGlobals {
  QString id_client_ed;        // client open in the editor; empty for a new one
  QString id_post_ed;          // post open in the editor; empty for a new one
  QString id_clientmail_del;   // further address of a client being removed
  QString id_postmail_del;     // further address of a post being removed
  bool add_emal_who = false;   // the address window works for a client (true) or a post
  int s1_col = 0, s1_row = 0;  // last selected cell of SGClient
  int s2_col = 0, s2_row = 0;  // last selected cell of SGPost
  int chek_hide_client = 0;    // "Скрыть удаленные" of the clients page (work space)
  int chek_hide_post = 0;      // "Скрыть удаленные" of the posts page (work space)
  int vubor = 0;               // 1 while the tools window is open for a client choice
};

DirectoryGlobals& dirs();

namespace directory {

enum class Kind { Clients, Posts };

// Rows of load_client: 1 name, 2 phone, 3 address, 4 e-mail, 5 id, 6 notes, 7 empty,
// 8 deleted flag. Rows of load_post: 1 name, 2 post code, 3 phone, 4 e-mail, 5 address,
// 6 id, 7 weeks, 8 deleted flag.
constexpr int kClientIdRow = 5;
constexpr int kPostIdRow = 6;
constexpr int kFlagRow = 8;

// Number of records of a table (0 for a table that was never loaded).
int recordCount(const DirectoryTable& table);
// The table of records cut from a reply ("<br>" ends each record).
DirectoryTable clientsFromRecords(const QStringList& records);
DirectoryTable postsFromRecords(const QStringList& records);
// A table of one empty record / of none.
DirectoryTable oneEmptyRecord();
DirectoryTable noRecords();

// What one load of a directory brought.
struct LoadResult {
  enum class Outcome { Offline, Failed, EmptyReply, NoRecords, Records };
  Outcome outcome = Outcome::Offline;
  QString status;               // for the tools window's status panel ("" for none)
  QStringList log;              // lines for LogSync, in order
  QStringList records;          // the reply's records (Records only)
  bool clearGridFirst = false;  // the clients grid is emptied before the request
};

// Sends the load request ("ZAPCL=" / "ZAPPS=" + ident) and reads the reply.
LoadResult load(Kind kind, const QString& ident);

// Applies a load to the directory and the lists (the window thread does this).
void applyLoad(Kind kind, const LoadResult& result, DirectoryTable& table, PostClientLists& lists);

// The fields of the editors, in their request order.
struct ClientFields {
  QString name, phone, address, email, notes;
};
struct PostFields {
  QString name, code, phone, address, email, weeks;
};

// The weeks field as saved: every blank removed, "4" when nothing is left.
QString normalizeWeeks(const QString& weeks);

// What one save of the editor brought.
struct SaveResult {
  bool sent = false;       // the request went out
  bool saved = false;      // the service took the record: "Данные сохранены!" may follow
  bool reload = false;     // the directory is to be loaded again
  bool idChanged = false;  // newId holds the added record's id
  QString newId;
  QString status;  // for PanInfo ("" leaves it)
};

// Adds (empty id) or changes (id given) a record.
SaveResult saveClient(const QString& id, const ClientFields& fields, const QString& ident);
SaveResult savePost(const QString& id, const PostFields& fields, const QString& ident);

// Whether a reply to an add is a new id: digits and blanks, at least one character.
bool isNewIdReply(const QString& reply);

// Deleting ("1") or restoring ("0") a record on the service.
struct DeleteResult {
  enum class Outcome { Offline, Accepted, Failed };
  Outcome outcome = Outcome::Offline;
  QString error;  // the failure text (Failed)
};
DeleteResult setDeleted(Kind kind, const QString& id, const QString& flag, const QString& ident);

// Marks the local templates of a client (ShablonsClient by IdClients) or a post
// (ShablonsPost by IdPost) with the flag; false and the reason on a database failure.
bool markTemplates(Kind kind, const QString& id, const QString& flag, QString* error);

// One further e-mail address of a client or post.
struct ExtraAddress {
  QString name, email, id;
};
struct AddressesResult {
  bool offline = false;
  bool ok = false;
  QString error;
  QVector<ExtraAddress> addresses;
};
AddressesResult readAddresses(Kind kind, const QString& ownerId, const QString& ident);

// Adds or removes a further address; "" on success, else the text for PanInfo. Nothing
// is sent for an empty owner / address id (returns "" and sets *sent false).
QString addAddress(Kind kind, const QString& ownerId, const QString& name, const QString& email,
                   const QString& ident, bool* sent = nullptr);
QString removeAddress(Kind kind, const QString& addressId, const QString& ident, bool* sent = nullptr);

// An e-mail the address window accepts: not empty and holding "@".
bool acceptableEmail(const QString& email);

}  // namespace directory
}  // namespace tv
