/*
 * Holds the shared post and client lists, refills them from the service's replies and derives from
 * them the rows and items that controls show. The main window's loader copies the lists, has a
 * worker request posts and then clients into that copy, and puts the copy back on the window
 * thread. The shared lists have no lock, so the worker must not touch them directly. Entries of
 * one group are matched by index alone, so each refill appends to the group's lists together.
 */
#include "app/PostClientLists.h"

#include <QLabel>
#include <QVector>

#include "app/FormMain.h"
#include "app/Messages.h"
#include "app/ServiceWait.h"
#include "app/ShellGlobals.h"
#include "app/WindowThread.h"
#include "service/ServiceRequest.h"
#include "service/Tags.h"

namespace tv {

// Empties both post groups, active and full, together; the client lists are left alone.
void PostClientLists::clearPosts() {
  id_post_combo.clear();
  name_post_combo.clear();
  email_post_combo.clear();
  id_post_data.clear();
  name_post_data.clear();
  del_post_data.clear();
}

PostClientLists& lists() {
  static PostClientLists l;
  return l;
}

namespace postclient {

namespace {
// Wraps the name as an opening and closing pair, so "ID" is searched for between <ID> and </ID>.
QString tag(TagReader find, const char* name, const QString& record) {
  const QString n = QString::fromLatin1(name);
  return find(QLatin1Char('<') + n + QLatin1Char('>'), QStringLiteral("</") + n + QLatin1Char('>'), record);
}

// The key already ends in "=", so the single field reads "ZAPPS=" followed by the ident.
service::Request listRequest(const QString& key, const QString& ident) {
  service::Request r;
  r.fields = {key + ident};
  r.readTimeoutMs = 5000;
  r.acceptCharset = QStringLiteral("utf8");
  return r;
}
}  // namespace

// Positions differ between the two groups: with flags 0, 1, 0 the third post is at index 2 in the
// data lists but at index 1 in the combo lists. A post whose flag is empty goes to the data lists
// only.
void setPosts(PostClientLists& l, const QStringList& records, TagReader find) {
  l.clearPosts();
  for (const QString& rec : records) {
    const QString id = tag(find, "ID", rec), name = tag(find, "NP", rec), flag = tag(find, "DLT", rec);
    l.id_post_data << id;
    l.name_post_data << name;
    l.del_post_data << flag;
    if (flag == QLatin1String("0")) {
      l.id_post_combo << id;
      l.name_post_combo << name;
      l.email_post_combo << tag(find, "EP", rec);
    }
  }
}

void setClients(PostClientLists& l, const QStringList& records, bool activeOnly, TagReader find) {
  l.id_client_data.clear();
  l.name_client_data.clear();
  l.del_client_data.clear();
  for (const QString& rec : records) {
    const QString flag = tag(find, "DLT", rec);
    // Skipped before anything is appended, which keeps the three lists aligned. An empty flag
    // counts as active here, unlike in setPosts.
    if (activeOnly && flag == QLatin1String("1")) continue;
    l.id_client_data << tag(find, "ID", rec);
    l.name_client_data << tag(find, "NC", rec);
    l.del_client_data << flag;
  }
}

// Posts are stored before clients are requested, so a failure in the second request leaves `l`
// with new posts and its earlier clients.
QString comboReadPostAndClient(const QString& ident, PostClientLists& l) {
  const service::Result posts = service::serviceRequest(listRequest(QStringLiteral("ZAPPS="), ident));
  if (posts.offline) return QStringLiteral("Нет соединения с интернетом");
  if (!posts.ok) return QString();
  const QStringList postRecords = myfunc::SplitRecords(posts.body);
  if (!postRecords.isEmpty()) setPosts(l, postRecords, &myfunc::FindTag);

  const service::Result clients = service::serviceRequest(listRequest(QStringLiteral("ZAPCL="), ident));
  if (clients.offline) return QStringLiteral("Нет соединения с интернетом");
  if (!clients.ok) return QStringLiteral("Не удалось загрузить данные по клиентам");
  const QStringList clientRecords = myfunc::SplitRecords(clients.body);
  if (!clientRecords.isEmpty()) setClients(l, clientRecords, false, &myfunc::FindTag);
  return QString();
}

// Row k + 1 shows list entry k, because "Все" takes row 0: two posts give three rows, numbered
// blank, 1 and 2.
QVector<MailListRow> mailListRows(const PostClientLists& l, bool posts) {
  const QStringList& ids = posts ? l.id_post_data : l.id_client_data;
  const QStringList& names = posts ? l.name_post_data : l.name_client_data;
  const QStringList& flags = posts ? l.del_post_data : l.del_client_data;
  QVector<MailListRow> rows;
  if (ids.isEmpty()) return rows;
  rows.append({QString(), QStringLiteral("Все"), QString(), QString()});
  for (int k = 0; k < ids.size(); ++k)
    rows.append({QString::number(k + 1), names.value(k), ids.value(k), flags.value(k)});
  return rows;
}

// Items can't be matched to the post lists by index once an id is empty: ids 5, empty, 7 give two
// items, the second being entry 2.
QStringList comboBox5Items(const PostClientLists& l) {
  QStringList items;
  for (int i = 0; i < l.id_post_data.size(); ++i)
    if (!l.id_post_data[i].isEmpty()) items << l.name_post_data.value(i);
  return items;
}

}  // namespace postclient
}  // namespace tv

// ---- the main window's loader -----------------------------------------------------------

namespace tv {
ListsRefills& listsRefills() {
  static ListsRefills r;
  return r;
}
}  // namespace tv

// The two requests run on a pool thread over a copy of the lists, which replaces them
// once both are read; the windows stay live meanwhile with the wait in the status line.
void TFormMain::ComboReadPostAndClient() {
  TV_WINDOW_THREAD();
  struct Read {
    QString status;
    tv::PostClientLists lists;
  };
  // Taken here and captured by value, so the worker doesn't read the shell's globals.
  const QString ident = tv::shell().identity.global_ident;
  const QString waitText = QStringLiteral("Загрузка постов и клиентов...");
  // Must be read before the wait text replaces it.
  const QString before = PanelInfo ? PanelInfo->text() : QString();
  ShowMainInfo(waitText);
  const Read r = tv::waitOnWorker([ident, from = tv::lists()] {
    Read read{QString(), from};
    read.status = tv::postclient::comboReadPostAndClient(ident, read.lists);
    return read;
  });
  // Done even when a status came back: the copy then holds the old lists, or new posts with the
  // old clients.
  tv::lists() = r.lists;
  // the status line says again what it said before the wait
  if (PanelInfo && PanelInfo->text() == waitText) ShowMainInfo(before);
  // Sent after the restore above, so the failure text is what stays in the line.
  if (!r.status.isEmpty()) tv::sendMessage(tv::Target::Main, tv::kMsgShowMainInfo, r.status);
}
