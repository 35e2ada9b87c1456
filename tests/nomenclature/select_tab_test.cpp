// The tab "Подбор кода" against the stand-in service: what goes out, how reply blocks
// stack, failures that leave the grid alone, overlapping requests, the details of a
// candidate, copying, the examples on double click and the program end with a request
// pending.
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>

#include "app/Shutdown.h"
#include "app/WorkSpace.h"
#include "nomenclature/CodeSelection.h"
#include "nomenclature/NomenGlobals.h"
#include "select_fixture.h"
#include "service/Abort.h"

using namespace tv;
using namespace tv::test;

namespace {

QString okReply(const QString& records) {
  return QStringLiteral("<RESP><err></err><HED2>HTTP/1.1 200 OK</HED2>") + records;
}
// The context comes before the decision among the parameters but after it in the record, hence the
// swapped order in arg. Passing all four texts in one arg call keeps a % sign inside one of them
// from being taken for a place marker.
QString rec(const QString& tnv, const QString& rnk, const QString& whr = QString(),
            const QString& pre = QString()) {
  return QStringLiteral(
             "<TNV>%1</TNV><RNK>%2</RNK><ADD_PRE>%3</ADD_PRE><ADD_OUT>out</ADD_OUT><WHR>%4</WHR><br>")
      .arg(tnv, rnk, pre, whr);
}

// Starts every test from a cleared tab, with the header and one blank row, which the row counts in
// the tests build on.
class SelectTab : public SelectWindow {
 protected:
  void SetUp() override {
    SelectWindow::SetUp();
    w.SpeedButton2Click();
  }
  // A table widget returns null for a cell that never got an item, so an unset cell reads the same
  // as an empty one.
  QString cell(int r, int c) const {
    const QTableWidgetItem* it = w.StringGrid8->item(r, c);
    return it ? it->text() : QString();
  }
  // Takes the hidden cells too, so comparing two rows also covers the mark, the query words and
  // the context.
  QStringList row(int r) const {
    QStringList out;
    for (int c = 0; c < kSelCells; ++c) out << cell(r, c);
    return out;
  }
  // Presses "Подобрать" and waits for the block or the status text that ends the request.
  void pick(const QString& description, const QString& exclusion = QString()) {
    w.Edit3->setText(description);
    w.Edit4->setText(exclusion);
    // The service counts all requests of the test, so the wait is for one more than before the
    // click. Only then does waiting for zero workers mean that this request has ended. A failed
    // ASSERT here leaves only pick, and the calling test goes on.
    const int before = s.requestCount();
    w.ButtonFindKod->click();
    ASSERT_TRUE(waitFor([&] { return s.requestCount() > before; }));
    ASSERT_TRUE(waitFor([] { return runningWorkerCount() == 0; }));
  }
};

}  // namespace

// An empty grid still has two rows, the header and a blank one. Columns from 5 on are hidden but
// hold data that other actions need, such as the decision text, the block mark and the context.
TEST_F(SelectTab, ControlsAndHeaders) {
  EXPECT_EQ(w.ButtonFindKod->text(), "Подобрать");
  EXPECT_EQ(w.SpeedButton2->text(), "Очистить");
  EXPECT_EQ(w.CBAlgoFind->text(), "старый алгоритм");
  EXPECT_EQ(w.Edit3->placeholderText(), "что из чего для чего (ткань синтетическая для обивки дивана)");
  EXPECT_EQ(row(0).mid(0, 5), (QStringList{" №", "ТН ВЭД", "ОПИСАНИЕ", "%", "ПОШЛИНА"}));
  EXPECT_EQ(w.StringGrid8->rowCount(), 2);
  for (int c = 5; c < kSelCells; ++c) EXPECT_TRUE(w.StringGrid8->isColumnHidden(c)) << c;
  EXPECT_EQ(w.StringGrid8->columnWidth(2), 371);
}

// The service is set to give a good answer, so a request sent by mistake would be counted and not
// just fail.
TEST_F(SelectTab, BlankDescriptionSendsNothing) {
  s.on("/log.php", "", StandInReply::cp1251(okReply(rec("0101210000", "90"))));
  for (const char* text : {"", "   "}) {
    w.Edit3->setText(QString::fromUtf8(text));
    w.Edit4->setText(QStringLiteral("кожа"));
    w.ButtonFindKod->click();
  }
  // Gives a worker started by mistake time to reach the service; checked at once, the count could
  // be zero merely because it was too early.
  QThread::msleep(100);
  QCoreApplication::processEvents();
  EXPECT_EQ(s.requestCount(), 0);
  EXPECT_EQ(runningWorkerCount(), 0);
}

// Capital letters go in and small ones come out, in both fields. The comma and the point in
// "Шелк,Хлопок.Лен" become blanks, and the number of fields is checked so that old and new keys
// are never sent together.
TEST_F(SelectTab, FieldsFollowTheAlgorithmBoxAndTheExclusionRule) {
  s.on("/log.php", "", StandInReply::cp1251(okReply(QString())));
  pick(QStringLiteral("Ткань Синтетическая"), QStringLiteral("Шелк,Хлопок.Лен"));
  StandInRequest r = s.lastRequest();
  ASSERT_EQ(r.fields.size(), 2);
  EXPECT_EQ(r.fields[0], qMakePair(QStringLiteral("find_newcod"), QStringLiteral("ткань синтетическая")));
  EXPECT_EQ(r.fields[1], qMakePair(QStringLiteral("find3_newcod"), QStringLiteral("шелк хлопок лен")));
  EXPECT_EQ(r.path, "/log.php");

  w.CBAlgoFind->click();  // ticked: the old keys, and the work space remembers it
  EXPECT_TRUE(codeSel().find_cod_algo);
  pick(QStringLiteral("ткань"), QStringLiteral(" , . "));
  r = s.lastRequest();
  ASSERT_EQ(r.fields.size(), 2);
  EXPECT_EQ(r.fields[0], qMakePair(QStringLiteral("find3"), QStringLiteral("ткань")));
  EXPECT_EQ(r.fields[1], qMakePair(QStringLiteral("find3out"), QString()));  // nothing but blanks: empty
  // Clicked back because the flag is global and would change the keys sent by later tests.
  w.CBAlgoFind->click();
  EXPECT_FALSE(codeSel().find_cod_algo);
}

TEST_F(SelectTab, EnterInEitherFieldActsAsTheButton) {
  s.on("/log.php", "", StandInReply::cp1251(okReply(QString())));
  for (QLineEdit* e : {w.Edit3, w.Edit4}) {
    // Set again on each round, since an empty description would send nothing and the wait below
    // would fail.
    w.Edit3->setText(QStringLiteral("лошадь"));
    const int before = s.requestCount();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(e, &enter);
    ASSERT_TRUE(waitFor([&] { return s.requestCount() > before; })) << e->objectName().toStdString();
    ASSERT_TRUE(waitFor([] { return runningWorkerCount() == 0; }));
  }
}

TEST_F(SelectTab, BlocksStackNewestOnTopAndKeepEveryCell) {
  // The handler answers by call number: three candidates, then two, then a text without <br>,
  // which yields no candidate.
  int call = 0;
  s.on("/log.php", "", [&call](const StandInRequest&) {
    ++call;
    if (call == 1)
      return StandInReply::cp1251(okReply(rec("0101210000", "90", "w1", "решение") +
                                          rec("0901110000", "45,5") + rec("7777777777", "10")));
    if (call == 2)
      return StandInReply::cp1251(okReply(rec("0101291000", "80", "w2") + rec("0102211000", "70")));
    return StandInReply::cp1251(okReply(QStringLiteral("хвост без конца записи")));
  });

  pick(QStringLiteral("Лошадь"), QStringLiteral("осел"));
  // Header, query row and three candidates: the blank row of the empty grid is used up, not pushed
  // down.
  ASSERT_EQ(w.StringGrid8->rowCount(), 5);
  EXPECT_EQ(row(1),
            (QStringList{"", "Запрос:", "лошадь искл.:осел", "", "", "", "", "", "3", "", "", "", ""}));
  const QStringList first = row(2);
  EXPECT_EQ(first[0], "1");
  EXPECT_EQ(first[1], "0101 21 000 0");
  EXPECT_EQ(first[2], "-- чистопородные племенные животные");
  EXPECT_EQ(first[3], "90");
  EXPECT_EQ(first[4], "0");
  EXPECT_EQ(first[5], "решение");
  EXPECT_EQ(first[6], "out");
  EXPECT_TRUE(first[7].startsWith("Лошади, ослы, мулы и лошаки живые:"));
  EXPECT_EQ(first[8], "1");  // the first block of a run
  EXPECT_EQ(first[10], "лошадь");
  EXPECT_EQ(first[11], "осел");
  EXPECT_EQ(first[12], "w1");
  EXPECT_EQ(row(3)[1], "0901 11 000 0");
  EXPECT_EQ(row(3)[3], "45,5");
  // a candidate the local nomenclature lacks: no texts, no rate
  const QStringList missing = row(4);
  EXPECT_EQ(missing[0], "3");
  EXPECT_EQ(missing[1], "7777 77 777 7");
  EXPECT_TRUE(missing[2].isEmpty());
  EXPECT_TRUE(missing[4].isEmpty());
  EXPECT_TRUE(missing[7].isEmpty());
  // Kept whole before the next request, so that the later comparison also notices a lost hidden
  // cell or a changed mark.
  const QList<QStringList> firstBlock{row(1), row(2), row(3), row(4)};
  EXPECT_EQ(status(), "Анализ данных завершен!");

  pick(QStringLiteral("Лошадь для убоя"));
  // Two candidates and their query row add three to the five rows.
  ASSERT_EQ(w.StringGrid8->rowCount(), 8);
  EXPECT_EQ(row(1)[2], "лошадь для убоя искл.:");
  EXPECT_EQ(row(2)[1], "0101 29 100 0");
  EXPECT_EQ(row(2)[4], "5");
  EXPECT_EQ(row(2)[8], "0");  // the next block alternates
  EXPECT_EQ(row(3)[1], "0102 21 100 0");
  // the first block moved down by three rows with all its cells
  EXPECT_EQ((QList<QStringList>{row(4), row(5), row(6), row(7)}), firstBlock);

  pick(QStringLiteral("ничего"));
  ASSERT_EQ(w.StringGrid8->rowCount(), 9);  // a reply without records still adds its query row
  // Row 1 is the new query, rows 2 to 4 are the second block and rows 5 to 8 the first, so query
  // captions stand in rows 1, 2 and 5.
  EXPECT_EQ(row(1)[1], "Запрос:");
  EXPECT_EQ(row(1)[2], "ничего искл.:");
  EXPECT_EQ(row(2)[1], "Запрос:");
  EXPECT_EQ(row(5)[1], "Запрос:");

  w.SpeedButton2Click();
  EXPECT_EQ(w.StringGrid8->rowCount(), 2);
  EXPECT_TRUE(row(1).join("").isEmpty());
  EXPECT_EQ(cell(0, 3), "%");
  EXPECT_TRUE(w.Edit3->text().isEmpty());
}

// One good block is loaded first; on an empty grid "unchanged" would prove little. The case with
// "нет базы" also carries a valid record, which must not be added once <err> is filled.
TEST_F(SelectTab, FailuresShowTheirStatusAndLeaveTheGridAlone) {
  s.on("/log.php", "", StandInReply::cp1251(okReply(rec("0101210000", "90"))));
  pick(QStringLiteral("лошадь"));
  ASSERT_EQ(w.StringGrid8->rowCount(), 3);
  QList<QStringList> before{row(0), row(1), row(2)};

  struct Case {
    StandInReply reply;
    QString status;
  };
  const Case cases[] = {
      {StandInReply::cp1251(QStringLiteral("сервис занят")),
       QStringLiteral("Ошибка нет ответа:сервис занят")},
      {StandInReply::cp1251(QStringLiteral("<RESP><err>нет базы</err><HED2>200 OK</HED2>") +
                            rec("0101210000", "1")),
       QStringLiteral("Ошибка:нет базы")},
      {StandInReply::cp1251(QStringLiteral("<RESP><HED2>HTTP/1.1 502 Bad Gateway</HED2>")),
       QStringLiteral("Сервер2 недоступен!:<RESP><HED2>HTTP/1.1 502 Bad Gateway</HED2>")},
      {StandInReply::error(500, "oops"), QStringLiteral("Ошибка запроса кода:")},
  };
  // Only the beginning of the status is compared, because after "Ошибка запроса кода:" follows an
  // error text that this test does not fix.
  for (const Case& c : cases) {
    s.on("/log.php", "", c.reply);
    pick(QStringLiteral("кошка"));
    EXPECT_TRUE(status().startsWith(c.status)) << status().toStdString();
    EXPECT_EQ((QList<QStringList>{row(0), row(1), row(2)}), before);
    EXPECT_EQ(w.StringGrid8->rowCount(), 3);
  }

  // a time-out
  setCodeSelectionTimeoutForTests(300);
  s.on("/log.php", "", StandInReply::hang());
  pick(QStringLiteral("собака"));
  // Reached even if the wait inside pick fails, so the 300 ms limit does not stay on for later
  // tests.
  setCodeSelectionTimeoutForTests(0);
  EXPECT_TRUE(status().startsWith("Ошибка запроса кода:")) << status().toStdString();
  EXPECT_EQ(w.StringGrid8->rowCount(), 3);
}

// A block must be captioned with the words of its own request. When the slow reply arrives the
// fields already hold "Быстрый" and "б", so reading them at that moment would label the block
// wrongly. pick is not used here, as it waits for each request to end.
TEST_F(SelectTab, OverlappingRequestsEachShowTheirOwnText) {
  // Compared in small letters, since the description is lowered before it is sent.
  s.on("/log.php", "", [](const StandInRequest& r) {
    if (r.field("find_newcod") == "медленный")
      return StandInReply::cp1251(okReply(rec("0101210000", "1"))).after(600);
    return StandInReply::cp1251(okReply(rec("0901110000", "2") + rec("0901120000", "3")));
  });
  w.Edit3->setText(QStringLiteral("Медленный"));
  w.Edit4->setText(QStringLiteral("а"));
  w.ButtonFindKod->click();
  // The slow request must have reached the service before the fields change, so that the two
  // really overlap.
  ASSERT_TRUE(waitFor([&] { return s.requestCount() >= 1; }));
  w.Edit3->setText(QStringLiteral("Быстрый"));
  w.Edit4->setText(QStringLiteral("б"));
  w.ButtonFindKod->click();
  ASSERT_TRUE(waitFor([] { return runningWorkerCount() == 0; }));
  // The header, the slow block of two rows and the fast one of three.
  ASSERT_EQ(w.StringGrid8->rowCount(), 1 + 2 + 3);
  // the slow reply came last: its block is on top, captioned with its own text
  EXPECT_EQ(row(1)[2], "медленный искл.:а");
  EXPECT_EQ(row(2)[1], "0101 21 000 0");
  EXPECT_EQ(row(2)[10], "медленный");
  EXPECT_EQ(row(2)[11], "а");
  EXPECT_EQ(row(3)[2], "быстрый искл.:б");
  EXPECT_EQ(row(4)[10], "быстрый");
  EXPECT_EQ(row(5)[11], "б");
}

// Moving the current cell is enough to show the texts and to store row and column in grow4 and
// gcol4. The second candidate has no decision, so the heading for decisions must vanish along with
// the text. Copying takes the current row, now the third, and starts with a tab because the row
// number is left out.
TEST_F(SelectTab, ClickShowsTheTextsAndCtrlCCopiesFourFields) {
  s.on("/log.php", "",
       StandInReply::cp1251(
           okReply(rec("0101210000", "90", "", "Решение ЕЭК № 5") + rec("0901110000", "40"))));
  pick(QStringLiteral("лошадь"));
  w.StringGrid8->setCurrentCell(2, 2);
  EXPECT_EQ(w.grow4, 2);
  EXPECT_EQ(w.gcol4, 2);
  const QString shown = w.RichEdit1->toPlainText();
  EXPECT_TRUE(shown.startsWith("Лошади, ослы, мулы и лошаки живые:\n- лошади:\n-- чистопородные"))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains("Предварительные решения о классификации товаров\nРешение ЕЭК № 5"));
  w.StringGrid8->setCurrentCell(3, 1);
  EXPECT_FALSE(w.RichEdit1->toPlainText().contains("Предварительные решения"));

  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(w.StringGrid8, &copy);
  EXPECT_EQ(QApplication::clipboard()->text(), "\t0901 11 000 0\t-- с кофеином\t40\t0");
}

// The first candidate brings its own context "ctx7", the second has an empty one and falls back to
// "kod". Codes go out as bare digits although the grid shows them spaced.
TEST_F(SelectTab, DoubleClickOpensTheExamplesWithTheContextOrKod) {
  s.on("/log.php", "",
       StandInReply::cp1251(okReply(rec("0101210000", "90", "ctx7") + rec("0901110000", "40"))));
  pick(QStringLiteral("лошадь"));
  s.on("/log.php", "FNDKOD2", StandInReply::cp1251(okReply(QStringLiteral("<DES>пример</DES><br>"))));

  struct Case {
    int row;
    QString code, whr;
  };
  for (const Case& c : {Case{2, "0101210000", "ctx7"}, Case{3, "0901110000", "kod"}}) {
    // Windows already open stay open, so the wait is for one more each time; that is why two are
    // left at the end.
    const int windows = int(descWindows().size());
    w.StringGrid8->setCurrentCell(c.row, 1);
    w.StringGrid8DblClick();
    ASSERT_TRUE(waitFor([&] { return descWindows().size() == windows + 1; }));
    const StandInRequest r = s.lastRequest();
    EXPECT_EQ(r.field("FNDKOD2"), c.code);
    EXPECT_EQ(r.field("MYWHR"), c.whr);
  }
  // the query row has no code: nothing opens, nothing is sent
  const int sent = s.requestCount();
  // This row has "Запрос:" where a candidate has its code.
  w.StringGrid8->setCurrentCell(1, 1);
  w.StringGrid8DblClick();
  QThread::msleep(50);
  QCoreApplication::processEvents();
  EXPECT_EQ(s.requestCount(), sent);
  EXPECT_EQ(descWindows().size(), 2);
}

// The service never answers, so without an abort the worker would wait for its read limit.
// FormClose is timed as a whole, and no worker may be left when it returns, nor may the broken
// request add a row.
TEST_F(SelectTab, ClosingWithARequestPendingEndsWithinASecond) {
  s.on("/log.php", "", StandInReply::hang());
  w.Edit3->setText(QStringLiteral("лошадь"));
  w.ButtonFindKod->click();
  ASSERT_TRUE(waitFor([&] { return s.requestCount() >= 1; }));
  ASSERT_EQ(runningWorkerCount(), 1);
  QElapsedTimer t;
  t.start();
  w.FormClose();
  EXPECT_LT(t.elapsed(), 1200);
  EXPECT_EQ(runningWorkerCount(), 0);
  EXPECT_EQ(w.StringGrid8->rowCount(), 2);
  // Shutdown and abort states outlive this test; left set, they could affect the requests of the
  // tests after it.
  resetShutdownForTests();
  service::resetAbortForTests();
}

// Checks the way from the stored flag to the box, while the test of the request fields checks the
// way from the box to the flag. Both values are applied, so a box that merely starts out right is
// not enough.
TEST_F(SelectTab, TheAlgorithmBoxIsPartOfTheWorkSpace) {
  EXPECT_TRUE(workspace::tags().contains("FIND_ALGO_OLD"));
  codeSel().find_cod_algo = true;
  workspace::apply();
  EXPECT_TRUE(w.CBAlgoFind->isChecked());
  codeSel().find_cod_algo = false;
  workspace::apply();
  EXPECT_FALSE(w.CBAlgoFind->isChecked());
}
