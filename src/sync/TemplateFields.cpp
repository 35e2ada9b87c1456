/*
 * Turns a template's values into the service's list text by walking a fixed code order chosen per
 * producer and looking up each value and header by code.
 */
#include "sync/TemplateFields.h"

#include <span>

namespace tv::tplfields {

namespace {

constexpr int kClientSaver[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 11, 12};
constexpr int kClientSync[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
constexpr int kPostSaver[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 10, 11};
constexpr int kPostSync[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

std::span<const int> order(Producer p) {
  switch (p) {
    case Producer::ClientSaver:
      return kClientSaver;
    case Producer::ClientSync:
      return kClientSync;
    case Producer::PostSaver:
      return kPostSaver;
    case Producer::PostSync:
      break;
  }
  // PostSync ends here, so the function returns a span on every path.
  return kPostSync;
}

bool isClient(Producer p) { return p == Producer::ClientSaver || p == Producer::ClientSync; }

}  // namespace

bool isSelector(Producer producer, int code) {
  return isClient(producer) ? (code == 11 || code == 12) : (code == 10 || code == 11);
}

// For ClientSync, code 3 with column 7 and header Qty gives "3#7#Qty<e>", and code 11 with index 2
// gives "11#2#<e>".
QString fieldList(Producer producer, const Fields& fields) {
  QString out;
  for (int code : order(producer)) {
    out += QString::number(code) + u'#' + fields.value[code] + u'#';
    if (!isSelector(producer, code)) out += fields.text[code];
    out += QStringLiteral("<e>");
  }
  return out;
}

}  // namespace tv::tplfields
