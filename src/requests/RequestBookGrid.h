#pragma once
// The widgets of the request books: the pages of PageControl4 with their grids (a view
// over a string matrix each: SGMainSvh on page 0, "mySG" + k on page k), the painting of
// their cells and headers by the books' roles, and the grids' pointer, selection, click,
// popup and key events, which call the main window's handlers.
#include <QVector>

class QTableView;
class QWidget;
class TFormMain;

namespace tv {

class ClientGridModel;

namespace invoice {
struct ChosenPost;
}

// A book's grid: its view and the string matrix behind it.
struct BookGrid {
  QTableView* view = nullptr;
  ClientGridModel* model = nullptr;
  explicit operator bool() const { return view && model; }
};

namespace requestbooks {

// A book grid view with its model, painted by the book's state and wired to the main
// window's handlers. `withKeys`: the copy and paste keys (book 0 only).
QTableView* makeBookView(TFormMain* main, QWidget* parent, int book, bool withKeys);
// The grid of book b (SGMainSvh for 0, "mySG" + b for the others); empty when missing.
BookGrid bookGrid(TFormMain* main, int book);
// Repaints the grid of book b.
void repaintBook(TFormMain* main, int book);
// A post's reply always lives in book 0's grid: its page is shown and becomes the
// current book, without the page change taking the post and template choosers to that
// book's own ones.
void showReplyPage(TFormMain* main);

// One book per chosen post: its state reset, page 0 captioned, a page with its grid for
// every further post.
void makeBooks(TFormMain* main, const QVector<invoice::ChosenPost>& posts);
// After the run: each book's remembered template, from the last page to the first.
void restoreBooks(TFormMain* main);
// A sheet typed with "Новый": saved with all its rows as a workbook in the data folder,
// which the run then works on. False (and a status text) when it cannot be saved.
bool saveNewSheet(TFormMain* main);

}  // namespace requestbooks
}  // namespace tv
