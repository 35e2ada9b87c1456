#pragma once
// The post and client lists that every tab's post or client choice reads: nine flat
// lists, index from 0, entries in the service's order. The three lists of one group
// always have the same length and entry k of each describes the same record.
//
// Writers: the directory loaders (app/Directories.h: the client lists then hold the
// active clients only) and comboReadPostAndClient (every client). They run on the
// window thread; a load done on a worker hands its data to the window thread first.
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace tv {

struct PostClientLists {
  // active posts (deleted flag exactly "0")
  QStringList id_post_combo, name_post_combo, email_post_combo;
  // every post
  QStringList id_post_data, name_post_data, del_post_data;
  // clients
  QStringList id_client_data, name_client_data, del_client_data;

  void clearPosts();
};

PostClientLists& lists();

namespace postclient {

// Rebuilds the six post lists from the records of a posts reply (fields read with
// `findTag`: FindTag2 for the directory loader, the older FindTag for
// comboReadPostAndClient).
using TagReader = QString (*)(const QString& open, const QString& close, const QString& text);
void setPosts(PostClientLists& lists, const QStringList& records, TagReader findTag);
// Rebuilds the three client lists: every client, or only those whose flag is not "1".
void setClients(PostClientLists& lists, const QStringList& records, bool activeOnly, TagReader findTag);

// The second loader of the lists: posts, then clients, without touching the directories
// or any grid. Returns the text for the main window's status line ("" for none):
// "Нет соединения с интернетом" offline (nothing sent), "Не удалось загрузить данные по
// клиентам" when the clients request fails. A failed posts request ends it silently and
// the clients request is not sent; replies without records change nothing.
QString comboReadPostAndClient(const QString& ident, PostClientLists& lists);

// One row of the mail page's list PostAndClientGrid: number, name, id, deleted flag.
struct MailListRow {
  QString number, name, id, flag;
};
// The rows for the kind shown ("Посты" or clients): row 0 is "Все". Empty when the
// chosen lists are empty (the grid then keeps what it showed).
QVector<MailListRow> mailListRows(const PostClientLists& lists, bool posts);
// The items of the hidden post list ComboBox5: the names of posts with an id.
QStringList comboBox5Items(const PostClientLists& lists);

}  // namespace postclient
}  // namespace tv

namespace tv {
// Refills of other tabs' controls that the directory handlers run after the lists have
// changed: LoadPreCombo (the code-view window's filter combos) and AddItemsCombo (the
// client tab's post check list and the agreed-price post selector). Their owners set
// them; unset ones are skipped.
struct ListsRefills {
  std::function<void()> LoadPreCombo;
  std::function<void()> AddItemsCombo;
};
ListsRefills& listsRefills();
}  // namespace tv
