// Recognising a reply by its template: the scoring table on small sheets, the code rows,
// and the mail variant on a worker thread over real workbooks (and broken ones).
#include <gtest/gtest.h>

#include <QThread>

#include "RequestsEnv.h"
#include "requests/ReplyMatch.h"

using namespace tv;
using namespace tv::test;
using namespace tv::reply;

namespace {

// A sheet from rows of texts; "!err" is an error value.
ReplySheet sheetOf(const QVector<QStringList>& rows) {
  // The width is that of the longest row and at least 1, so ragged rows are allowed: {"a"} over
  // {"b", "c"} gives two columns, and column 2 of row 1 is left unset.
  int cols = 1;
  for (const QStringList& r : rows) cols = std::max(cols, int(r.size()));
  ReplySheet s;
  s.setExtent(std::max(1, int(rows.size())), cols);
  // Lists count from 0 and sheet cells from 1, so rows[0][1] lands in column 2 of row 1.
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < rows[r].size(); ++c)
      s.set(c + 1, r + 1, rows[r][c] == "!err" ? excel::Value::error("#DIV/0!") : excel::Value::text(rows[r][c]));
  return s;
}

PostTemplate tpl(const QString& id, const QVector<TemplateRow>& rows) { return {id, rows}; }

const QStringList kHeader = {"№", "Код ТН ВЭД ТС", "Наименование товара", "ИТС, USD/кг", "Страна"};

class ReplyMatch : public RequestsEnv {};

}  // namespace

TEST(ReplyMatchTable, Scoring) {
  // Each row holds a field number, a sheet column counted from 1 and the text looked for in that
  // header cell. The letter case differs from the sheet on purpose: "код тн" must be found in "Код
  // ТН ВЭД ТС".
  const QVector<TemplateRow> three = {{1, 2, "код тн"}, {2, 3, "НАИМЕНОВАНИЕ"}, {9, 4, "итс"}};
  struct Case {
    const char* name;
    QVector<QStringList> sheet;
    QVector<PostTemplate> templates;
    // Index into templates, or -1 when none fits.
    int matched;
  };
  // One miss spoils a template: field 5 asking for "Бренд" where the sheet has "Страна" gives -1
  // although the other three fit. The same field with column 0 asks for nothing and does no harm.
  const Case cases[] = {
      {"texts inside longer cells, any letter case", {kHeader}, {tpl("1", three)}, 0},
      {"code, name and ITS alone fit whatever else stands",
       {{"x", "Код ТН ВЭД", "Наименование", "ИТС", "что угодно", "ещё"}},
       {tpl("1", three)},
       0},
      {"an empty header text never fits",
       {kHeader},
       {tpl("1", {{1, 2, ""}, {2, 3, "Наимен"}, {9, 4, "ИТС"}})},
       -1},
      {"a set optional column must fit too",
       {kHeader},
       {tpl("1", three + QVector<TemplateRow>{{5, 5, "Бренд"}})},
       -1},
      {"an unset optional column earns its point",
       {kHeader},
       {tpl("1", three + QVector<TemplateRow>{{5, 0, ""}, {12, 0, ""}})},
       0},
      {"the first of two fitting templates wins", {kHeader}, {tpl("1", three), tpl("2", three)}, 0},
      {"ITS beyond the sheet", {kHeader}, {tpl("1", {{1, 2, "Код"}, {2, 3, "Наим"}, {9, 6, ""}})}, -1},
      {"a template without rows after a partly fitting one",
       {kHeader},
       {tpl("1", {{1, 2, "Код"}, {2, 3, "Наим"}, {9, 4, "нет"}}), tpl("2", {})},
       -1},
      {"a 1 x 1 sheet", {{"Код"}}, {tpl("1", three)}, -1},
      {"an error in a header cell earns nothing",
       {{"№", "!err", "Наименование", "ИТС"}},
       {tpl("1", three)},
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MatchOutcome m = matchTemplates(sheetOf(c.sheet), c.templates);
    EXPECT_EQ(m.matched, c.matched);
    // Row index 2 is the ITS row of each fitting template, so txt[9] must hold the template's own
    // spelling, "итс", and not the sheet's.
    if (c.matched >= 0) {
      EXPECT_EQ(m.roles.col[1], 2);
      EXPECT_EQ(m.roles.txt[9], c.templates[c.matched].rows.value(2).text);
    }
  }
}

TEST(ReplyMatchTable, CodeRows) {
  struct Case {
    const char* name;
    QVector<QStringList> sheet;
    int first, last;
  };
  // Row 2 stays blank, so a first row of 3 proves that the codes were found; the fallback would be
  // 2.
  QVector<QStringList> codes3to40(40, QStringList{"", ""});
  codes3to40[0] = {"№", "Код"};
  for (int r = 3; r <= 40; ++r) codes3to40[r - 1] = {"1", "8471300000"};
  // Without a code the range starts at 2. On a one-row sheet it ends at 1, before it starts, so a
  // loop over it does nothing. Blanks inside a code are ignored: "8471 30 000 0" counts as ten
  // digits, while dots disqualify.
  const Case cases[] = {
      {"codes in rows 3 to 40", codes3to40, 3, 40},
      {"no ten-digit cell", {{"a"}, {"b"}, {"c"}}, 2, 2},
      {"a one-row sheet", {{"Код"}}, 2, 1},
      {"ten digits with blanks", {{"h"}, {"x"}, {"8471 30 000 0"}}, 3, 3},
      {"dotted digits and eight digits are no codes", {{"h"}, {"8471.30.00.00"}, {"84713000"}}, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DataRows d = dataRows(sheetOf(c.sheet));
    EXPECT_EQ(d.first, c.first);
    EXPECT_EQ(d.last, c.last);
  }
}

TEST_F(ReplyMatch, RemovedTemplatesAreTriedAndTheMailVariantLogsItsSteps) {
  if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl is missing";
  // Tried without success: "Артикул" does not occur in the header of column 2, so the search has
  // to go on to the next template.
  addTemplate(db(), "7", "Другой", {{1, 2, "Артикул"}, {2, 3, "Наимен"}, {9, 4, "ИТС"}});
  addTemplate(db(), "7", "Старый склад", {{1, 2, "Код"}, {2, 3, "Наимен"}, {9, 4, "ИТС"}}, true,
              "exlpost2.xlsx");
  const QString path = dir.filePath("ответ.xlsx");
  ASSERT_TRUE(makeXlsx(path, {kHeader, {"1", "8471300000", "Ноутбук", "12,5", "Китай"}}));

  MailReplyContext ctx;
  ctx.idpost_global3 = "7";
  ctx.true_read_file3 = false;
  // The lambda holds ctx and path by reference, so the expectations read ctx only after the wait
  // has succeeded.
  QThread* worker = QThread::create([&] { NewReadShablonAuto(ctx, path); });
  worker->start();
  ASSERT_TRUE(worker->wait(60000));
  delete worker;

  EXPECT_EQ(ctx.shablon_post_name3, "Старый склад");
  EXPECT_EQ(ctx.fileexcel_global3, "exlpost2.xlsx");
  EXPECT_TRUE(ctx.true_read_file3);
  EXPECT_EQ(ctx.tnv_cl1, 2);
  EXPECT_EQ(ctx.its_txt1, "ИТС");
  // The whole list is compared, so an added, lost or reordered log step fails here.
  EXPECT_EQ(ctx.LogAutoMail, (QStringList{"Поиск шаблона вложения: [" + path + "]",
                                          "Поиск и сравнение в екселе данных по шаблону.",
                                          "Шаблон найден: [Старый склад]", "Пробуем завершать Excel",
                                          "Очистка переменных прошла в Excel", "Завершение поиска шаблона"}));
}

TEST_F(ReplyMatch, MailVariantWithoutAFittingTemplateOrPost) {
  if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl is missing";
  addTemplate(db(), "7", "Другой", {{1, 2, "Артикул"}, {2, 3, "Наимен"}, {9, 4, "ИТС"}});
  const QString path = dir.filePath("ответ.xlsx");
  ASSERT_TRUE(makeXlsx(path, {kHeader}));
  MailReplyContext ctx;
  ctx.idpost_global3 = "7";
  // A leftover id shows that a search without a fit clears the field.
  ctx.idshabpost_global3 = "stale";
  NewReadShablonAuto(ctx, path);
  EXPECT_TRUE(ctx.idshabpost_global3.isEmpty());
  EXPECT_FALSE(ctx.true_read_file3);
  EXPECT_TRUE(ctx.LogAutoMail.contains("Шаблон не найден."));

  // With no post number set, the call returns before it logs its first step.
  MailReplyContext none;
  NewReadShablonAuto(none, path);
  EXPECT_TRUE(none.LogAutoMail.isEmpty());
}

TEST_F(ReplyMatch, BrokenWorkbooksAreThrownToTheCaller) {
  addTemplate(db(), "7", "A", {{1, 2, "Код"}, {2, 3, "Наимен"}, {9, 4, "ИТС"}});
  struct Case {
    const char* name;
    const char* file;
    QByteArray bytes;
  };
  // The explicit length 11 covers four signature bytes and seven letters. Empty bytes mean that no
  // file is written.
  const Case cases[] = {
      {"corrupt xlsx", "a.xlsx", QByteArray("PK\x03\x04garbage", 11)},
      {"text named xlsx", "b.xlsx", "just some text\n"},
      {"zip bomb", "bomb.xlsx", "made below"},
      {"missing", "missing.xlsx", QByteArray()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(c.file);
    if (QString(c.file) == "bomb.xlsx") {
      // Just this case needs openpyxl; the others are written as raw bytes and still run without
      // it.
      if (!haveOpenpyxl()) continue;
      ASSERT_TRUE(makeZipBomb(path));
    } else if (!c.bytes.isEmpty()) {
      writeFile(path, c.bytes);
    }
    MailReplyContext ctx;
    ctx.idpost_global3 = "7";
    EXPECT_ANY_THROW(NewReadShablonAuto(ctx, path));
    // The clean-up step is logged even when the search throws. With an empty log the index is -1,
    // and value() then returns an empty string, so the check fails without a crash.
    EXPECT_EQ(ctx.LogAutoMail.value(ctx.LogAutoMail.size() - 1), "Очистка переменных прошла в Excel");
    EXPECT_TRUE(ctx.idshabpost_global3.isEmpty());
  }
}
