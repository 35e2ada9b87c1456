// The program's file dialogs: the folder they start in and their Russian file list.
#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/FileDialogUi.h"
#include "support/Wait.h"

using namespace tv;

TEST(FileDialogs, StartInAnExistingFolderAndTheHomeFolderWithoutDocuments) {
  QTemporaryDir docs, asked;
  ASSERT_TRUE(docs.isValid() && asked.isValid());
  const QString missing = docs.filePath(QStringLiteral("нет такой"));
  struct Case {
    QString asked, documents, start;
  } cases[] = {{QString(), missing, QDir::homePath()},
               {QString(), docs.path(), docs.path()},
               {asked.path(), missing, asked.path()},
               {missing, docs.path(), docs.path()}};
  for (const Case& c : cases)
    EXPECT_EQ(fileDialogStartFolder(c.asked, c.documents), c.start) << c.asked.toStdString() << " | "
                                                                  << c.documents.toStdString();
}

TEST(FileDialogs, TheFileListNamesKindsDatesAndColumnsInRussian) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Папка клиента")));
  {
    QFile f(dir.filePath(QStringLiteral("Счет.xlsx")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  QFileDialog d;
  prepareFileDialog(d, QFileDialog::ExistingFile, QFileDialog::AcceptOpen);
  d.setDirectory(dir.path());
  EXPECT_TRUE(d.testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(d.labelText(QFileDialog::FileName), QStringLiteral("Имя файла:"));
  EXPECT_EQ(d.labelText(QFileDialog::Accept), QStringLiteral("Открыть"));
  EXPECT_EQ(d.labelText(QFileDialog::Reject), QStringLiteral("Отмена"));
  QAbstractProxyModel* proxy = d.proxyModel();
  ASSERT_TRUE(proxy);
  auto* fs = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
  ASSERT_TRUE(fs);
  const QModelIndex root = proxy->mapFromSource(fs->index(dir.path()));
  ASSERT_TRUE(test::waitFor([&] { return proxy->rowCount(root) == 2; }, 10000));
  EXPECT_EQ(proxy->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Тип"));
  EXPECT_EQ(proxy->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Изменен"));
  static const QRegularExpression date(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$"));
  QStringList kinds;
  for (int r = 0; r < 2; ++r) {
    kinds << proxy->index(r, 2, root).data().toString();
    const QString when = proxy->index(r, 3, root).data().toString();
    EXPECT_TRUE(date.match(when).hasMatch()) << when.toStdString();
  }
  kinds.sort();
  EXPECT_EQ(kinds, (QStringList{QStringLiteral("Папка"), QStringLiteral("Файл XLSX")}));

  QFileDialog save;
  prepareFileDialog(save, QFileDialog::AnyFile, QFileDialog::AcceptSave);
  EXPECT_EQ(save.labelText(QFileDialog::Accept), QStringLiteral("Сохранить"));
}
