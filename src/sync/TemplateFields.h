#pragma once
// The field list a template travels in to the service: one item per field, each ended
// by "<e>", with nothing between or around them. A column item is
// "code#column#header text<e>", a selector item "code#index#<e>". Header texts go in as
// they are: a "#" or "<e>" inside one is not escaped.
#include <QString>

namespace tv::tplfields {

// Who builds the list decides which items it holds and in what order.
enum class Producer {
  ClientSaver,  // 1..10, 13, 11, 12
  ClientSync,   // 1..10, 11, 12 (no maker)
  PostSaver,    // 1..9, 12, 10, 11
  PostSync,     // 1..9, 10, 11 (no maker)
};

// The values of one template by field code (1..13): the column number or list index as
// text, and the header text (unused for selectors).
struct Fields {
  QString value[14];
  QString text[14];
  void set(int code, int column, const QString& header = QString()) {
    value[code] = QString::number(column);
    text[code] = header;
  }
};

// Whether a field code is a selector for this kind of template (client: 11 and 12;
// post: 10 and 11).
bool isSelector(Producer producer, int code);

QString fieldList(Producer producer, const Fields& fields);

}  // namespace tv::tplfields
