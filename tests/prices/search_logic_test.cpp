// The agreed-price search without a window: the request a search text becomes, the
// messages its reply gives, and the grid's rules for rows, wraps and highlights.
#include <gtest/gtest.h>

#include "common/myfunc.h"
#include "prices/ItsSearch.h"
#include "prices/ItsSearchWorker.h"
#include "prices_fixture.h"
#include "service/Gate.h"

using namespace tv;
using namespace tv::test;

namespace {

// Chains the two steps of a search, preparing the text and building the request, and returns the
// fields as name=value. Country 0 and post "Все" stand for no filter.
QStringList requestOf(const QString& text, int country = 0, const QString& post = QStringLiteral("Все")) {
  const its::PreparedText t = its::prepareText(text);
  its::SearchParams p;
  p.byCode = t.its_text_find == 1;
  p.its_fnd = t.its_fnd;
  // The period is used only when preparation leaves no text to search for.
  p.withDate = t.its_fnd.isEmpty();
  p.identity = QStringLiteral("ID");
  p.countryId = country > 0 ? QString::number(country) : QString();
  // Posts are looked up by name, so one name can give several ids: "Брест" gives p1 and p3.
  if (post != u"Все") p.postIds = its::postIdsNamed(post, {"p1", "p2", "p3"}, {"Брест", "Минск", "Брест"});
  p.from = QDateTime(QDate(2024, 1, 2), QTime(0, 0, 1));
  p.to = QDateTime(QDate(2024, 3, 4), QTime(23, 59, 59));
  return its::searchRequest(p).fields;
}

}  // namespace

TEST(ItsSearchLogic, SearchTextBecomesRequest) {
  const QStringList period{"DTOT=2024-01-02 00:00:01", "DTDO=2024-03-04 23:59:59"};
  struct Case {
    const char* text;
    QStringList fields;
  } cases[] = {
      {"8471300000", {"FNDGL=ID", "TNITS=8471300000"}},
      {"1234 56", {"FNDGL2=ID", "TNNAM=1234 56"}},
      {"x", {"FNDGL2=ID", "TNNAM=x"}},
      {"", QStringList{"FNDGL=ID"} + period},
      {" ", QStringList{"FNDGL=ID"} + period},
      {"   ", QStringList{"FNDGL=ID"} + period},
      {"для и", QStringList{"FNDGL=ID"} + period},
      {"a&TNITS=1", {"FNDGL2=ID", "TNNAM=a&tnits=1"}},
  };
  // Blank text and text made only of dropped words, such as "для и", fall back to the period.
  // "1234 56" is searched as a name because of its space. An "&" stays inside the value and does
  // not start a new field.
  for (const Case& c : cases) EXPECT_EQ(requestOf(QString::fromUtf8(c.text)), c.fields) << c.text;

  const its::PreparedText words = its::prepareText(QStringLiteral("Стол для Кухни"));
  EXPECT_EQ(words.its_text_find, 0);
  EXPECT_EQ(words.text_word2, (QStringList{"стол", "кухни"}));
  // "для" is dropped, and the stems of the remaining words are joined with "#".
  EXPECT_EQ(words.its_fnd, myfunc::WordStem("стол") + "#" + myfunc::WordStem("кухни"));
  EXPECT_FALSE(its::prepareText(QStringLiteral("8471")).wordsReplaced);

  // filters: "Все" and "Все страны" send nothing, a shared post name sends both posts
  EXPECT_EQ(requestOf("8471", 0, "Все"), (QStringList{"FNDGL=ID", "TNITS=8471"}));
  EXPECT_EQ(requestOf("8471", 2, "Брест"),
            (QStringList{"FNDGL=ID", "TNITS=8471", "COUNTRY=2", "POSTL=p1", "POSTL=p3"}));
}

TEST(ItsSearchLogic, RecordFillsTheRowFields) {
  const QStringList f =
      its::rowFields(itsRecord("8471300000", "Ноутбук", "<DLT>1</DLT><TMW>Over</TMW>") + "<NN>3</NN>");
  EXPECT_EQ(f.size(), its::kFields);
  EXPECT_EQ(f.mid(0, 4), (QStringList{"3", "8471 30 000 0", "Ноутбук", "1250"}));
  EXPECT_EQ(f[5], "15-03-2024");
  EXPECT_EQ(f[9], "ком");
  // These are fields 10 to 21, raw ids included. Post, country and currency names are worked out
  // separately by the lookups tested below.
  EXPECT_EQ(f.mid(10, 12), (QStringList{"p2", "2", "7", "41", "0", "Acme", "группа", "кг", "1", "Завод",
                                        "заметка", "Over"}));
  EXPECT_TRUE(its::rowFields("<NT>без кода</NT><NN>1</NN>")[1].isEmpty());
  EXPECT_TRUE(its::rowFields("<VAL>7<NN>1</NN>")[12].isEmpty());  // no "</AC>": no currency

  EXPECT_EQ(its::postName("p3", {"p1", "p3", "p3"}, {"a", "b", "c"}), "c");  // the last match wins
  EXPECT_EQ(its::countryText("2", {"0", "1", "2"}, {"", "KZ", "CN"}, {"", "Казахстан", "Китай"}),
            "(CN) Китай");
  EXPECT_EQ(its::countryText("0", {"0", "1"}, {"", "KZ"}, {"", "Казахстан"}),
            "");  // entry 0 is never looked up
  EXPECT_EQ(its::currencyText("9", {"5"}, {"RUB"}), "");
}

TEST(ItsSearchLogic, RowStateWrapAndHighlights) {
  // The excluded mark wins when a record is also outdated.
  EXPECT_EQ(its::rowState("1", "Over"), its::RowState::Excluded);
  EXPECT_EQ(its::rowState("0", "Over"), its::RowState::Outdated);
  EXPECT_EQ(its::rowState("", ""), its::RowState::Current);

  const QString n36(36, u'я');
  // A name of exactly 36 characters still fits on one line.
  EXPECT_EQ(its::wrapName(n36), QStringList{n36});
  const QString n37 = QString(9, u'a') + u' ' + QString(27, u'b');
  // One character more forces a break, made after the space: 10 characters with the space, then
  // 27.
  EXPECT_EQ(its::wrapName(n37), (QStringList{QString(9, u'a') + u' ', QString(27, u'b')}));
  EXPECT_EQ(its::rowHeightFor(its::wrapName(n37).size()), 34);
  // a break character at position 36 itself does not count
  const QString at36 = QString(35, u'a') + u',' + QString(5, u'b');
  EXPECT_EQ(its::wrapName(at36).first().size(), 36);
  const QString hard(150, u'x');
  const QStringList lines = its::wrapName(hard);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0].size(), 36);
  EXPECT_EQ(lines[2].size(), 36);
  // Without a place to break, the name is cut every 36 characters. After three cuts (108) the
  // fourth line takes the remaining 42, although that is more than 36.
  EXPECT_EQ(lines[3].size(), 150 - 108);
  EXPECT_EQ(its::rowHeightFor(4), 62);

  const its::Span s = its::wordSpan(QStringLiteral("стол,кухонный.мебель"), QStringLiteral("кухон"));
  // The highlight covers the whole word that contains the text: it starts after the comma at 4 and
  // runs for the 8 letters up to the full stop.
  EXPECT_EQ(s.start, 5);
  EXPECT_EQ(s.length, 8);
  EXPECT_EQ(its::wordSpan("abc", "").start, -1);

  // The typed digits are matched across the spaces of the grouped code, and the result includes
  // those spaces so it can be marked in the cell.
  EXPECT_EQ(its::codePrefix("8471 30 000 0", "847130"), "8471 30");
  EXPECT_EQ(its::codePrefix("8472 30 000 0", "847130"), "");
  EXPECT_EQ(its::codePrefix("8471 30 000 0", "стол"), "");
  EXPECT_EQ(its::latinLower("(CN) Китай"), "(cn) Китай");
}

// Runs the search without a window: the log takes the main window's place as message target and
// keeps the messages in order of arrival.
class ItsDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    fillLists();
    s.useAsService();
    p.byCode = true;
    p.its_fnd = "8471";
    p.identity = "ID";
  }
  // The lists are shared by the whole program, so they are reset after each test.
  void TearDown() override { clearLists(); }
  void run() {
    its::runSearch(p, [] { return false; });
  }
  QList<int> numbers() const {
    QList<int> out;
    for (const WindowMessage& m : log.log) out << m.number;
    return out;
  }
  StandIn s;
  MessageLog log;
  its::SearchParams p;
};

TEST_F(ItsDelivery, ThreeRecordsComeOneByOne) {
  s.on("/log.php", "FNDGL",
       StandInReply::text(itsRecord("1", "a") + itsRecord("2", "b") + itsRecord("3", "c") + "trailing"));
  run();
  // After the opening status and the record count, each record brings a 1050 and a 1045, and 1047
  // and the closing status end the run. The text after the last "<br>" is not counted as a record.
  ASSERT_EQ(numbers(), (QList<int>{1033, 1046, 1050, 1045, 1050, 1045, 1050, 1045, 1047, 1033}));
  EXPECT_EQ(log.log[0].text, "Загрузка данных");
  EXPECT_EQ(log.log[1].value, 3);
  EXPECT_TRUE(log.log[6].text.endsWith("<br><NN>3</NN>"));
  // The value sent with the third record is 2, because these steps count from 0. The closing 1047
  // then brings it to the full 3.
  EXPECT_EQ(log.log[7].value, 2);
  EXPECT_EQ(log.log[8].value, 3);
  EXPECT_EQ(log.log[9].text, "Показано записей: 3");
  EXPECT_EQ(s.lastRequest().header("Accept-Charset"), "utf8");
}

TEST_F(ItsDelivery, NothingFoundAndFailures) {
  s.on("/log.php", "FNDGL", StandInReply::text("no records here"));
  run();
  EXPECT_EQ(numbers(), (QList<int>{1050, 1046, 1047, 1047, 1033}));
  // An empty result still sends one record numbered 0 with no content.
  EXPECT_EQ(log.log[0].text, "<NN>0</NN>");
  EXPECT_EQ(log.log.last().text, "Ни чего не найдено :(");

  // The log is emptied so that the count below belongs to the failed request alone.
  log.log.clear();
  s.on("/log.php", "FNDGL", StandInReply::error(500));
  run();
  // the failure alone: no empty record, no "nothing found" after it
  ASSERT_EQ(log.log.size(), 1);
  EXPECT_EQ(log.log[0].number, 1033);
  EXPECT_TRUE(log.log[0].text.startsWith("Не удалось получить данные!")) << log.log[0].text.toStdString();
}

TEST_F(ItsDelivery, OfflineSendsNothing) {
  Offline off;
  ScopedSeam<ConnectivitySource> seam(&off);
  run();
  // A search by name takes the other path, whose offline text has no exclamation mark.
  p.byCode = false;
  run();
  ASSERT_EQ(log.log.size(), 2);
  EXPECT_EQ(log.log[0].text, "Нет соединения с интернетом!");
  EXPECT_EQ(log.log[1].text, "Нет соединения с интернетом");
  EXPECT_EQ(s.requestCount(), 0);
}
