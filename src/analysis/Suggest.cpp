/*
 * Completes a typed manufacturer name from a list of suggestions and collects names from service
 * replies. complete changes nothing it is given: it returns the new text, selection and busy mark
 * for the caller to apply.
 */
#include "analysis/Suggest.h"

#include "service/Tags.h"

namespace tv::suggest {

namespace {

bool latin(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Equal, with Latin letters compared without case; every other letter as it is.
bool sameLatinCase(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    // "Abc" equals "aBC", but a Cyrillic capital and its small letter differ.
    if (!(latin(a[i]) && latin(b[i]) && a[i].toLower() == b[i].toLower())) return false;
  }
  return true;
}

}  // namespace

Typing complete(const QString& text, int caret, const QStringList& suggestions, bool busy) {
  Typing t;
  t.text = text;
  t.busy = busy;
  if (text.isEmpty() || suggestions.isEmpty()) return t;
  const int n = int(text.size());
  const QString upper = text.toUpper();
  int found = -1;
  // With "alp" typed, caret 3 and suggestions {"Beta", "Alpha"}, index 1 is found; "ha" is added
  // and selected from position 3 with length 2. A suggestion shorter than the text is compared
  // whole.
  for (int i = 0; i < suggestions.size() && found < 0; ++i)
    if (upper.contains(suggestions[i].left(n).toUpper())) found = i;
  if (found > 0) {
    t.selected = found;
    t.busy = true;
  } else {
    t.busy = false;
  }
  const QString& s = suggestions[found < 0 ? 0 : found];
  if (s.size() >= n && sameLatinCase(s.left(n), text)) {
    const QString rest = s.mid(n);
    t.text = text.left(caret) + rest + text.mid(caret);
    t.selectionStart = caret;
    t.selectionLength = int(rest.size());
  }
  return t;
}

void replyNames(const QString& reply, QStringList* manufacturers, QStringList* brands) {
  // Names are appended, so earlier entries in both lists stay; one record may supply both kinds.
  for (const QString& r : myfunc::SplitRecords(reply)) {
    if (r.contains(QLatin1String("<FR>")))
      *manufacturers << myfunc::FindTag2(QStringLiteral("<FR>"), QStringLiteral("</FR>"), r);
    if (r.contains(QLatin1String("<TR>")))
      *brands << myfunc::FindTag2(QStringLiteral("<TR>"), QStringLiteral("</TR>"), r);
  }
}

}  // namespace tv::suggest
