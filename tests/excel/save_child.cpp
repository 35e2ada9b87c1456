// A second program saving workbooks: save_child <book> <times> <go file>. Makes the book,
// waits for the go file (so that two of them start at once), then opens, changes and
// saves it <times> times. Prints each failure and ends with 1 when one failed.
#include <QFileInfo>
#include <QString>
#include <QThread>
#include <cstdio>

#include "excel/Workbook.h"

using namespace tv::excel;

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const QString book = QString::fromLocal8Bit(argv[1]), go = QString::fromLocal8Bit(argv[3]);
  const int times = QString::fromLatin1(argv[2]).toInt();
  try {
    Workbook b = Workbook::create();
    // a few thousand cells, so that a save lasts long enough to meet the other's
    for (int r = 1; r <= 400; ++r)
      for (int c = 1; c <= 8; ++c) b.sheet(1).setText(r, c, QStringLiteral("ячейка %1:%2").arg(r).arg(c));
    b.saveAs(book);
  } catch (const Error& e) {
    std::fprintf(stderr, "first save: %s\n", e.message().toUtf8().constData());
    return 1;
  }
  for (int waited = 0; !QFileInfo::exists(go); waited += 5) {
    if (waited > 120000) return 3;
    QThread::msleep(5);
  }
  int failed = 0;
  for (int i = 1; i <= times; ++i) {
    try {
      Workbook b = Workbook::open(book);
      b.sheet(1).setNumber(401, 1, i);
      b.save();
    } catch (const Error& e) {
      std::fprintf(stderr, "save %d: %s\n", i, e.message().toUtf8().constData());
      ++failed;
    }
  }
  return failed ? 1 : 0;
}
