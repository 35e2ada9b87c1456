// The launch's post check: agreed prices, their comparison and the settlement columns
// stay on only when posts exist and the post list's selected item names a post with an
// id; otherwise they go off for this run and the later ones, with a status text.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>

#include "app/FormMain.h"
#include "app/Messages.h"
#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "invoices/InvoiceGlobals.h"
#include "invoices/client_book_env.h"

using namespace tv;

namespace {

const QString kNoPost = QStringLiteral("Нет выбранного поста расчеты для склада не доступны!");

using RecordingMain = test::StatusRecordingMain;

class PostCheck : public test::ClientEnv {
 protected:
  void SetUp() override {
    qputenv("TARVELIN_DATA_ROOT", dir.path().toLocal8Bit());
    w = &window<RecordingMain>();
    w->BuildClientTab();
    auto& g = inv();
    g.inl_client = 3;
    g.col_next = 0;  // the run itself stops at its entry check
    g.file_excel = dir.filePath("Счет.xlsx");
  }
  void TearDown() override {
    closeWindow();
    qunsetenv("TARVELIN_DATA_ROOT");
    test::ClientEnv::TearDown();
  }
  RecordingMain* w = nullptr;
};

TEST_F(PostCheck, OptionsStayOnOnlyWithASelectedPost) {
  struct Case {
    const char* name;
    QStringList ids;    // id_post_combo at the launch
    int items;          // items of the post list
    int current;        // its selected item, -1 for none
    QList<int> ticked;  // its ticked items
    bool kept;
  } cases[] = {
      {"ticked without being selected", {"p1", "p2"}, 2, -1, {0}, false},
      {"selected without a tick", {"p1", "p2"}, 2, 1, {}, true},
      {"selected and ticked", {"p1", "p2"}, 2, 0, {0, 1}, true},
      {"the selected item's post has no id", {"p1", ""}, 2, 1, {1}, false},
      {"nothing selected, nothing ticked", {"p1"}, 1, -1, {}, false},
      {"no posts at all", {}, 0, -1, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const QSignalBlocker block(w->CLPost);
      w->CLPost->clear();
      for (int i = 0; i < c.items; ++i) {
        auto* item = new QListWidgetItem(QStringLiteral("Пост %1").arg(i + 1), w->CLPost);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(c.ticked.contains(i) ? Qt::Checked : Qt::Unchecked);
      }
      w->CLPost->setCurrentRow(c.current);
    }
    auto& l = lists();
    l.id_post_combo = c.ids;
    l.name_post_combo = l.email_post_combo = QStringList();
    for (int i = 0; i < c.ids.size(); ++i) {
      l.name_post_combo << QStringLiteral("Пост %1").arg(i + 1);
      l.email_post_combo << QString();
    }
    for (QCheckBox* b : {w->CKBIts, w->CheckStp, w->CBDiffIts}) {
      const QSignalBlocker block(b);
      b->setChecked(true);
    }
    auto& s = shell().settings;
    s.its_true_read = s.all_its_true_read = s.add_stp_comp_true = 1;
    w->statuses.clear();

    w->ProcessButClick();

    const int on = c.kept ? 1 : 0;
    EXPECT_EQ(s.its_true_read, on);
    EXPECT_EQ(s.all_its_true_read, on);
    EXPECT_EQ(s.add_stp_comp_true, on);
    for (QCheckBox* b : {w->CKBIts, w->CheckStp, w->CBDiffIts})
      EXPECT_EQ(b->isChecked(), c.kept) << b->objectName().toStdString();
    EXPECT_EQ(w->statuses.contains(kNoPost), !c.kept) << w->statuses.join(" | ").toStdString();
    // the calculation is still launched: its entry check speaks last
    EXPECT_FALSE(w->statuses.isEmpty());
  }
}

}  // namespace
