// Main window members of the nomenclature and code selection.
#include <algorithm>

#include "app/FormMain.h"
#include "app/WindowThread.h"
#include "nomenclature/NomenGlobals.h"

// One word into the sorted word list; a list of more than 10000 words starts afresh.
void TFormMain::AddWords(const QString& word) {
  TV_WINDOW_THREAD();
  QStringList& words = tv::nomen().words_2;
  if (words.size() > 10000) words.clear();
  words.insert(std::lower_bound(words.begin(), words.end(), word), word);
}
