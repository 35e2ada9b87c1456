/*
 * Fixes how a value is cut out from between two tags and how a reply is split into records. Both
 * finders work by plain text search and return an empty string when they find nothing. They part
 * ways in this table only where a one-character value's closing tag ends the text, so every case
 * lists a result for each.
 */
#include <gtest/gtest.h>

#include "service/Tags.h"

namespace {

struct TagCase {
  const char* text;
  const char* open;
  const char* close;
  // FindTag2's result comes first; an empty string stands for both "not found" and an empty value.
  const char* findTag2;
  const char* findTag;
};

TEST(ServiceTags, FindTagAndFindTag2) {
  const TagCase cases[] = {
      {"<ID>12</ID><ID>34</ID>", "<ID>", "</ID>", "12", "12"},         // first value only
      {"a<ID>12", "<ID>", "</ID>", "", ""},                            // no closing tag
      {"</ID>x<ID>7</ID>tail", "<ID>", "</ID>", "7", "7"},             // close before open
      {"<ID>12</ID>", "", "</ID>", "", ""},                            // empty tag
      {"<ID>12</ID>", "<ID>", "", "", ""},
      {"", "<ID>", "</ID>", "", ""},                                    // empty text
      {"<ID>x</ID>", "<ID>", "</ID>", "x", ""},                        // too close to the end
      {"<ID>x</ID><br>", "<ID>", "</ID>", "x", "x"},
      {"<ID></ID>", "<ID>", "</ID>", "", ""},
      {"<ID>xy</ID>", "<ID>", "</ID>", "xy", "xy"},                    // two characters are found
      {"<ID>a<ID>b</ID>", "<ID>", "</ID>", "a<ID>b", "a<ID>b"},        // no nesting
      {"<id>1</id><ID>2</ID>..", "<ID>", "</ID>", "2", "2"},           // case-sensitive
      {"<ID>Код</ID> и ещё", "<ID>", "</ID>", "Код", "Код"},
      {"<ID>1</ID>", "<ID>", "</ID>", "1", ""},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    // The tags come first and the text last; all three are QStrings, so a swapped order would
    // still compile.
    EXPECT_EQ(myfunc::FindTag2(QString::fromUtf8(c.open), QString::fromUtf8(c.close), text),
              QString::fromUtf8(c.findTag2))
        << "FindTag2 of " << c.text;
    EXPECT_EQ(myfunc::FindTag(QString::fromUtf8(c.open), QString::fromUtf8(c.close), text),
              QString::fromUtf8(c.findTag))
        << "FindTag of " << c.text;
  }
}

TEST(ServiceTags, SplitRecordsAtBr) {
  // A record keeps its separator, and text after the last separator is dropped, so input without
  // one gives no records.
  EXPECT_EQ(myfunc::SplitRecords("<ID>1</ID><br><ID>2</ID><br>tail"),
            QStringList({"<ID>1</ID><br>", "<ID>2</ID><br>"}));
  EXPECT_EQ(myfunc::SplitRecords("<br><br>"), QStringList({"<br>", "<br>"}));
  EXPECT_TRUE(myfunc::SplitRecords("").isEmpty());
  EXPECT_TRUE(myfunc::SplitRecords("<ID>1</ID>").isEmpty());
  EXPECT_EQ(myfunc::SplitRecords("a<RIEND>b<RIEND>", "<RIEND>"), QStringList({"a<RIEND>", "b<RIEND>"}));
}

}  // namespace
