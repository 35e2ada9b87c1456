/*
 * Keeps a mutex-guarded table of entries, apply steps and leftover lines, and moves values between
 * program variables, tagged lines and controls through the callbacks stored in it. save(), read()
 * and apply() copy what they need under the lock and run the callbacks after releasing it. read()
 * also stores the lines with unclaimed tags for the next save(). apply() reads no file, so read()
 * must come first for file values to reach the controls.
 */
#include "app/WorkSpace.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QListWidget>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <algorithm>

#include "app/Guard.h"
#include "app/ShellGlobals.h"
#include "app/TaggedFile.h"
#include "common/RuFormat.h"
#include "common/Seams.h"
#include "common/myfunc.h"
#include "requests/RequestsGlobals.h"
#include "service/Tags.h"

namespace tv::workspace {
namespace {

// The mutex guards the other fields. It is not recursive, so no callback or registration may run
// while it is held.
struct Registry {
  QMutex mutex;
  bool shellRegistered = false;
  QVector<Entry> entries;  // kept in file order
  QVector<Step> steps;     // kept in apply order
  QStringList keptLines;   // lines of the last read that no entry claims
};

Registry& registry() {
  static Registry r;
  return r;
}

// The registry's content, with the shell's own part registered on first use.
void ensureShell() {
  bool doRegister = false;
  {
    QMutexLocker lock(&registry().mutex);
    if (!registry().shellRegistered) {
      // Set before registration starts, so a call that comes back here from registerShellEntries()
      // does not register a second time.
      registry().shellRegistered = true;
      doRegister = true;
    }
  }
  // Called outside the lock, because addEntry() and addStep() take the same mutex and would block
  // on it.
  if (doRegister) registerShellEntries();
}

QVector<Entry> entriesCopy() {
  ensureShell();
  QMutexLocker lock(&registry().mutex);
  return registry().entries;
}

// The closing bracket makes the search exact: FIND_ITS in brackets is not found in the line of
// FIND_ITS_POST.
QString openTag(const QString& tag) { return QLatin1Char('<') + tag + QLatin1Char('>'); }

// The tag a line of the file starts with ("" for none).
QString lineTag(const QString& line) {
  static const QRegularExpression re(QStringLiteral("^\\s*<([A-Za-z0-9_]+)>"));
  const auto m = re.match(line);
  return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

void addEntry(const Entry& entry) {
  QMutexLocker lock(&registry().mutex);
  auto& list = registry().entries;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const Entry& e) { return e.tag == entry.tag; }),
             list.end());
  // upper_bound places the entry after those of equal order: with orders 1, 3, 3, 5 a new 3 lands
  // just before the 5.
  const auto at = std::upper_bound(list.begin(), list.end(), entry.order,
                                   [](int order, const Entry& e) { return order < e.order; });
  list.insert(at, entry);
}

void addStep(const Step& step) {
  QMutexLocker lock(&registry().mutex);
  auto& list = registry().steps;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const Step& s) { return s.name == step.name; }),
             list.end());
  const auto at = std::upper_bound(list.begin(), list.end(), step.order,
                                   [](int order, const Step& s) { return order < s.order; });
  list.insert(at, step);
}

QStringList tags() {
  QStringList t;
  for (const Entry& e : entriesCopy()) t << e.tag;
  return t;
}

// ---- entry makers ----------------------------------------------------------------------

template <class T>
static Entry flagOf(int order, const QString& tag, T* global, bool readBack) {
  Entry e;
  e.order = order;
  e.tag = tag;
  e.write = [global]() -> std::optional<QString> {
    return *global ? QStringLiteral("1") : QStringLiteral("0");
  };
  if (readBack)
    e.read = [global, tag](const QString& line) {
      const QString v = tagged::value(line, tag);
      if (v == QLatin1String("1"))
        *global = T(1);
      else if (v == QLatin1String("0"))
        *global = T(0);
    };
  return e;
}

Entry flag(int order, const QString& tag, int* global, bool readBack) {
  return flagOf(order, tag, global, readBack);
}
Entry flag(int order, const QString& tag, bool* global, bool readBack) {
  return flagOf(order, tag, global, readBack);
}

Entry text(int order, const QString& tag, QString* global, bool readBack) {
  Entry e;
  e.order = order;
  e.tag = tag;
  e.write = [global]() -> std::optional<QString> { return *global; };
  if (readBack)
    e.read = [global, tag](const QString& line) {
      // The tag test tells an empty value, which clears the text, from another entry's line, which
      // must leave it alone.
      if (line.contains(openTag(tag))) *global = tagged::value(line, tag);
    };
  return e;
}

Entry number(int order, const QString& tag, int* global, bool zeroBeforeRead) {
  Entry e;
  e.order = order;
  e.tag = tag;
  e.write = [global]() -> std::optional<QString> { return QString::number(*global); };
  e.read = [global, tag](const QString& line) {
    const QString v = tagged::value(line, tag);
    bool ok = false;
    const int n = v.toInt(&ok);
    // Both tests are needed: -1 converts but is not all digits, while 9999999999 is all digits but
    // overflows int. Either way the variable keeps its value, which is 0 after zeroBeforeRead.
    if (myfunc::JustDigits(v) && ok) *global = n;
  };
  if (zeroBeforeRead) e.beforeRead = [global] { *global = 0; };
  return e;
}

Entry date(int order, const QString& tag, QDate* global, bool readBack) {
  Entry e;
  e.order = order;
  e.tag = tag;
  e.write = [global]() -> std::optional<QString> {
    // A null date gives an empty value rather than nullopt, so save() still writes the line and
    // the next read() clears the date again.
    return global->isValid() ? ru::formatDate(*global) : QString();
  };
  if (readBack)
    e.read = [global, tag](const QString& line) {
      if (!line.contains(openTag(tag))) return;
      const QString v = tagged::value(line, tag);
      if (v.isEmpty()) {
        *global = QDate();
        return;
      }
      bool ok = false;
      const QDate d = ru::parseDate(v, &ok);
      if (ok && d.isValid()) *global = d;
    };
  return e;
}

Entry postTemplates(int order, const QString& tag, QVector<TWorkShablon>* global) {
  Entry e;
  e.order = order;
  e.tag = tag;
  e.write = [global]() -> std::optional<QString> {
    if (global->isEmpty()) return std::nullopt;
    QString items;
    for (const TWorkShablon& w : *global)
      items += QStringLiteral("<IDP>") + w.idpost + QStringLiteral("</IDP><IDSB>") + w.idshabl +
               QStringLiteral("</IDSB><br>");
    return items;
  };
  e.read = [global, tag](const QString& line) {
    if (!line.contains(openTag(tag))) return;
    const QString v = tagged::value(line, tag);
    if (v.isEmpty()) return;
    const QStringList records = myfunc::SplitRecords(v);
    if (records.isEmpty()) return;
    QVector<TWorkShablon> list;
    for (int i = 0; i < records.size(); ++i) {
      TWorkShablon w;
      w.idpost = myfunc::FindTag2(QStringLiteral("<IDP>"), QStringLiteral("</IDP>"), records[i]);
      // idsize is not written to the file; it becomes the record's position, so three records get
      // 0, 1 and 2.
      w.idsize = i;
      w.idshabl = myfunc::FindTag2(QStringLiteral("<IDSB>"), QStringLiteral("</IDSB>"), records[i]);
      list.append(w);
    }
    *global = list;
  };
  return e;
}

// ---- the file --------------------------------------------------------------------------

QString filePath() {
  return DataRoot::documentsFolder() + shell().start.pathuser + QStringLiteral("/LocalSett/wkspace.dat");
}

bool save(const QString& path) {
  const QVector<Entry> entries = entriesCopy();
  QStringList lines;
  QStringList known;
  for (const Entry& e : entries) {
    known << e.tag;
    if (!e.write) continue;
    const std::optional<QString> v = e.write();
    if (v) lines << tagged::element(e.tag, *v);
  }
  {
    QMutexLocker lock(&registry().mutex);
    // An entry may have been registered since the last read. Its kept line is skipped here,
    // because the entry itself now decides what is written for that tag.
    for (const QString& line : registry().keptLines)
      if (!known.contains(lineTag(line))) lines << line;
  }
  return tagged::writeLines(path, lines);
}

bool read(const QString& path) {
  QStringList lines;
  // Leaves before any beforeRead has run, so a file that cannot be read resets no variable.
  if (!tagged::readLines(path, &lines)) return false;
  const QVector<Entry> entries = entriesCopy();
  QStringList known;
  for (const Entry& e : entries) {
    known << e.tag;
    if (e.beforeRead) e.beforeRead();
  }
  QStringList kept;
  for (const QString& line : lines) {
    // When a tag stands on two lines, both are offered in file order and the later accepted value
    // stays.
    for (const Entry& e : entries)
      if (e.read) e.read(line);
    const QString t = lineTag(line);
    if (!t.isEmpty() && !known.contains(t)) kept << line;
  }
  {
    QMutexLocker lock(&registry().mutex);
    registry().keptLines = kept;
  }
  shell().start.LogSync.append(QStringLiteral("Синхронизация рабочего пространства завершена:Ok"));
  return true;
}

void apply() {
  ensureShell();
  QVector<Step> steps;
  {
    QMutexLocker lock(&registry().mutex);
    // Copied so that a step can call save() or addStep() without blocking on the mutex; a step
    // added meanwhile runs at the next apply().
    steps = registry().steps;
  }
  for (const Step& s : steps)
    if (s.apply) runGuarded(nullptr, s.apply);
}

// ---- helpers for steps -------------------------------------------------------------------

void setBoxChecked(QAbstractButton* box, bool checked) {
  if (!box || box->isChecked() == checked) return;
  box->setChecked(checked);
  // setChecked() emits toggled but not clicked, so clicked is emitted by hand, after the change,
  // and handlers see the new state.
  emit box->clicked(checked);
}

void setIndexIfPresent(QComboBox* box, int index) {
  // An index of -1 is refused too, since setCurrentIndex(-1) would clear the selection.
  if (box && index >= 0 && index < box->count()) box->setCurrentIndex(index);
}

void setIndexIfPresent(QListWidget* list, int index) {
  if (list && index >= 0 && index < list->count()) list->setCurrentRow(index);
}

bool setDateText(QDateEdit* picker, const QString& text) {
  // A missing picker or an empty text counts as success, which leaves false for text that does not
  // parse.
  if (!picker || text.isEmpty()) return true;
  bool ok = false;
  const QDate d = ru::parseDate(text, &ok);
  if (!ok || !d.isValid()) return false;
  const QSignalBlocker block(picker);
  picker->setDate(d);
  return true;
}

void resetForTests() {
  QMutexLocker lock(&registry().mutex);
  registry().entries.clear();
  registry().steps.clear();
  registry().keptLines.clear();
  // Lets the next ensureShell() register the shell's part again.
  registry().shellRegistered = false;
}

}  // namespace tv::workspace
