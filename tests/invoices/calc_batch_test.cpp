#include <gtest/gtest.h>

#include "common/Cp1251.h"
#include "common/FieldScrambler.h"
#include "common/Seams.h"
#include "invoices/InvoiceBatch.h"
#include "service/Tags.h"
#include "support/StandIn.h"

using namespace tv::invoice;
using namespace tv::test;

// The row number comes first, and separators must not survive inside a value: in the description #
// and | become blanks and the parentheses go, which leaves two blanks before the 1. A statistics
// record has eight fields, each closed by #, so unset ones still hold their place: A B is followed
// by its own # and three more for the empty fields.
TEST(InvoiceBatch, RecordTexts) {
  EXPECT_EQ(descriptionRecord(5, QStringLiteral("Насос #1 (новый)|шт")), QStringLiteral("5#Насос  1 новый шт|"));
  EXPECT_EQ(statisticsRecord(3, 0, QStringLiteral("8471300000"), QStringLiteral("CN"), QStringLiteral("A#B"),
                             QString()),
            QStringLiteral("3#0#8471300000#CN#A B####|"));
  EXPECT_EQ(statisticsRecord(3, 1, QStringLiteral("8471300000"), QStringLiteral("CN"), QString(),
                             QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31"), QStringLiteral("10005000")),
            QStringLiteral("3#1#8471300000#CN##2024-01-01#2024-12-31#10005000#|"));
  EXPECT_EQ(riskRecord(4, QStringLiteral("8471300000"), QStringLiteral("CN")), QStringLiteral("4#8471300000#CN#|"));
  EXPECT_EQ(itsRecord(4, QStringLiteral("8471300000"), QStringLiteral("12"), QStringLiteral("P7")),
            QStringLiteral("4#8471300000#12#P7#|"));
  EXPECT_EQ(rateRecord(4, QStringLiteral("8471300000")), QStringLiteral("<row>4</row><kd>8471300000</kd><br>"));
}

TEST(InvoiceBatch, SplitRecordsKeepsTerminatorsAndRefusesAnEmptyOne) {
  // The tail c has no terminator and is dropped, so a reply cut off midway does not pass for a
  // complete record.
  EXPECT_EQ(splitRecords(QStringLiteral("a|b|c"), QStringLiteral("|")), QStringList({"a|", "b|"}));
  EXPECT_TRUE(splitRecords(QStringLiteral("a|b|"), QString()).isEmpty());  // no record could end
}

TEST(InvoiceBatch, RepliesFillOnlyTheirRowsAndSkipBadOnes) {
  QStringList info(8, QString());
  // Of the five records only rows 5 and 7 land: 9 is past the last index 7, x is no number, and
  // the record for row 6 has no RIEND.
  readInfoReply(QStringLiteral("<RI>5</RI><TNV>1111111111</TNV><RIEND><RI>7</RI><TNV>2222222222</TNV><RIEND>"
                               "<RI>9</RI><TNV>3</TNV><RIEND><RI>x</RI><TNV>4</TNV><RIEND>"
                               "<RI>6</RI><TNV>5555</TNV>"),
                info);
  QStringList expected(8, QString());
  expected[5] = QStringLiteral("1111111111");
  expected[7] = QStringLiteral("2222222222");
  EXPECT_EQ(info, expected);

  QVector<QStringList> minima(4, QStringList(2, QString()));
  // CI picks the column. Without it the value goes to column 0, and CI 5 is beyond the two
  // columns, so row 3 keeps its 7.
  readMinReply(QStringLiteral("<RI>2</RI><CI>1</CI><MN>3,5|x</MN><RIEND><RI>3</RI><MN>7</MN><RIEND>"
                              "<RI>3</RI><CI>5</CI><MN>9</MN><RIEND>"),
               minima);
  EXPECT_EQ(minima[2][1], QStringLiteral("3,5|x"));
  EXPECT_EQ(minima[3][0], QStringLiteral("7"));

  QVector<QStringList> its(3, QStringList(2, QString()));
  const QString rec = QStringLiteral("<RI>2</RI><ID>1</ID><ITS>4,5</ITS><TW>Work</TW><br><RIEND>");
  // This reader takes Windows-1251 bytes and the column to fill, and stores the whole record with
  // its terminator, not the value of one tag.
  readItsReplyBytes(tv::cp1251::encode(rec), its, 1);
  EXPECT_EQ(its[2][1], rec);

  QStringList risk(3, QString());
  const QString scrambled = QStringLiteral("0123456789abcdefXYZXYZXYZ");
  readRiskReply(QStringLiteral("<RI>1</RI>") + scrambled + QStringLiteral("<RIEND>"), risk);
  EXPECT_EQ(risk[1], tv::ReadCodeOpenKey16(scrambled));  // the text between </RI> and <RIEND>
}

// The replies are read in place: every reader fills exactly what the records cut by
// splitRecords give, for replies with empty, unnumbered, repeated and unended records.
TEST(InvoiceBatch, OddRepliesFillWhatTheirRecordsSay) {
  const QString cases[] = {
      "",
      "<RIEND><RIEND>",
      "<RI> 2 </RI><TNV>1</TNV><ITS>1</ITS><br><RIEND>",                 // blanks around the row
      "<RI>1</RI><TNV>a</TNV><RIEND><RI>1</RI><TNV>b</TNV><RIEND>",      // the later record wins
      "<RI>3</RI><TNV>c</TNV><RIEND><RI>-1</RI><RIEND><RI>4</RI><RIEND>",  // out of range
      "<RI></RI><TNV>d</TNV><RIEND><RI>2x</RI><RIEND><RI>2</RI><TNV>e",  // no number, no end
      "<TNV>f</TNV><RI>2</RI><RIEND>",                                   // the row after the value
      "<RI>1<RIEND></RI><TNV>g</TNV><RIEND>",                            // a closing tag in the next record
  };
  const int rows = 4;  // rows 0..3
  for (const QString& reply : cases) {
    SCOPED_TRACE(reply.toStdString());
    QStringList info(rows, QString()), infoWant(rows, QString());
    QVector<QStringList> its(rows, QStringList(2, QString())), itsWant = its;
    // Searching one record at a time bounds each tag search. That matters for the last case, where
    // a reader going over the whole reply could take the closing RI tag from the next record.
    for (const QString& rec : splitRecords(reply, QStringLiteral("<RIEND>"))) {
      bool ok = false;
      const int row = myfunc::FindTag2(QStringLiteral("<RI>"), QStringLiteral("</RI>"), rec).trimmed().toInt(&ok);
      if (!ok || row < 0 || row >= rows) continue;
      // recordRow takes the highest valid index, not the row count, so four rows mean 3 here.
      EXPECT_EQ(recordRow(rec, rows - 1), row);
      infoWant[row] = myfunc::FindTag2(QStringLiteral("<TNV>"), QStringLiteral("</TNV>"), rec);
      itsWant[row][1] = rec;
    }
    readInfoReply(reply, info);
    readItsReplyBytes(tv::cp1251::encode(reply), its, 1);
    EXPECT_EQ(info, infoWant);
    EXPECT_EQ(its, itsWant);
  }
}

// The agreed-price reply read from its Windows-1251 bytes gives every row the very text
// the decoded reply gives: Cyrillic and the unassigned byte 0x98 included, the last of
// repeated rows winning, over a reply long enough to be given back in several steps.
TEST(InvoiceBatch, AgreedPricesReadFromTheBytesAsFromTheText) {
  const int rows = 3000;
  QByteArray bytes;
  for (int i = 0; i < 4 * rows; ++i) {
    // 7919 and 3050 share no factor, so each run of 3050 values of i gives every row number from
    // -10 to 3039 once. The 12000 records therefore hit each row in range at least three times, in
    // scattered order. The largest product, about 95 million, fits an int.
    const int row = (i * 7919) % (rows + 50) - 10;  // repeats, and rows out of range
    bytes += "<RI>" + QByteArray::number(row) + "</RI><ID>" + QByteArray::number(i) +
             "</ID><ITS>4,5</ITS><NT>" + tv::cp1251::encode(QStringLiteral("Насос №%1 «ЦН»").arg(i)) +
             "\x98\xA0</NT><br><RIEND>";
    if (i % 1000 == 0) bytes += "<RI>bad</RI><RIEND>";
  }
  bytes += "<RI>5</RI><ITS>9</ITS>";  // no end: no record
  // A precondition: with 786,432 bytes or less the reply might not be long enough to exercise the
  // stepwise release.
  ASSERT_GT(bytes.size(), 3 * (256 << 10));
  QVector<QStringList> want(rows, QStringList(2, QString())), got = want;
  for (const QString& rec : splitRecords(tv::cp1251::decode(bytes), QStringLiteral("<RIEND>"))) {
    bool ok = false;
    const int row = myfunc::FindTag2(QStringLiteral("<RI>"), QStringLiteral("</RI>"), rec).trimmed().toInt(&ok);
    if (ok && row >= 0 && row < rows) want[row][1] = rec;
  }
  readItsReplyBytes(bytes, got, 1);
  EXPECT_EQ(got, want);
  // Byte 0x98 comes through as U+0098 and 0xA0 as a no-break space. The ending also shows that the
  // unended record for row 5, appended last, did not replace the complete one.
  EXPECT_TRUE(got[5][1].endsWith(QStringLiteral("\u0098\u00A0</NT><br><RIEND>"))) << got[5][1].toStdString();
}

TEST(InvoiceLookups, PostTheFieldsAndFillTheArrays) {
  StandIn s;
  s.useAsService();
  s.on("/log.php", "FNDAUTO2", StandInReply::cp1251("<RI>2</RI><TNV>8471300000</TNV><RIEND>"));
  s.on("/log.php", "ANMINRF2", StandInReply::text("<RI>2</RI><CI>0</CI><MN>3,5</MN><RIEND>"));
  s.on("/log.php", "FNSD2", StandInReply::text(""));
  LookupContext c;
  c.ident = QStringLiteral("ID1");
  c.post = [](const tv::service::Request& r) { return tv::service::serviceRequest(r); };

  QStringList info(3, QString());
  QString note;
  // The row number in the reply is used as the index unshifted, so row 2 needs an array of three.
  FindInfoTnved(c, QStringLiteral("2#Насос|"), info, note);
  EXPECT_EQ(info[2], QStringLiteral("8471300000"));
  EXPECT_TRUE(note.isEmpty());
  StandInRequest r = s.lastRequest();
  ASSERT_EQ(r.fields.size(), 2);
  // Here the ident travels in FNDAUTO2 and the records in mas_tnved. The agreed-price lookup below
  // differs: its records go in FNSD2 and the ident in GLIN.
  EXPECT_EQ(r.field("FNDAUTO2"), "ID1");
  EXPECT_EQ(r.field("mas_tnved"), "2#Насос|");

  QVector<QStringList> minima(3, QStringList(1, QString()));
  FindMinAll(c, QStringLiteral("2#0#8471300000#CN####|"), QStringLiteral("RUS"), minima, note);
  EXPECT_EQ(minima[2][0], QStringLiteral("3,5"));
  EXPECT_EQ(s.lastRequest().field("ANMINCNTR"), "RUS");

  QVector<QStringList> its(3, QStringList(1, QString()));
  note.clear();
  NewFind_its_all(c, QStringLiteral("2#8471300000#1#P1#|"), QStringLiteral("Пост 1"), 0, its, note);
  EXPECT_EQ(note, QStringLiteral("[Сервер не ответил [Пост 1][ITS]\n\r"));
  EXPECT_EQ(s.lastRequest().field("FNSD2"), "2#8471300000#1#P1#|");
  EXPECT_EQ(s.lastRequest().field("GLIN"), "ID1");

  // the risk lookup: an empty reply notes once, no retry
  s.on("/log.php", "RIMK2", StandInReply::text(""));
  // Dropping the recorded requests makes the count below cover the risk lookup alone.
  s.clearRequests();
  QStringList risk(3, QString());
  note.clear();
  FindRisksWithRetry(c, QStringLiteral("2#8471300000#CN#|"), risk, note);
  EXPECT_EQ(note, QStringLiteral("[Сервер не ответил[RSK]\n\r"));
  EXPECT_EQ(s.requestCount(), 1);
  EXPECT_EQ(s.lastRequest().header("Accept-Charset"), "utf8");

  // an empty description reply replaces the note
  s.on("/log.php", "FNDAUTO2", StandInReply::text(""));
  FindInfoTnved(c, QStringLiteral("2#x|"), info, note);
  EXPECT_EQ(note, QStringLiteral("[Сервер не вернул ответ[Подбор кода2]\n\r"));
}

TEST(InvoiceLookups, OfflineDoesNothing) {
  struct Offline : tv::ConnectivitySource {
    bool online() const override { return false; }
  } off;
  // off is declared before the seam and so destroyed after it, which keeps the seam from outliving
  // the object it points to.
  tv::ScopedSeam<tv::ConnectivitySource> seam(&off);
  StandIn s;
  s.useAsService();
  QStringList info(3, QString());
  QString note;
  // The context is left empty because an offline lookup has to return before it needs an ident or
  // a sender. Unlike an empty reply, being offline writes no note.
  FindInfoTnved({}, QStringLiteral("2#x|"), info, note);
  EXPECT_TRUE(note.isEmpty());
  EXPECT_EQ(s.requestCount(), 0);
}
