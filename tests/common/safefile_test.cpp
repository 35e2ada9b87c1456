// Files replaced whole: the order of the durable steps, the modes, and the temporary
// files a killed save leaves, found again by their exact names and nothing else.
#include "common/SafeFile.h"
#include "common/Seams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace tv::safefile;

QStringList& steps() {
  static QStringList s;
  return s;
}
void record(const QString& s) { steps() << s; }

mode_t modeOf(const QString& path) {
  struct stat st;
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

void touch(const QString& path, const QByteArray& bytes = "x") {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(CommonSafeFile, FileIsSyncedBeforeTheRenameAndTheFolderAfter) {
  QTemporaryDir dir;
  const QString target = dir.filePath("settings.dat");
  steps().clear();
  setStepHook(record);
  ASSERT_TRUE(writeAtomic(target, "новое", kPrivateFile));
  setStepHook(nullptr);
  ASSERT_EQ(steps().size(), 3) << steps().join('\n').toStdString();
  const QString temp = steps()[0].mid(6);
  EXPECT_TRUE(steps()[0].startsWith("fsync ")) << steps()[0].toStdString();
  EXPECT_TRUE(isStaleTempName(QFileInfo(temp).fileName())) << temp.toStdString();
  EXPECT_EQ(steps()[1], "rename " + temp + " " + target);
  EXPECT_EQ(steps()[2], "fsync-dir " + QFileInfo(target).absolutePath());
  EXPECT_EQ(contents(target), QByteArray("новое"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"settings.dat"}));
}

TEST(CommonSafeFile, PrivateFilesAndFoldersAreTheUsersAloneSharedOnesKeepTheirMode) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("Данные/вложенная");
  ASSERT_TRUE(makeFolder(folder));
  EXPECT_EQ(modeOf(dir.filePath("Данные")), 0700u);
  EXPECT_EQ(modeOf(folder), 0700u);

  const QString priv = folder + "/settings.dat";
  touch(priv);
  ::chmod(QFile::encodeName(priv).constData(), 0644);
  ASSERT_TRUE(writeAtomic(priv, "a", kPrivateFile));
  EXPECT_EQ(modeOf(priv), 0600u);  // a private file never stays readable by others

  const QString book = dir.filePath("invoice.xlsx");
  touch(book);
  ::chmod(QFile::encodeName(book).constData(), 0640);
  ASSERT_TRUE(copyAtomic(priv, book, kSharedFile));
  EXPECT_EQ(modeOf(book), 0640u);
  EXPECT_EQ(contents(book), QByteArray("a"));
}

namespace {
struct Root : tv::DataRootSource {
  QString root;
  QString documentsFolder() const override { return root; }
};
}  // namespace

// Inside the data folder whatever a caller asks for and whatever the umask, nothing is
// open to others; outside it, the user's documents keep the umask or the replaced mode.
TEST(CommonSafeFile, TheDataFolderIsOwnerOnlyWhateverTheUmaskAndTheCallerAsk) {
  QTemporaryDir dir, link;
  Root root;
  root.root = dir.path();
  tv::ScopedSeam<tv::DataRootSource> seam{&root};
  const QString data = dir.filePath("Brelmond");
  // The same data folder reached through a link to its parent.
  const QString viaLink = link.filePath("docs");
  ASSERT_TRUE(QFile::link(dir.path(), viaLink));
  for (mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
    SCOPED_TRACE(mask);
    const mode_t old = ::umask(mask);
    QDir(data).removeRecursively();
    ASSERT_TRUE(makeFolder(data + "/Mail/Other", 0777));
    ASSERT_TRUE(writeAtomic(data + "/Mail/Other/log.txt", "a", kSharedFile));
    touch(data + "/old.txt");
    ::chmod(QFile::encodeName(data + "/old.txt").constData(), 0644);
    ASSERT_TRUE(writeAtomic(data + "/old.txt", "b", kSharedFile));
    ASSERT_TRUE(copyAtomic(data + "/old.txt", viaLink + "/Brelmond/Mail/update", 0755));
    ASSERT_TRUE(makeFolder(viaLink + "/Brelmond/Img", 0755));
    touch(data + "/by-library.jpg");
    ::chmod(QFile::encodeName(data + "/by-library.jpg").constData(), 0664);
    EXPECT_TRUE(keepPrivate(data + "/by-library.jpg"));
    ::umask(old);
    EXPECT_EQ(modeOf(data), 0700u);
    EXPECT_EQ(modeOf(data + "/Mail"), 0700u);
    EXPECT_EQ(modeOf(data + "/Mail/Other"), 0700u);
    EXPECT_EQ(modeOf(data + "/Img"), 0700u);
    EXPECT_EQ(modeOf(data + "/Mail/Other/log.txt"), 0600u);
    EXPECT_EQ(modeOf(data + "/old.txt"), 0600u);
    EXPECT_EQ(modeOf(data + "/Mail/update"), 0700u);  // an executable stays one, the user's alone
    EXPECT_EQ(modeOf(data + "/by-library.jpg"), 0600u);
  }
  EXPECT_FALSE(inDataFolder(dir.filePath("Brelmond2/x")));
  EXPECT_FALSE(inDataFolder(dir.path()));

  const mode_t old = ::umask(022);
  const QString docs = dir.filePath("Документы");
  EXPECT_TRUE(makeFolder(docs, 0777));
  EXPECT_TRUE(writeAtomic(docs + "/new.xlsx", "a", kSharedFile));
  touch(docs + "/kept.xlsx");
  ::chmod(QFile::encodeName(docs + "/kept.xlsx").constData(), 0604);
  EXPECT_TRUE(writeAtomic(docs + "/kept.xlsx", "a", kSharedFile));
  EXPECT_TRUE(keepPrivate(docs + "/kept.xlsx"));
  ::umask(old);
  EXPECT_EQ(modeOf(docs), 0755u);
  EXPECT_EQ(modeOf(docs + "/new.xlsx"), 0644u);
  EXPECT_EQ(modeOf(docs + "/kept.xlsx"), 0604u);
}

TEST(CommonSafeFile, OnlyTheProgramsOwnStaleTemporaryFilesAreRemoved) {
  QTemporaryDir dir;
  const QStringList stale = {
      ".~Счет.xlsx.0123abcd.tmp",                    // a workbook save
      ".~Счет.xlsx.0123abcd.tmp.Ab12Cd",             // libzip's file of that save
      ".~settings.dat.deadbeef.tmp",                 // a settings save
      ".1b4e28ba-2fa1-11d2-883f-0016d3cca427.part",  // a client working copy of before
      "local_base.sqlite.new1234",                   // a database being made
      "local_base.sqlite.new1234-journal",
  };
  const QStringList kept = {
      "Счет.xlsx",  "~Счет.xlsx.0123abcd.tmp", ".~Счет.xlsx.tmp",          ".~Счет.xlsx.0123abcd.tmp.old",
      "notes.part", ".1b4e28ba.part",          "local_base.sqlite.newest", "local_base.sqlite",
      "my.new1234",
  };
  ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
  for (const QString& n : stale + kept) touch(dir.filePath(n));
  touch(dir.filePath("sub/.~a.xlsx.0000ffff.tmp"));

  // A temporary file of a save under way in this process is no litter.
  const QString busy = tempFor(dir.filePath("busy.xlsx"));
  touch(busy);
  touch(busy + ".Zz9Zz9");

  EXPECT_EQ(removeStaleTemps(dir.path()), stale.size());
  QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
  QStringList expected = kept;
  expected << QFileInfo(busy).fileName() << QFileInfo(busy).fileName() + ".Zz9Zz9";
  left.sort();
  expected.sort();
  EXPECT_EQ(left, expected);
  EXPECT_TRUE(QFile::exists(dir.filePath("sub/.~a.xlsx.0000ffff.tmp")));
  EXPECT_EQ(removeStaleTemps(dir.path(), true), 1);  // the data folder is looked through whole
  release(busy);
  EXPECT_EQ(removeStaleTemps(dir.path()), 2);
}

// A temporary file whose lock another program holds (a save under way there) stays, with
// the package and libzip's file beside it; once the lock is gone they are litter.
TEST(CommonSafeFile, TemporaryFilesAnotherProgramHoldsStay) {
  QTemporaryDir dir;
  const QString held = dir.filePath(".~Счет.xlsx.0123abcd.tmp");
  const QStringList beside = {held + ".zip", held + ".zip.Ab12Cd", held + ".Zz9Zz9"};
  touch(held, "");
  for (const QString& f : beside) touch(f);
  // another open file description's lock is another program's as far as the lock goes
  const int fd = ::open(QFile::encodeName(held).constData(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_len = 1;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
  EXPECT_EQ(removeStaleTemps(dir.path()), 0);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
  ::close(fd);
  EXPECT_EQ(removeStaleTemps(dir.path()), 4);
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
