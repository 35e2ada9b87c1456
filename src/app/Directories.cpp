/*
 * Keeps the client and post directories in step with the remote service. Each operation sends one
 * request and turns the reply into a result for the caller, so network failures come back as
 * values or texts. Loading takes two steps: load() fetches and classifies the reply without
 * touching any table, then applyLoad() writes that result into the table and lists it is given.
 * Saves and deletions change neither; a save only reports through its result whether a reload is
 * due. markTemplates() is the exception to the remote work: it updates the local settings
 * database.
 */
#include "app/Directories.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "app/Db.h"
#include "service/ServiceRequest.h"
#include "service/Tags.h"

namespace tv {

// Built on the first call and shared by all callers. C++ makes that construction thread-safe, but
// nothing here locks later access to the contents.
DirectoryGlobals& dirs() {
  static DirectoryGlobals g;
  return g;
}

namespace directory {
namespace {

const QString kOffline = QStringLiteral("Нет соединения с интернетом");

// Wraps the bare name into an opening and a closing marker, so "NC" is searched for between <NC>
// and </NC>.
QString tag(const char* name, const QString& record) {
  const QString n = QString::fromLatin1(name);
  return myfunc::FindTag2(QLatin1Char('<') + n + QLatin1Char('>'),
                          QStringLiteral("</") + n + QLatin1Char('>'), record);
}

// A reader of a list: reply stream, character set "utf8".
service::Request reader(const QStringList& fields) {
  service::Request r;
  r.fields = fields;
  r.readTimeoutMs = 5000;
  r.acceptCharset = QStringLiteral("utf8");
  r.decoding = service::ReplyDecoding::Stream;
  return r;
}

// A change: reply text by its charset.
service::Request change(const QStringList& fields, int timeoutMs = 5000) {
  service::Request r;
  r.fields = fields;
  r.readTimeoutMs = timeoutMs;
  r.decoding = service::ReplyDecoding::Text;
  return r;
}

// Turns records into a table stored field by field: the first index is the field (0 to 8), the
// second the record. Field k comes from tags[k - 1], and field 0 stays blank.
DirectoryTable fromRecords(const QStringList& records, const char* const (&tags)[8]) {
  DirectoryTable t(9);
  for (const QString& rec : records) {
    t[0] << QString();
    // A null tag still appends an empty string. Without it that row would be shorter than the
    // others, and one record number would no longer fit all rows.
    for (int row = 1; row <= 8; ++row) t[row] << (tags[row - 1] ? tag(tags[row - 1], rec) : QString());
  }
  return t;
}

}  // namespace

// Row 1 stands for all rows, since they are filled together. The size test keeps a table that was
// never filled from being indexed.
int recordCount(const DirectoryTable& table) { return table.size() > 1 ? table[1].size() : 0; }

// The order of the tags fixes the row numbers: ID is fifth here, so a client's id is in row 5,
// while in the posts' table it is in row 6. Row 7 has no tag and stays blank.
DirectoryTable clientsFromRecords(const QStringList& records) {
  static const char* const tags[8] = {"NC", "PC", "AC", "EC", "ID", "NS", nullptr, "DLT"};
  return fromRecords(records, tags);
}

DirectoryTable postsFromRecords(const QStringList& records) {
  static const char* const tags[8] = {"NP", "KP", "PP", "EP", "AP", "ID", "TW", "DLT"};
  return fromRecords(records, tags);
}

// Nine rows of one blank string each, so recordCount() gives 1; noRecords() has nine empty rows
// and gives 0.
DirectoryTable oneEmptyRecord() { return DirectoryTable(9, QStringList(QString())); }
DirectoryTable noRecords() { return DirectoryTable(9); }

LoadResult load(Kind kind, const QString& ident) {
  const bool clients = kind == Kind::Clients;
  LoadResult r;
  r.clearGridFirst = clients;
  const service::Result reply = service::serviceRequest(
      reader({(clients ? QStringLiteral("ZAPCL=") : QStringLiteral("ZAPPS=")) + ident}));
  if (reply.offline) {
    r.outcome = LoadResult::Outcome::Offline;
    r.status = kOffline;
    // Nothing was fetched, so the clients' grid keeps what it shows.
    r.clearGridFirst = false;
    return r;
  }
  if (!reply.ok) {
    r.outcome = LoadResult::Outcome::Failed;
    r.status = clients ? QStringLiteral("Не удалось загрузить данные по клиентам")
                       : QStringLiteral("Не удалось загрузить данные по посту");
    r.log << (clients ? QStringLiteral("Ошибка загрузки клиентов:")
                      : QStringLiteral("Не удалось загрузить данные по посту:")) +
                 reply.error;
  } else if (reply.body.isEmpty()) {
    // Kept apart from NoRecords because applyLoad() treats the two differently for clients: an
    // empty body leaves their table alone, while a body without records replaces it with one blank
    // record.
    r.outcome = LoadResult::Outcome::EmptyReply;
  } else {
    r.records = myfunc::SplitRecords(reply.body);
    r.outcome = r.records.isEmpty() ? LoadResult::Outcome::NoRecords : LoadResult::Outcome::Records;
  }
  r.log << (clients ? QStringLiteral("Загрузка клиентов:Ok") : QStringLiteral("Данные по посту:Ok"));
  return r;
}

// The table and the lists are changed in the same call, so that they describe the same set of
// records. Offline and Failed return early and leave the previous data in place.
void applyLoad(Kind kind, const LoadResult& r, DirectoryTable& table, PostClientLists& l) {
  using O = LoadResult::Outcome;
  const bool clients = kind == Kind::Clients;
  switch (r.outcome) {
    case O::Offline:
    case O::Failed:
      return;
    case O::EmptyReply:
      if (!clients) {
        table = noRecords();
        l.clearPosts();
      }
      return;
    case O::NoRecords:
      if (clients) {
        table = oneEmptyRecord();
        // One blank entry per list, to match the single blank record of the table.
        l.id_client_data = QStringList(QString());
        l.name_client_data = QStringList(QString());
        l.del_client_data = QStringList(QString());
      } else {
        table = noRecords();
        l.clearPosts();
      }
      return;
    case O::Records:
      if (clients) {
        table = clientsFromRecords(r.records);
        postclient::setClients(l, r.records, true, &myfunc::FindTag2);
      } else {
        table = postsFromRecords(r.records);
        postclient::setPosts(l, r.records, &myfunc::FindTag2);
      }
      return;
  }
}

// Removes all white space, inside the text as well: " 1 2 " becomes "12". Text with nothing else
// in it becomes "4"; other characters are not checked.
QString normalizeWeeks(const QString& weeks) {
  QString w;
  for (QChar c : weeks)
    if (!c.isSpace()) w += c;
  return w.isEmpty() ? QStringLiteral("4") : w;
}

// Tells an id from an error text: only ASCII digits and spaces pass, so "1052" is an id and "error
// 5" is not.
bool isNewIdReply(const QString& reply) {
  if (reply.isEmpty()) return false;
  for (QChar c : reply)
    if (!(c == QLatin1Char(' ') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))) return false;
  return true;
}

namespace {

// The common part of both saves once the request's fields are built.
SaveResult save(bool add, const QStringList& fields, int timeoutMs, const QString& failPrefix,
                const QString& addedStatus, const QString& changedStatus) {
  SaveResult s;
  const service::Result reply = service::serviceRequest(change(fields, timeoutMs));
  if (reply.offline) {
    s.status = kOffline;
    return s;
  }
  // Set as soon as the service was reached, even if it then refused, so the caller can tell a
  // refusal from being offline.
  s.sent = true;
  if (!reply.ok) {
    s.status = failPrefix + reply.error;
    return s;
  }
  // A change is judged by reply.ok alone; its body is not looked at. Only an addition has to bring
  // back an id.
  if (!add) {
    s.saved = s.reload = true;
    s.status = changedStatus;
    return s;
  }
  if (isNewIdReply(reply.body)) {
    s.saved = s.reload = s.idChanged = true;
    s.newId = reply.body;
    s.status = addedStatus;
  } else if (!reply.body.isEmpty()) {
    // A body that is not an id is taken as the service's error text, and no reload is asked for.
    s.status = QStringLiteral("Ошибка:") + reply.body;
  } else {
    // No id came back: whether the record was added is unknown, so the directory is
    // reloaded to show what the service holds, without claiming success.
    s.reload = true;
  }
  return s;
}

}  // namespace

// An empty id means a new client. Only then is ident sent; a change names the record by its id
// alone and gets 15 seconds instead of 5.
SaveResult saveClient(const QString& id, const ClientFields& f, const QString& ident) {
  const bool add = id.isEmpty();
  QStringList fields;
  if (add)
    fields << QStringLiteral("ClientAdd=go") << QStringLiteral("glident=") + ident;
  else
    fields << QStringLiteral("ClientUp=") + id;
  fields << QStringLiteral("clientname=") + f.name << QStringLiteral("phone=") + f.phone
         << QStringLiteral("address=") + f.address << QStringLiteral("emailclient=") + f.email
         << QStringLiteral("notes=") + f.notes;
  return save(add, fields, add ? 5000 : 15000, QStringLiteral("Ошибка:"), QString(), QString());
}

// Follows saveClient() in taking an empty id as an addition. f.weeks goes out as it stands;
// normalizeWeeks() is not applied here.
SaveResult savePost(const QString& id, const PostFields& f, const QString& ident) {
  const bool add = id.isEmpty();
  QStringList fields;
  if (add)
    fields << QStringLiteral("PostAdd=go") << QStringLiteral("glident=") + ident;
  else
    fields << QStringLiteral("PostUp=") + id;
  fields << QStringLiteral("postname=") + f.name << QStringLiteral("postkod=") + f.code
         << QStringLiteral("phone=") + f.phone << QStringLiteral("address=") + f.address
         << QStringLiteral("emailpost=") + f.email << QStringLiteral("TimeWork=") + f.weeks;
  return save(add, fields, 5000,
              add ? QStringLiteral("Ошибка добавления поста:") : QStringLiteral("Ошибка обновления поста:"),
              QStringLiteral("Добавлен новый пост:") + f.name, QStringLiteral("Пост обновлен:") + f.name);
}

DeleteResult setDeleted(Kind kind, const QString& id, const QString& flag, const QString& ident) {
  const QString key = kind == Kind::Clients ? QStringLiteral("ClientDel=") : QStringLiteral("PostDel=");
  const service::Result reply = service::serviceRequest(
      change({key + id, QStringLiteral("glident=") + ident, QStringLiteral("delrec=") + flag}));
  DeleteResult d;
  // Offline returns the result as constructed, with neither outcome nor error set here.
  if (reply.offline) return d;
  // The service answers some deletions with a redirect it does not complete: that is
  // its way of saying yes.
  if (reply.ok || reply.status == 302) {
    d.outcome = DeleteResult::Outcome::Accepted;
  } else {
    d.outcome = DeleteResult::Outcome::Failed;
    d.error = reply.error;
  }
  return d;
}

// True means that the statement ran, even when no template belongs to the id. The connection is
// the calling thread's own, and error is written only on failure.
bool markTemplates(Kind kind, const QString& id, const QString& flag, QString* error) {
  QSqlDatabase db = Db::connection(DbFile::Sett);
  if (!db.isOpen()) {
    if (error) *error = Db::lastError(DbFile::Sett);
    return false;
  }
  QSqlQuery q(db);
  q.prepare(kind == Kind::Clients
                ? QStringLiteral("UPDATE ShablonsClient SET DelTrue = ? WHERE IdClients = ?")
                : QStringLiteral("UPDATE ShablonsPost SET DelTrue = ? WHERE IdPost = ?"));
  // Any flag other than "1" is stored as 0, which unmarks the templates.
  q.addBindValue(flag == QLatin1String("1") ? 1 : 0);
  q.addBindValue(id);
  if (!q.exec()) {
    if (error) *error = q.lastError().text();
    return false;
  }
  return true;
}

AddressesResult readAddresses(Kind kind, const QString& ownerId, const QString& ident) {
  const bool clients = kind == Kind::Clients;
  const service::Result reply = service::serviceRequest(
      reader({(clients ? QStringLiteral("ZAPCSADD=") : QStringLiteral("ZAPPSADD=")) + ident,
              (clients ? QStringLiteral("ZAPCSID=") : QStringLiteral("ZAPPSID=")) + ownerId}));
  AddressesResult a;
  if (reply.offline) {
    a.offline = true;
    a.error = kOffline;
    return a;
  }
  if (!reply.ok) {
    a.error = QStringLiteral("Ошибка чтения доп. адресов!");
    return a;
  }
  // Set before the records are read, so a reply without records is a success with an empty list.
  a.ok = true;
  for (const QString& rec : myfunc::SplitRecords(reply.body))
    a.addresses.append({tag("NP", rec), tag("EP", rec), tag("ID", rec)});
  return a;
}

// An empty text does not by itself mean success: it is also returned when ownerId is empty and no
// request was made. Check sent to tell the two apart.
QString addAddress(Kind kind, const QString& ownerId, const QString& name, const QString& email,
                   const QString& ident, bool* sent) {
  if (sent) *sent = false;
  if (ownerId.isEmpty()) return QString();
  const bool clients = kind == Kind::Clients;
  const service::Result reply = service::serviceRequest(
      change({(clients ? QStringLiteral("SAVEADDCL=") : QStringLiteral("SAVEADD=")) + ident,
              QStringLiteral("addname=") + name, QStringLiteral("addeml=") + email,
              (clients ? QStringLiteral("idclient=") : QStringLiteral("idpost=")) + ownerId}));
  if (reply.offline) return kOffline;
  if (sent) *sent = true;
  if (!reply.ok)
    return clients ? QStringLiteral("Не удалось записать емайл клиента!")
                   : QStringLiteral("Не удалось записать емайл поста!");
  return QString();
}

// Reports as addAddress() does: an empty addressId gives an empty text with sent left false.
QString removeAddress(Kind kind, const QString& addressId, const QString& ident, bool* sent) {
  if (sent) *sent = false;
  if (addressId.isEmpty()) return QString();
  const service::Result reply = service::serviceRequest(
      change({QStringLiteral("glident=") + ident,
              (kind == Kind::Clients ? QStringLiteral("ClientDelMail=") : QStringLiteral("PostDelMail=")) +
                  addressId}));
  if (reply.offline) return kOffline;
  if (sent) *sent = true;
  if (!reply.ok) return QStringLiteral("Не удалось удалить емайл");
  return QString();
}

// Asks only for an "@" somewhere in the text: "a@b" passes, "a.b" does not.
bool acceptableEmail(const QString& email) { return !email.isEmpty() && email.contains(QLatin1Char('@')); }

}  // namespace directory
}  // namespace tv
