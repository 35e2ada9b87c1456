// The program's file dialogs: the folder they start in and their Russian file list.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "app/FileDialogUi.h"
#include "app/Ui.h"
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

namespace {

// A Latin word left in a text once file names, paths, extensions and filter patterns
// are taken out; keyboard names after a tab ("Ctrl+Z") are the keyboard's.
QString latinWordIn(QString text, const QStringList& names) {
  text = text.section(u'\t', 0, 0);
  for (const QString& n : names) text.remove(n);
  static const QRegularExpression patterns(QStringLiteral("\\([^)]*\\*[^)]*\\)|\\*?\\.[A-Za-z0-9]+\\b"));
  text.remove(patterns);
  static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
  const QRegularExpressionMatch m = latin.match(text);
  return m.hasMatch() ? m.captured() : QString();
}

// Every text a user can see in an open file dialog: its title, the visible widgets'
// texts and tooltips, the items of its combo boxes, lists and side bar, the headers,
// every action (the list's and the header's menus) and the menus it shows on a right
// click. Each entry: "where: text".
QStringList dialogTexts(QFileDialog& d) {
  QStringList out;
  const auto add = [&](const QString& where, const QString& text) {
    if (!text.trimmed().isEmpty()) out << where + QStringLiteral(": ") + text;
  };
  add(QStringLiteral("title"), d.windowTitle());
  for (QWidget* w : d.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&d)) continue;
    const QString name =
        w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    add(name + QStringLiteral(" tooltip"), w->toolTip());
    add(name + QStringLiteral(" whatsThis"), w->whatsThis());
    if (auto* l = qobject_cast<QLabel*>(w)) add(name, l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) add(name, b->text());
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      add(name, e->text());
      add(name + QStringLiteral(" placeholder"), e->placeholderText());
    }
    if (auto* c = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < c->count(); ++i) add(name + QStringLiteral(" item"), c->itemText(i));
    if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
      QAbstractItemModel* m = v->model();
      if (!m) continue;
      for (int c = 0; c < m->columnCount(v->rootIndex()); ++c)
        add(name + QStringLiteral(" header"), m->headerData(c, Qt::Horizontal).toString());
      for (int r = 0; r < m->rowCount(v->rootIndex()); ++r)
        for (int c = 0; c < m->columnCount(v->rootIndex()); ++c) {
          const QModelIndex i = m->index(r, c, v->rootIndex());
          add(name + QStringLiteral(" cell"), i.data().toString());
          add(name + QStringLiteral(" cell tooltip"), i.data(Qt::ToolTipRole).toString());
        }
    }
    for (QAction* a : w->actions()) {
      add(name + QStringLiteral(" action"), a->text());
      add(name + QStringLiteral(" action tooltip"), a->toolTip());
    }
  }
  for (QAction* a : d.findChildren<QAction*>()) add(QStringLiteral("action ") + a->objectName(), a->text());
  return out;
}

// The right-click menus of the list (on an entry and on the empty space), of the side
// bar and of the name field; each entry: "menu: text". Qt shows them with a blocking
// call: a timer reads the open menu and closes it.
QStringList contextMenuTexts(QFileDialog& d, const QString& entry) {
  QStringList out;
  const auto walk = [&](const QString& where, const QList<QAction*>& actions) {
    for (QAction* a : actions)
      if (!a->isSeparator()) out << where + QStringLiteral(": ") + a->text();
  };
  QObject guard;  // a menu that never opened leaves no timer behind
  const auto rightClick = [&](QWidget* w, const QPoint& at, const QString& where) {
    QTimer::singleShot(50, &guard, [&, where] {
      if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        walk(where, m->actions());
        m->close();
      }
    });
    emit w->customContextMenuRequested(at);
    QCoreApplication::processEvents();
  };
  for (const char* name : {"listView", "treeView"}) {
    auto* view = d.findChild<QAbstractItemView*>(QLatin1String(name));
    if (!view || !view->isVisibleTo(&d)) continue;
    const QModelIndex i = d.proxyModel()->mapFromSource(
        qobject_cast<QFileSystemModel*>(d.proxyModel()->sourceModel())->index(entry));
    view->scrollTo(i);
    rightClick(view, view->visualRect(i).center(), QLatin1String(name) + QStringLiteral(" menu on a file"));
    rightClick(view, QPoint(view->viewport()->width() - 2, view->viewport()->height() - 2),
               QLatin1String(name) + QStringLiteral(" menu"));
  }
  if (auto* side = d.findChild<QListView*>(QStringLiteral("sidebar")))
    for (int r = 0; r < side->model()->rowCount(); ++r)
      rightClick(side, side->visualRect(side->model()->index(r, 0)).center(), QStringLiteral("sidebar menu"));
  if (auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    std::unique_ptr<QMenu> m(name->createStandardContextMenu());
    walk(QStringLiteral("fileNameEdit menu"), m->actions());
  }
  return out;
}

}  // namespace

// Each of the program's file choosers, opened as the program opens it on a desktop
// without a Documents folder: it starts in the home folder with an empty name, and no
// text in it, its menus or its questions is English.
TEST(FileDialogs, EveryTextOfEveryChooserIsRussian) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString home = root.filePath(QStringLiteral("дом"));
  ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Папка клиента")));
  for (const char* name : {"Счет.xlsx", "Запрос.xls", "заметки.txt"}) {
    QFile f(home + u'/' + QString::fromUtf8(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2000, 'x'));
  }
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", QFile::encodeName(home));
  // names of files and folders, and their extensions in the type column
  const QStringList known = {home,
                             QStringLiteral("Папка клиента"),
                             QStringLiteral("Счет.xlsx"),
                             QStringLiteral("Запрос.xls"),
                             QStringLiteral("заметки.txt"),
                             QDir::rootPath(),
                             QStringLiteral("XLSX"),
                             QStringLiteral("XLS"),
                             QStringLiteral("TXT")};
  // the callers' own filters, as the program passes them
  const QString filter = QStringLiteral("Файлы Excel (*.xls *.xlsx);;Все файлы (*.*)");
  const QStringList names = known + filter.split(QStringLiteral(";;"));

  struct Chooser {
    const char* what;
    std::function<void(tv::UiSource&)> open;
    bool save;
  } choosers[] = {
      {"open",
       [&](tv::UiSource& ui) { ui.chooseOpenFile(nullptr, QStringLiteral("Открыть счет"), {}, filter); },
       false},
      {"open, no filter",
       [&](tv::UiSource& ui) { ui.chooseOpenFile(nullptr, QStringLiteral("Открыть файл"), {}, {}); }, false},
      {"open with a chosen filter",
       [&](tv::UiSource& ui) {
         ui.chooseOpenFileFiltered(nullptr, QStringLiteral("Открыть"), {}, filter,
                                   QStringLiteral("Все файлы (*.*)"));
       },
       false},
      {"open several",
       [&](tv::UiSource& ui) { ui.chooseOpenFiles(nullptr, QStringLiteral("Файлы поста"), {}, filter); },
       false},
      {"folder", [&](tv::UiSource& ui) { ui.chooseFolder(nullptr, QStringLiteral("Папка выгрузки"), {}); },
       false},
      {"save",
       [&](tv::UiSource& ui) { ui.chooseSaveFile(nullptr, QStringLiteral("Сохранить счет"), {}, filter); },
       true},
  };
  for (const Chooser& c : choosers) {
    SCOPED_TRACE(c.what);
    QStringList texts;
    QString startFolder, startName;
    bool seen = false;
    int turns = 0;
    // The dialog runs modal; the walk happens from a timer once it shows its entries.
    std::function<void()> inspect = [&] {
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      auto* fs = d ? qobject_cast<QFileSystemModel*>(d->proxyModel()->sourceModel()) : nullptr;
      if (!d || !fs || (fs->rowCount(fs->index(home)) < 1 && ++turns < 250)) {
        if (d && turns >= 250) d->reject();
        QTimer::singleShot(20, inspect);
        return;
      }
      seen = true;
      startFolder = d->directory().absolutePath();
      startName = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
      d->setViewMode(QFileDialog::Detail);
      QCoreApplication::processEvents();
      texts << dialogTexts(*d) << contextMenuTexts(*d, home + QStringLiteral("/Счет.xlsx"));
      d->setViewMode(QFileDialog::List);
      QCoreApplication::processEvents();
      texts << dialogTexts(*d) << contextMenuTexts(*d, home + QStringLiteral("/Счет.xlsx"));
      auto* buttons = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
      if (c.save) {
        // a folder's name in the name field turns the button into the folder's opener
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("Папка клиента"));
        QCoreApplication::processEvents();
        texts << QStringLiteral("accept on a folder: ") + buttons->buttons().first()->text();
        // the question before a file is replaced, and its buttons
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("Счет.xlsx"));
        QTimer::singleShot(50, d, [&] {
          if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            texts << QStringLiteral("question: ") + box->text();
            for (QAbstractButton* b : box->buttons())
              texts << QStringLiteral("question button: ") + b->text();
            box->reject();
          } else {
            texts << QStringLiteral("no question before replacing a file");
          }
        });
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
        // a new folder takes its name from the dialog
        d->findChild<QToolButton*>(QStringLiteral("newFolderButton"))->click();
        QCoreApplication::processEvents();
        texts << dialogTexts(*d);
      }
      d->reject();
    };
    QTimer::singleShot(0, inspect);
    tv::UiSource::Default ui;
    c.open(ui);
    ASSERT_TRUE(seen);
    EXPECT_EQ(startFolder, home);
    EXPECT_EQ(startName, QString());
    EXPECT_GT(texts.size(), 20);
    for (const QString& t : texts) {
      const QString word = latinWordIn(t.section(QStringLiteral(": "), 1), names);
      EXPECT_TRUE(word.isEmpty()) << "\"" << word.toStdString() << "\" in " << t.toStdString();
    }
    if (c.save) {
      EXPECT_TRUE(texts.contains(QStringLiteral("accept on a folder: Открыть")))
          << texts.join(u'\n').toStdString();
      EXPECT_TRUE(QFileInfo(home + QStringLiteral("/Новая папка")).isDir());
      EXPECT_TRUE(texts.contains(QStringLiteral("question button: &Да")))
          << texts.filter(QStringLiteral("question")).join(u'\n').toStdString();
    } else {
      EXPECT_TRUE(texts.contains(QStringLiteral("sidebar cell: Компьютер")))
          << texts.join(u'\n').toStdString();
      EXPECT_TRUE(texts.contains(QStringLiteral("sidebar cell: Домашняя папка")));
    }
  }
  qputenv("HOME", oldHome);
}
