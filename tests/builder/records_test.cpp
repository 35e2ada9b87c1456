// The find-or-insert writers of sections, groups and codes, step by step over one
// nomenclature database.
#include <gtest/gtest.h>

#include "builder/NomenRecords.h"
#include "builder/WebFixture.h"

using namespace tv::build;
using namespace tv::test;

namespace {

// Steps through NomenRecords with a HandOver passed from call to call: the caller fills in names
// and texts, and a successful look-up or insert leaves the row's id in it for the level below.
class BuilderRecords : public WebFixture {
 protected:
  QStringList statuses;
  // A new object starts a new run: it shares the database with earlier ones but not their memory
  // of the last code.
  NomenRecords records() {
    return NomenRecords(base(), [this](const QString& s) { statuses << s; });
  }
  // The statuses since the last call.
  QStringList said() {
    QStringList s = statuses;
    statuses.clear();
    return s;
  }
};

TEST_F(BuilderRecords, SectionsAndGroupsAreFoundByNameAndRewrittenOnlyWhenTheyDiffer) {
  NomenRecords r = records();
  HandOver h;
  h.fnd_raz = QStringLiteral("Раздел I");
  h.fnd_razinfo = QStringLiteral("ЖИВЫЕ ЖИВОТНЫЕ");
  ASSERT_TRUE(r.FindBaseRazdel(h));
  EXPECT_EQ(said(), QStringList{QStringLiteral("Добавлен новый раздел:Раздел I")});
  const QString first = h.id_raz;
  EXPECT_FALSE(first.isEmpty());

  // the same section again: nothing written, the id handed on
  clock.at = clock.at.addSecs(60);
  // The id is emptied so that its return proves the look-up. The clock has moved on a minute, so a
  // rewrite would change dateup from 10:00:00.
  h.id_raz.clear();
  ASSERT_TRUE(r.FindBaseRazdel(h));
  EXPECT_TRUE(said().isEmpty());
  EXPECT_EQ(h.id_raz, first);
  EXPECT_EQ(rows(QStringLiteral("SELECT dateup, notes FROM tnvedrazdel")),
            QStringList{QStringLiteral("2024-03-15T10:00:00|")});

  // found whatever the letter case, then rewritten because the exact text differs
  h.fnd_raz = QStringLiteral("РАЗДЕЛ I");
  ASSERT_TRUE(r.FindBaseRazdel(h));
  EXPECT_EQ(said(), QStringList{QStringLiteral("Обновлен раздел:РАЗДЕЛ I")});
  EXPECT_EQ(rows(QStringLiteral("SELECT Id, namerazdel, notes FROM tnvedrazdel")),
            QStringList{first + QStringLiteral("|РАЗДЕЛ I|Обновлено описание")});
  h.fnd_raz.clear();
  ASSERT_TRUE(r.FindBaseRazdel(h));  // an empty name does nothing
  EXPECT_EQ(count(QStringLiteral("tnvedrazdel")), 1);

  // a new group hands its own id to the codes that follow it
  h.id_raz = first;
  h.find_grp = QStringLiteral("Группа 01");
  h.new_info = QStringLiteral("Живые животные");
  h.new_url = QStringLiteral("01.pdf");
  ASSERT_TRUE(r.FindBaseGroup(h));
  EXPECT_EQ(said(), QStringList{QStringLiteral("Добавлена новая группа:Группа 01")});
  const QString group = h.id_grp;
  h.kod = QStringLiteral("0101210000");
  h.kod_info = QStringLiteral(" чистопородные");
  ASSERT_TRUE(r.FindBaseKod(h));
  EXPECT_EQ(rows(QStringLiteral("SELECT IdGroup FROM codstnved")), QStringList{group});
  said();

  // the group met under another section: moved; then moved with a new text: two updates
  const struct {
    // Section and text are compared separately. The first step moves the group to section 7, the
    // second repeats it and writes nothing, the third changes section and text and gives two
    // messages, and the fourth changes the file alone, which counts as a group update.
    const char *section, *info, *file;
    QStringList expected;
  } moves[] = {
      {"7", "Живые животные", "01.pdf", {QStringLiteral("Обновлен раздел в группе:Группа 01")}},
      {"7", "Живые животные", "01.pdf", {}},
      {"8",
       "Живые животные и птица",
       "01.pdf",
       {QStringLiteral("Обновлен раздел в группе:Группа 01"), QStringLiteral("Обновлена группа:Группа 01")}},
      {"8", "Живые животные и птица", "01b.pdf", {QStringLiteral("Обновлена группа:Группа 01")}},
  };
  for (const auto& m : moves) {
    h.id_raz = QString::fromLatin1(m.section);
    h.new_info = QString::fromUtf8(m.info);
    h.new_url = QString::fromLatin1(m.file);
    ASSERT_TRUE(r.FindBaseGroup(h));
    EXPECT_EQ(said(), m.expected) << m.section << " " << m.file;
    EXPECT_EQ(h.id_grp, group);
  }
  EXPECT_EQ(rows(QStringLiteral("SELECT IdRazdel, infogroups, filegroups, notes FROM tnvedgroups")),
            QStringList{QStringLiteral("8|Живые животные и птица|01b.pdf|Обновлено описание")});

  // the look-up alone: an unknown group keeps the id it had
  h.find_grp = QStringLiteral("группа 01");
  // The found group must replace 99. The unknown Группа 77 then leaves that id in place and still
  // returns true, so the result does not tell a caller whether the group exists.
  h.id_grp = QStringLiteral("99");
  ASSERT_TRUE(r.FindBaseGroupId(h));
  EXPECT_EQ(h.id_grp, group);
  h.find_grp = QStringLiteral("Группа 77");
  ASSERT_TRUE(r.FindBaseGroupId(h));
  EXPECT_EQ(h.id_grp, group);
  EXPECT_EQ(count(QStringLiteral("tnvedgroups")), 1);
}

TEST_F(BuilderRecords, CodesContinueTheirNameWithinARunAndKeepItOverRuns) {
  auto item = [](const char* kod, const char* info, const char* val, const char* add = "") {
    HandOver h;
    h.id_grp = QStringLiteral("3");
    h.kod = QString::fromUtf8(kod);
    h.kod_info = QString::fromUtf8(info);
    h.kod_ed = QStringLiteral("шт");
    h.kod_val = QString::fromUtf8(val);
    h.kod_add = QString::fromUtf8(add);
    h.kod_kom = QStringLiteral("прим");
    return h;
  };
  // One source, read twice: a code, its continuation row, a text row, a rate with an
  // addition, and an empty item.
  const HandOver source[] = {
      item("0101210000", " племенные", "0%"),
      item("0101210000", " животные", ""),
      item("", " - прочие:", "5%", " [+]"),
      item("0101290000", " прочие", "5%", " [+]"),
      item("", "", ""),
  };
  // The second item has the same code as the one before it, so животные is joined to племенные,
  // and its empty rate leaves 0% in place. The item without a code gets its own row; the empty
  // item gives no message.
  const QStringList firstRun = {
      QStringLiteral("Добавлен новый ТН ВЭД код:0101210000 IdGroup:3"),
      QStringLiteral("Обновлен ТН ВЭД:0101210000 IdGroup:3 Наименование: племенные животные"),
      QStringLiteral("Добавлен новый ТН ВЭД код: IdGroup:3"),
      QStringLiteral("Добавлен новый ТН ВЭД код:0101290000 IdGroup:3"),
  };
  // A new run has forgotten the last code, so the first item sets the name back to племенные and
  // the second joins животные again. Text without a code is added a second time instead of being
  // looked up.
  const QStringList secondRun = {
      QStringLiteral("Обновлен ТН ВЭД:0101210000 IdGroup:3 Наименование: племенные"),
      QStringLiteral("Обновлен ТН ВЭД:0101210000 IdGroup:3 Наименование: племенные животные"),
      QStringLiteral("Добавлен новый ТН ВЭД код: IdGroup:3"),
      QStringLiteral("Обновлен ТН ВЭД:0101290000 IdGroup:3 пошлина:5%"),
  };
  for (const QStringList& expected : {firstRun, secondRun}) {
    NomenRecords r = records();  // one run
    // FindBaseKod may write into h, so the copy keeps the source the same for both runs.
    for (HandOver h : source) ASSERT_TRUE(r.FindBaseKod(h)) << r.lastError().toStdString();
    EXPECT_EQ(said(), expected);
  }
  // The rate shows how a row was written: an insert stores kod_val alone, an update adds kod_add.
  // Both inserted text rows therefore have 5%, while 0101290000, updated in the second run, has 5%
  // [+].
  EXPECT_EQ(rows(QStringLiteral(
                "SELECT codtnved, infotnved, edizm, stavka, notes, IdGroup FROM codstnved ORDER BY Id")),
            (QStringList{
                QStringLiteral("0101210000| племенные животные|шт|0%|прим|3"),
                QStringLiteral("| - прочие:|шт|5%|прим|3"),
                QStringLiteral("0101290000| прочие|шт|5% [+]|прим|3"),
                QStringLiteral("| - прочие:|шт|5%|прим|3"),
            }));
}

// id_kod is preset to 5 to show that a failed call leaves it alone. A caller has to check the
// return value, since the old id still looks usable.
TEST_F(BuilderRecords, ADatabaseErrorIsReportedAndKeepsTheHandOver) {
  exec(QStringLiteral("DROP TABLE codstnved"));
  NomenRecords r = records();
  HandOver h;
  h.kod = QStringLiteral("0101210000");
  h.kod_info = QStringLiteral("лошади");
  h.id_kod = QStringLiteral("5");
  EXPECT_FALSE(r.FindBaseKod(h));
  EXPECT_TRUE(r.lastError().contains(QStringLiteral("codstnved"))) << r.lastError().toStdString();
  EXPECT_EQ(h.id_kod, QStringLiteral("5"));
}

}  // namespace
