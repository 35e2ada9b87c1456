// The declaration-examples windows against the stand-in service: the request, the
// caption, the local texts beside the examples, error replies, Cyrillic in Windows-1251,
// the rows of the grid, copying, and one window per call.
#include <QClipboard>
#include <QKeyEvent>
#include <QTableWidget>
#include <QTextEdit>

#include "common/Seams.h"
#include "select_fixture.h"

using namespace tv;
using namespace tv::test;

namespace {

// Builds a successful reply: an empty error, an inner status of 200 and one DES record per text.
// The inner status is separate from that of the HTTP reply, and the error cases below change it
// alone.
QString examples(const QStringList& texts) {
  QString out = QStringLiteral("<RESP><err></err><HED2>HTTP/1.1 200 OK</HED2>");
  for (const QString& t : texts) out += QStringLiteral("<DES>") + t + QStringLiteral("</DES><br>");
  return out;
}

class DescWindow : public SelectWindow {
 protected:
  // Opens the examples of a code and waits for its window.
  TFormDesc* open(const QString& code, const QString& whr = QStringLiteral("kod"),
                  const QString& description = QStringLiteral("лошадь")) {
    // Windows from earlier calls may still be open, so the new one is found by comparing with the
    // list taken before the call. A window that does not appear in time gives nullptr, which
    // callers check before using it.
    const QList<TFormDesc*> before = descWindows();
    w.DescTnvedStat(code, whr, description);
    if (!waitFor([&] { return descWindows().size() == before.size() + 1; })) return nullptr;
    for (TFormDesc* d : descWindows())
      if (!before.contains(d)) return d;
    return nullptr;
  }
  // A cell without an item reads as empty text, so the checks need not tell a missing item from a
  // blank one.
  static QString cell(TFormDesc* d, int r, int c) {
    const QTableWidgetItem* it = d->StringGrid1->item(r, c);
    return it ? it->text() : QString();
  }
};

}  // namespace

TEST_F(DescWindow, CodeWithBlanksOpensOneWindowWithTheLocalTexts) {
  // The code is given with blanks to show both uses: the caption keeps them as typed, while the
  // request carries "0101210000".
  s.on("/log.php", "FNDKOD2", StandInReply::cp1251(examples({"Лошадь чистокровная верховая", "Жеребец"})));
  TFormDesc* d =
      open(QStringLiteral("0101 21 000 0"), QStringLiteral("kod"), QStringLiteral("лошадь племенная"));
  ASSERT_TRUE(d);
  EXPECT_EQ(descWindows().size(), 1);
  EXPECT_EQ(d->windowTitle(), "Примеры декларирования ТН ВЭД КОДА: 0101 21 000 0");
  EXPECT_EQ(d->Panel1->text(), "лошадь племенная");
  EXPECT_EQ(d->Panel27->text(), "описание:");
  EXPECT_EQ(d->size(), QSize(877, 600));
  EXPECT_EQ(d->parentWidget(), nullptr);  // a window of its own, with its own taskbar button

  ASSERT_EQ(s.requestCount(), 1);
  const StandInRequest r = s.lastRequest();
  ASSERT_EQ(r.fields.size(), 2);
  EXPECT_EQ(r.fields[0], qMakePair(QStringLiteral("FNDKOD2"), QStringLiteral("0101210000")));
  EXPECT_EQ(r.fields[1], qMakePair(QStringLiteral("MYWHR"), QStringLiteral("kod")));
  EXPECT_EQ(r.header("Accept-Charset"), "utf8");

  ASSERT_EQ(d->StringGrid1->rowCount(), 2);
  EXPECT_EQ(cell(d, 0, 0), "1");
  EXPECT_EQ(cell(d, 0, 1), "Лошадь чистокровная верховая");  // Windows-1251 read as Cyrillic
  EXPECT_EQ(cell(d, 1, 0), "2");
  EXPECT_EQ(cell(d, 1, 1), "Жеребец");

  const QStringList lines = d->REDescInfo->toPlainText().split(u'\n');
  // The local text runs from the heading down through its dashed levels, then rate, unit and note,
  // and after the separator the explanations. The whole list is compared, so an extra blank line
  // or a changed order fails too.
  const QStringList expected{
      "Лошади, ослы, мулы и лошаки живые:",
      "- лошади:",
      "-- чистопородные племенные животные",
      "Ставка пошлины: 0",
      "Единица измерения: шт",
      "Ввоз племенных животных освобождается от пошлины при наличии племенного свидетельства.",
      "------------[ Пояснения ]-------------",
      "Чистопородными племенными считаются животные, записанные в племенную книгу (см. 0101 21 000 0).",
      "Общие положения группы 01: в данную группу включаются все живые животные, кроме рыб.",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(status(), "Загрузка данных завершена!");
}

TEST_F(DescWindow, EmptyOrMalformedCodeOpensNothingAndSendsNothing) {
  // A good reply is ready, so a missing window can only mean that the code itself was refused.
  // Blanks inside a code are allowed, but a code made only of blanks, a letter, a colon or a
  // hyphen is not.
  s.on("/log.php", "", StandInReply::cp1251(examples({"x"})));
  for (const char* code : {"", "   ", "01a1 21", "Запрос:", "0101-21"})
    w.DescTnvedStat(QString::fromUtf8(code), "kod", "x");
  // The pause gives a request started in the background time to arrive, and the event pass lets a
  // window queued by it open. Checking at once could pass too early.
  QThread::msleep(100);
  QCoreApplication::processEvents();
  EXPECT_EQ(s.requestCount(), 0);
  EXPECT_TRUE(descWindows(false).isEmpty());
}

TEST_F(DescWindow, OneAndTwoRecordsShowOneAndTwoRows) {
  // The reply depends on MYWHR, so each window's rows also show that its own request was answered.
  // The first window stays open during the second call, with the same code in both.
  s.on("/log.php", "", [](const StandInRequest& r) {
    return StandInReply::cp1251(r.field("MYWHR") == "one" ? examples({"единственный"})
                                                          : examples({"а", "б"}));
  });
  TFormDesc* one = open("0101210000", "one");
  ASSERT_TRUE(one);
  ASSERT_EQ(one->StringGrid1->rowCount(), 1);
  EXPECT_EQ(cell(one, 0, 0), "1");
  EXPECT_EQ(cell(one, 0, 1), "единственный");
  TFormDesc* two = open("0101210000", "two");
  ASSERT_TRUE(two);
  EXPECT_NE(one, two);  // a second call gives a second window
  EXPECT_EQ(descWindows().size(), 2);
  ASSERT_EQ(two->StringGrid1->rowCount(), 2);
  EXPECT_EQ(cell(two, 1, 1), "б");
}

TEST_F(DescWindow, ErrorRepliesShowTheirStatusAndTheWindowStillOpensWithLocalData) {
  struct Case {
    StandInReply reply;
    QString status;
  };
  // The HTTP reply succeeds but the status inside it is 404. Its two DES records must be ignored:
  // the cells stay empty, and the whole reply is put after the status text.
  const QString bad =
      QStringLiteral("<RESP><HED2>HTTP/1.1 404 Not Found</HED2><DES>а</DES><br><DES>б</DES><br>");
  const Case cases[] = {
      {StandInReply::cp1251(bad), QStringLiteral("Сервер2 недоступен!:") + bad},
      {StandInReply::cp1251(QStringLiteral("<RESP><err>нет данных</err>")),
       QStringLiteral("Ошибка:нет данных")},
      {StandInReply::cp1251(QStringLiteral("пусто")), QStringLiteral("Ошибка нет ответа:пусто")},
      {StandInReply::error(503), QStringLiteral("Ошибка запроса кода:")},
  };
  // Each round replaces the reply and leaves its window open, which works because open() looks
  // only for the newcomer. The status is compared by its beginning, as the text after it may vary
  // with the failure.
  for (const Case& c : cases) {
    s.on("/log.php", "", c.reply);
    TFormDesc* d = open("0101210000");
    ASSERT_TRUE(d);
    EXPECT_TRUE(status().startsWith(c.status)) << status().toStdString();
    // the grid keeps its two empty rows; the local texts are there
    EXPECT_EQ(d->StringGrid1->rowCount(), 2);
    EXPECT_TRUE(cell(d, 0, 1).isEmpty());
    EXPECT_TRUE(d->REDescInfo->toPlainText().contains("Ставка пошлины: 0"));
  }
}

TEST_F(DescWindow, WithoutAConnectionNothingIsSentAndTheWindowSaysTheServiceIsOutOfReach) {
  struct Offline : ConnectivitySource {
    bool online() const override { return false; }
  } off;
  // The seam holds a pointer to the local source, so that source is declared first and outlives
  // it. The real source comes back when the test ends.
  ScopedSeam<ConnectivitySource> seam(&off);
  // A marker text is set first, so finding it unchanged shows that an offline call does not write
  // to the status line.
  w.PanelInfo->setText(QStringLiteral("до"));
  TFormDesc* d = open("0901110000");
  ASSERT_TRUE(d);
  EXPECT_EQ(s.requestCount(), 0);
  EXPECT_EQ(status(), "до");
  EXPECT_TRUE(d->REDescInfo->toPlainText().startsWith("Кофе, жареный или нежареный"));
  // the examples grid says why it holds none
  EXPECT_EQ(d->StringGrid1->rowCount(), 1);
  EXPECT_EQ(cell(d, 0, 1), "Не удалось связаться с сервисом: примеры декларирования не загружены");
}

TEST_F(DescWindow, CodesMissingLocallyLeaveTheTextsOut) {
  s.on("/log.php", "", StandInReply::cp1251(examples({"x"})));
  // The service does answer for this code, so the empty text comes from the local data alone.
  TFormDesc* d = open("7777777777");
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->REDescInfo->toPlainText().isEmpty());
  // a heading: its own notes, and the rate of the first entry of that display form
  TFormDesc* h = open("0101");
  ASSERT_TRUE(h);
  const QString text = h->REDescInfo->toPlainText();
  EXPECT_TRUE(text.contains("------------[ Пояснения ]-------------"));
  EXPECT_TRUE(text.contains("В данную товарную позицию включаются домашние и дикие лошади"));
  // the notes block holds no blank line (the blank note is gone); the code's own empty
  // texts above it keep their lines
  const QString notes = text.mid(text.indexOf("------------[ Пояснения ]"));
  EXPECT_FALSE(notes.contains("\n\n")) << notes.toStdString();
  EXPECT_FALSE(notes.endsWith(u'\n'));
  const QStringList lines = text.split(u'\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "Ставка пошлины: ");
}

TEST_F(DescWindow, LongExamplesGetTallerRowsAndCtrlCCopiesTheSelectedRows) {
  // The second text has 39 + 1 + 26 = 66 characters, one more than the first. The heights fit 22
  // for up to 65 characters and 12 more for each further 65 begun: 66 gives 34, and 200 makes four
  // runs, 22 + 3 * 12 = 58.
  const QString s66 = QString(39, u'Л') + u' ' + QString(26, u'м');
  s.on("/log.php", "", StandInReply::cp1251(examples({QString(65, u'к'), s66, QString(200, u'н')})));
  TFormDesc* d = open("0101210000");
  ASSERT_TRUE(d);
  ASSERT_EQ(d->StringGrid1->rowCount(), 3);
  EXPECT_EQ(d->StringGrid1->rowHeight(0), 22);
  EXPECT_EQ(d->StringGrid1->rowHeight(1), 34);
  EXPECT_EQ(d->StringGrid1->rowHeight(2), 58);

  d->StringGrid1->selectRow(0);
  // Extends the selection to both columns of the first two rows. The copy joins columns with a tab
  // and rows with a line break, adds no break at the end and leaves out the unselected third row.
  d->StringGrid1->setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, 1), true);
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(d->StringGrid1, &copy);
  EXPECT_EQ(QApplication::clipboard()->text(), "1\t" + QString(65, u'к') + "\n2\t" + s66);
}
