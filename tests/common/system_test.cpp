#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>

#include "Version.h"
#include "common/Seams.h"
#include "common/myfunc.h"

namespace {

using namespace myfunc;

void writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(data);
}

TEST(CommonSystem, ColsExcel) {
  struct Case {
    int col;
    const char* letters;
  };
  const Case cases[] = {{-1, ""},   {0, ""},     {1, "A"},     {26, "Z"},    {27, "AA"},    {52, "AZ"},
                        {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {728, "AAZ"}, {16384, "XFD"}};
  for (const Case& c : cases) EXPECT_EQ(ColsExcel(c.col), QString::fromLatin1(c.letters)) << c.col;
}

TEST(CommonSystem, ExtFile) {
  struct Case {
    const char* name;
    const char* ext;
  };
  const Case cases[] = {{"a.b.xlsx", "xlsx"},
                        {"name", ""},
                        {"name.", ""},
                        {".bashrc", "bashrc"},
                        {"/home/u/my.docs/file", ""},
                        {"/home/u/my.docs/file.xls", "xls"},
                        {"", ""}};
  for (const Case& c : cases)
    EXPECT_EQ(ExtFile(QString::fromLatin1(c.name)), QString::fromLatin1(c.ext)) << c.name;
}

struct FixedIdentity : tv::IdentitySource {
  QString volumeSerial() const override { return "1A2B3C4D"; }
  QString adapterAddress() const override { return "00-1A-2B-3C-4D-5E"; }
  QString userName() const override { return "ivan"; }
};

TEST(CommonSystem, IdentityRoutinesGoThroughTheSeam) {
  FixedIdentity id;
  tv::ScopedSeam<tv::IdentitySource> scope(&id);
  const QString user = GetCurrentUserName();
  ASSERT_EQ(user.size(), 5);
  EXPECT_EQ(user.left(4), "ivan");
  EXPECT_EQ(user[4].unicode(), 0);
  EXPECT_EQ(GetHDS("c"), "1A2B3C4D");
  EXPECT_EQ(GetMACAdress(), "00-1A-2B-3C-4D-5E");
}

TEST(CommonSystem, RealIdentitySourcesAreWellFormedAndStable) {
  tv::IdentitySource real;
  const QString serial = real.volumeSerial();
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}$").match(serial).hasMatch()) << serial.toStdString();
  EXPECT_EQ(real.volumeSerial(), serial);
  const QString mac = real.adapterAddress();
  EXPECT_TRUE(mac.isEmpty() || QRegularExpression("^([0-9A-F]{2}-){5}[0-9A-F]{2}$").match(mac).hasMatch())
      << mac.toStdString();
  EXPECT_EQ(real.adapterAddress(), mac);
  EXPECT_FALSE(real.userName().isEmpty());
}

TEST(CommonSystem, FileStateSizeAndDate) {
  QTemporaryDir tmp;
  const QString d = tmp.path();
  writeFile(d + "/empty.txt", "");
  writeFile(d + "/data.xlsx", "abc");
  QDir(d).mkdir("sub.dir");

  EXPECT_EQ(GetFileState(d + "/missing.txt"), 0);
  EXPECT_EQ(GetFileState(d + "/empty.txt"), 1);
  EXPECT_EQ(GetFileState(d + "/data.xlsx"), 2);
  EXPECT_EQ(GetFileState(d + "/sub.dir"), 0);
  EXPECT_EQ(GetFileState(d + "/*.xlsx"), 2);
  EXPECT_EQ(GetFileState(d + "/*.none"), 0);

  EXPECT_EQ(GetFileSize(d + "/missing.txt"), -1);
  EXPECT_EQ(GetFileSize(d + "/data.xlsx"), 3);
  EXPECT_EQ(GetFileSize(d + "/empty.txt"), 0);
  EXPECT_EQ(GetFileSize(d + "/sub.dir"), -1);

  {
    QFile f(d + "/data.xlsx");
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        f.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3, 250)), QFileDevice::FileModificationTime));
    QFile g(d + "/empty.txt");
    ASSERT_TRUE(g.open(QIODevice::ReadWrite));
    ASSERT_TRUE(g.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(0, 0)), QFileDevice::FileModificationTime));
  }
  bool ok = false;
  EXPECT_EQ(GetFileDate(d + "/data.xlsx", &ok), "05.03.2024 9:07:03");
  EXPECT_TRUE(ok);
  EXPECT_EQ(GetFileDate(d + "/empty.txt", &ok), "05.03.2024");
  EXPECT_EQ(GetFileDate(d + "/missing.txt", &ok), "");
  EXPECT_FALSE(ok);
}

TEST(CommonSystem, GetFilesDir) {
  QTemporaryDir tmp;
  const QString d = tmp.path() + "/";
  QDir(d).mkdir("sub");
  writeFile(d + "a.TXT", "1");
  writeFile(d + "b", "2");
  EXPECT_EQ(GetFilesDir(d, "*.*", true), QStringList({"sub"}));
  QStringList files = GetFilesDir(d, "*.*", false);
  files.sort();
  EXPECT_EQ(files, QStringList({"a.TXT", "b"}));
  EXPECT_EQ(GetFilesDir(d, "*.txt", false), QStringList({"a.TXT"}));
  EXPECT_TRUE(GetFilesDir(d + "missing/", "*.*", false).isEmpty());
}

TEST(CommonSystem, CopyDir) {
  QTemporaryDir tmp;
  const QString src = tmp.path() + "/Halvoric";
  QDir().mkpath(src + "/LocalSett");
  writeFile(src + "/base.sqlite", "db");
  writeFile(src + "/LocalSett/settings.dat", "s");

  // Contents into a new folder.
  const QString dst = tmp.path() + "/Brelmond";
  EXPECT_TRUE(CopyDir(src + "/*.*", dst));
  EXPECT_EQ(GetFileSize(dst + "/base.sqlite"), 2);
  EXPECT_EQ(GetFileSize(dst + "/LocalSett/settings.dat"), 1);
  // Again over the copy: files are replaced.
  writeFile(src + "/base.sqlite", "db2");
  EXPECT_TRUE(CopyDir(src + "/*.*", dst));
  EXPECT_EQ(GetFileSize(dst + "/base.sqlite"), 3);

  // A plain folder into an existing target lands inside it.
  const QString existing = tmp.path() + "/Backup";
  QDir().mkpath(existing);
  EXPECT_TRUE(CopyDir(src, existing));
  EXPECT_EQ(GetFileSize(existing + "/Halvoric/LocalSett/settings.dat"), 1);

  EXPECT_FALSE(CopyDir(tmp.path() + "/missing/*.*", tmp.path() + "/x"));
  EXPECT_FALSE(CopyDir(tmp.path() + "/missing", tmp.path() + "/y"));
}

TEST(CommonSystem, VersionAndSpecialFolders) {
  const QString v = GetVersExe();
  EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(v).hasMatch()) << v.toStdString();
  EXPECT_TRUE(v.startsWith(QString::fromLatin1(tv::kProgramVersion).section('.', 0, 1)));

  QTemporaryDir home;
  const QByteArray oldHome = qgetenv("HOME");
  const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
  const QString docs = GetSpecialPath(QStandardPaths::DocumentsLocation);
  qputenv("HOME", oldHome);
  if (oldXdg.isEmpty()) {
    qunsetenv("XDG_CONFIG_HOME");
  } else {
    qputenv("XDG_CONFIG_HOME", oldXdg);
  }
  EXPECT_TRUE(docs.startsWith(home.path())) << docs.toStdString();
  EXPECT_FALSE(docs.endsWith('/'));
  EXPECT_TRUE(QFileInfo(docs).isDir());
}

TEST(CommonWidgets, ClearTableGridKeepsTheSize) {
  QTableWidget grid(3, 4);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      if ((r + c) % 2 == 0) grid.setItem(r, c, new QTableWidgetItem(QString("r%1c%2").arg(r).arg(c)));
  grid.setHorizontalHeaderItem(1, new QTableWidgetItem("head"));
  ClearTableGrid(&grid);
  EXPECT_EQ(grid.rowCount(), 3);
  EXPECT_EQ(grid.columnCount(), 4);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      if (QTableWidgetItem* it = grid.item(r, c)) {
        EXPECT_TRUE(it->text().isEmpty());
      }
  EXPECT_TRUE(grid.horizontalHeaderItem(1)->text().isEmpty());
  ClearTableGrid(nullptr);
}

TEST(CommonWidgets, ColorTextRich) {
  QTextEdit edit;
  edit.setPlainText("abcdef");
  QTextCursor caret = edit.textCursor();
  caret.setPosition(5);
  edit.setTextCursor(caret);
  ColorTextRich(&edit, Qt::red, 4, 2);  // |2 - 4| = 2 characters from position 4: "de"
  auto colourAt = [&](int pos) {        // colour of the character after pos (from 0)
    QTextCursor c(edit.document());
    c.setPosition(pos + 1);
    return c.charFormat().foreground().color();
  };
  EXPECT_NE(colourAt(2), QColor(Qt::red));
  EXPECT_EQ(colourAt(3), QColor(Qt::red));
  EXPECT_EQ(colourAt(4), QColor(Qt::red));
  EXPECT_NE(colourAt(5), QColor(Qt::red));
  EXPECT_EQ(edit.textCursor().position(), 5);
  EXPECT_EQ(edit.toPlainText(), "abcdef");
  ColorTextRich(&edit, Qt::blue, 5, 500);  // past the end: clipped
  EXPECT_EQ(colourAt(5), QColor(Qt::blue));
}

QList<QWidget*> visibleBalloons() {
  QList<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "BalloonTip" && w->isVisible()) out.append(w);
  return out;
}

TEST(CommonWidgets, OneBalloonAtATime) {
  QWidget owner;
  owner.resize(200, 40);
  owner.show();
  Tooltips::ToolTipShow(&owner, 10, QStringLiteral("Введите код"), QStringLiteral("Подсказка"));
  ASSERT_EQ(visibleBalloons().size(), 1);
  EXPECT_EQ(visibleBalloons()[0]->findChild<QLabel*>("BalloonTitle")->text(), QStringLiteral("Подсказка"));
  Tooltips::ToolTipShow(&owner, 20, QStringLiteral("Второй"), QStringLiteral("Заголовок"));
  QApplication::processEvents();
  ASSERT_EQ(visibleBalloons().size(), 1);
  EXPECT_EQ(visibleBalloons()[0]->findChild<QLabel*>("BalloonText")->text(), QStringLiteral("Второй"));
  Tooltips::ToolTipHide(&owner);
  QApplication::processEvents();
  EXPECT_TRUE(visibleBalloons().isEmpty());
  Tooltips::ToolTipHide(nullptr);  // nothing shown: harmless
  Tooltips::ToolTipShow(nullptr, 0, "x", "y");
  EXPECT_TRUE(visibleBalloons().isEmpty());
}

}  // namespace
