#pragma once
// The request books as the invoice calculation makes and fills them: one page of
// PageControl4 per chosen post ("Книга [" + post + "]"; page 0 keeps SGMainSvh, later
// pages get a grid "mySG" + book), the per-book arrays of RequestsGlobals, the per-row
// arrays zapros_* [book row][book], and the settlement variants of all posts.
#include <QString>
#include <QStringList>
#include <QVector>

#include "requests/RequestsGlobals.h"

class TFormMain;
class QTableWidget;

namespace tv::invoice {
struct ChosenPost;
}

namespace tv {

struct RequestBookRows {
  bool lock_shablons = false;  // the post templates are locked until "Закрыть"
  // [book row][book]
  QVector<QStringList> zapros_id, zapros_tnved, zapros_name, zapros_brand, zapros_fact, zapros_country,
      zapros_valuta, zapros_edizm, zapros_its, zapros_info, zapros_country_index, zapros_val_index;
  // Resizes every per-row array to rows x books keeping the entries.
  void resize(int rows, int books);
};
RequestBookRows& requestBookRows();

namespace requestbooks {

// The settlement variants from the reply of "CompPostReadAll": records cut at "<br>".
QVector<TCompAdd> parseAllComp(const QString& reply);
// Reloads all_post_comp from the service; a failure keeps the list and logs the error.
void readAllComp();

// Book b for a chosen post: its arrays sized and reset, its page and grid.
void makeBooks(TFormMain* main, const QVector<invoice::ChosenPost>& posts);
// The grid of book b (SGMainSvh for 0, "mySG" + b for the others), null when missing.
QTableWidget* bookGrid(TFormMain* main, int book);
// After the run: each book's remembered template, from the last page to the first.
void restoreBooks(TFormMain* main);
// A sheet typed with "Новый": saved with all its rows as a workbook in the data folder,
// which the run then works on. False (and a status text) when it cannot be saved.
bool saveNewSheet(TFormMain* main);

}  // namespace requestbooks
}  // namespace tv
