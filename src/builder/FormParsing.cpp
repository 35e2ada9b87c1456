/*
 * Reads pages of tariff notes from the configured site, stores the section, group and code notes
 * through NotesWriters, and lists the links found for further reading. Every read goes through
 * NewPars_info, which takes its address from Edit1; list clicks and the timed walk fill Edit1 and
 * then click SpeedButton1. The root page fills ListBox1 and other pages with contents fill
 * ListBox2, whose rows index the url2 and url3 lists in tv::builder(), so each pair must change
 * together. The window keeps painting during a fetch, and reading_ turns away new reads until the
 * current one ends.
 */
#include "builder/FormParsing.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/EventHooks.h"
#include "app/FitCaptions.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/WindowThread.h"
#include "app/WorkstationIdentity.h"
#include "builder/BuilderGlobals.h"
#include "builder/FullText.h"
#include "builder/NotesPage.h"
#include "builder/NotesWriters.h"
#include "builder/WebFetch.h"
#include "common/SafeFile.h"
#include "requests/WhilePainting.h"

namespace {

constexpr int kIdleMs = 25000;
const QString kRule(49, u'-');

QPlainTextEdit* memo(QWidget* parent, const char* name) {
  auto* m = new QPlainTextEdit(parent);
  m->setObjectName(QLatin1String(name));
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return m;
}

// A page fetched off the window thread while the window paints.
tv::build::PageFetch fetchPainting(const QString& url) {
  // The closure owns its copy of url because it runs off the window thread. If the work yields no
  // value, its error text is moved into a PageFetch, so callers find it in the same field as a
  // fetch error.
  tv::Outcome<tv::build::PageFetch> out =
      tv::runWhilePainting<tv::build::PageFetch>([url] { return tv::build::fetchPage(url, kIdleMs); });
  if (out.value) return *out.value;
  tv::build::PageFetch failed;
  failed.error = out.error;
  return failed;
}

}  // namespace

TFormParsing::TFormParsing(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormParsing"));
  setWindowTitle(QStringLiteral("Форма парсинга"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
  resize(1335, 713);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  const QString site = siteAddress();
  // This is the root address. NewPars_info recognises the root page by comparing with exactly this
  // string, so the two expressions must stay alike.
  Edit1->setText(site.isEmpty() ? QString() : site + tv::build::kNotesPath);
  SpeedButton1 = new QPushButton(QStringLiteral("старт"), this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton2 = new QPushButton(QStringLiteral("выполнить"), this);
  SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
  Panel1 = new QLabel(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  top->addWidget(Edit1, 1);
  top->addWidget(SpeedButton1);
  top->addWidget(SpeedButton2);
  top->addWidget(Panel1);
  layout->addLayout(top);

  auto* middle = new QHBoxLayout;
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox2 = new QListWidget(this);
  ListBox2->setObjectName(QStringLiteral("ListBox2"));
  Memo1 = memo(this, "Memo1");
  Memo2 = memo(this, "Memo2");
  Memo3 = memo(this, "Memo3");
  middle->addWidget(ListBox1);
  middle->addWidget(ListBox2);
  middle->addWidget(Memo2, 1);
  layout->addLayout(middle, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Memo1, 1);
  bottom->addWidget(Memo3, 1);
  layout->addLayout(bottom, 1);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setVisible(false);
  layout->addWidget(ProgressBar1);

  walkTimer = new QTimer(this);
  walkTimer->setObjectName(QStringLiteral("walkTimer"));
  // Single shot, because walkStep restarts it after its page has been read. A repeating timer
  // could fire while a fetch is still in progress.
  walkTimer->setSingleShot(true);
  walkTimer->setInterval(300);
  connect(walkTimer, &QTimer::timeout, this, [this] { walkStep(); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
  connect(Edit1, &QLineEdit::returnPressed, this, [this] { SpeedButton1->click(); });
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
  connect(ListBox2, &QListWidget::itemClicked, this, [this] { ListBox2Click(); });
  connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this] { ListBox2Click(); });
  // Hooked on the viewport because that is the widget which receives the mouse events of a
  // QPlainTextEdit.
  tv::onDoubleClick(
      Memo1->viewport(), this, [this] { Memo1DblClick(); }, true);
  tv::onDoubleClick(
      Memo2->viewport(), this, [this] { Memo2DblClick(); }, true);
  tv::onDoubleClick(
      Memo3->viewport(), this, [this] { Memo3DblClick(); }, true);
  tv::fitCaptions(this);
}

TFormParsing::~TFormParsing() { tv::detachHooks(this); }

// Computed from the setting at each call, so a changed address applies from the next read. Stored
// links are appended to it directly.
QString TFormParsing::siteAddress() { return tv::build::siteBase(tv::shell().settings.host_notes); }

// A negative walkStepNo_ means that no walk is running; otherwise it is the number of the current
// step.
bool TFormParsing::walking() const { return walkStepNo_ >= 0; }

void TFormParsing::SpeedButton1Click() {
  TV_WINDOW_THREAD();
  // Tested before the memos are cleared, so a click during a read does not wipe its output. Memo3
  // is not cleared here: NewPars_info does that once a page has arrived, so a failed fetch leaves
  // it as it was.
  if (reading_) return;
  Memo1->clear();
  Memo2->clear();
  NewPars_info();
}

void TFormParsing::ListBox1Click() {
  TV_WINDOW_THREAD();
  const int i = ListBox1->currentRow();
  auto& g = tv::builder();
  // The row must also exist in url2_plus, because it is used as an index there and in url2_name.
  if (reading_ || i < 0 || i >= g.url2_plus.size()) return;
  Edit1->setText(siteAddress() + g.url2_plus[i]);
  g.last_raz = g.url2_name[i];
  g.name_razdel_ops = g.url2_name[i];
  // click() runs the whole read before returning, so the address and the section names must be set
  // first.
  SpeedButton1->click();
}

// Besides setting the address, the click leaves its row current in ListBox2. NewPars_info takes
// the title and link of the page from that row.
void TFormParsing::ListBox2Click() {
  TV_WINDOW_THREAD();
  const int i = ListBox2->currentRow();
  auto& g = tv::builder();
  if (reading_ || i < 0 || i >= g.url3_plus.size()) return;
  Edit1->setText(siteAddress() + g.url3_plus[i]);
  g.last_pod = g.url3_name[i];
  SpeedButton1->click();
}

void TFormParsing::SpeedButton2Click() {
  TV_WINDOW_THREAD();
  if (reading_ || walking()) return;
  walkStepNo_ = 0;
  // Forgets the previous walk; otherwise a new walk starting at the page where the last one ended
  // would stop at once.
  lastWalkAddress_.clear();
  walkStep();
}

// Follows the first entry of ListBox2 at each step, relying on the read to replace the list. If
// A's page lists B and C, the next step reads B and C is not visited from there. If A's page has
// no contents, A stays first, next equals lastWalkAddress_ and the walk ends.
void TFormParsing::walkStep() {
  auto& g = tv::builder();
  // Ends at the step limit, with an empty list, and when the entry it would read is the
  // page the step before read (a page without contents leaves the list as it was).
  const QString next =
      ListBox2->count() > 0 && !g.url3_plus.isEmpty() ? siteAddress() + g.url3_plus[0] : QString();
  // Steps count from 0, so the limit lets through 0 to 10000, at most 10001 pages.
  if (walkStepNo_ > 10000 || ListBox2->count() == 0 || next == lastWalkAddress_) {
    walkStepNo_ = -1;
    return;
  }
  // Needed for more than display: NewPars_info stores the notes under the title and link of the
  // current row.
  ListBox2->setCurrentRow(0);
  Panel1->setText(QString::number(walkStepNo_) + QStringLiteral(" [") + g.url3_name[0] + u']');
  Edit1->setText(next);
  g.last_pod = g.url3_name[0];
  lastWalkAddress_ = next;
  SpeedButton1->click();
  ++walkStepNo_;
  // The read is over by now, so the 300 ms pause lies between pages and is not part of the fetch.
  if (walkStepNo_ >= 0) walkTimer->start();
}

// Works in a fixed order: fetch and parse, save images, store the section or group, store the
// codes, store the section text, and last refill the lists. The refill has to come last because
// the earlier steps look up the current rows in the old lists.
void TFormParsing::NewPars_info() {
  TV_WINDOW_THREAD();
  auto& g = tv::builder();
  auto& h = g.notes;
  const QString site = siteAddress();
  if (site.isEmpty()) {
    tv::Ui::inform(tv::build::kNoSiteAddress, QString(), tv::UiIcon::None, this);
    return;
  }
  const QString url = Edit1->text().trimmed();
  // An exact match is required; the same page under a differently written address is treated as an
  // ordinary page.
  const bool root = url == site + tv::build::kNotesPath;
  reading_ = true;
  // Clears reading_ on each way out, early returns included. Without it one failed fetch would
  // block all later reads.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{reading_};

  const tv::build::PageFetch fetched = fetchPainting(url);
  if (!fetched.ok) {
    tv::Ui::inform(QStringLiteral("не удалось загрузить"), QString(), tv::UiIcon::None, this);
    Memo1->appendPlainText(QStringLiteral("не удалось загрузить: ") + url + QStringLiteral(" ") +
                           fetched.error);
    return;
  }
  const QStringList lines = tv::build::pageLines(fetched.text);
  // An empty page ends here, before Memo3, the lists or the stored notes are touched.
  if (lines.isEmpty()) return;
  Memo2->setPlainText(fetched.text);
  Memo3->clear();
  ProgressBar1->setRange(0, int(lines.size()));
  ProgressBar1->setValue(0);
  ProgressBar1->setVisible(true);
  const tv::build::NotesPage page = tv::build::readNotesPage(lines, root, int(url.size()));
  ProgressBar1->setValue(int(lines.size()));

  tv::build::NotesWriters writers([this](const QString& text) {
    tv::Ui::inform(text, QStringLiteral("Ошибка"), tv::UiIcon::Error, this);
  });
  // Without a notes block nothing is stored for images, groups or codes, but the section text and
  // the links below are still handled.
  if (!page.notesBlock.isEmpty()) {
    // the images of the code notes, into the data folder's Img
    const QString imgFolder = tv::dataFolder(tv::shell().start.pathuser) + QStringLiteral("/Img");
    for (const tv::build::NotesImage& img : page.images) {
      Memo3->appendPlainText(QStringLiteral("last_code[") + img.lastCode + QStringLiteral("]notes[") +
                             img.line + u']');
      // One leading slash is dropped because the base already ends with one: "/img/a.png" and
      // "img/a.png" are both resolved as "img/a.png" under the site's root.
      const QString address =
          tv::build::resolveLink(site + u'/', img.src.startsWith(u'/') ? img.src.mid(1) : img.src);
      // The name becomes a file name inside Img, so it has to be a single path segment. A rejected
      // image is logged in Memo1 and the loop goes on with the next.
      if (!tv::build::isPlainSegment(img.name) || address.isEmpty()) {
        Memo1->appendPlainText(QStringLiteral("Сбой загрузки:[имя файла не допускается] файла:[") + img.name +
                               u']');
        continue;
      }
      const tv::build::PageFetch file = fetchPainting(address);
      QString error = file.error;
      // The chain stops at the first failure: nothing is written unless the fetch succeeded and
      // the folder exists. error starts with the fetch's text and may be replaced by that of
      // writeAtomic.
      bool saved = file.ok && tv::safefile::makeFolder(imgFolder, tv::safefile::kPrivateFolder) &&
                   tv::safefile::writeAtomic(QDir(imgFolder).filePath(img.name), file.bytes,
                                             tv::safefile::kSharedFile, &error);
      if (!saved)
        Memo1->appendPlainText(QStringLiteral("Сбой загрузки:[") + error + QStringLiteral("] файла:[") +
                               img.name + u']');
    }
    Memo3->appendPlainText(QStringLiteral("------------------------ [url] ------------------------------"));
    const int chosen = ListBox2->currentRow();
    // With no row chosen, neither a section nor a group is stored, yet the codes below are still
    // written with whatever h holds from earlier pages.
    if (chosen >= 0 && chosen < g.url3_name.size()) {
      const QString title = g.url3_name[chosen];
      if (title.contains(QStringLiteral("РАЗДЕЛ"))) {
        // h outlives this read, so the group fields of the previous section are emptied before the
        // new section is written.
        h.num_podgrp.clear();
        h.id_grp.clear();
        h.fnd_grp.clear();
        h.fnd_grpinfo.clear();
        g.name_razdel_ops = title;
        Memo3->appendPlainText(QStringLiteral("Имя раздела:[") + g.name_razdel_ops + u']');
        h.fnd_raz = g.name_razdel_ops;
        writers.NewPars_info_razdel(h);
        Memo3->appendPlainText(QStringLiteral("Id раздела:[") + h.id_raz + u']');
      } else {
        const QString link = g.url3_plus[chosen];
        // Takes the first path segment after kNotesPath as the number. If "01/" follows, rest is
        // "01", which sets num_grps and clears num_podgrp. If "0101/" follows, rest is "0101",
        // which sets num_podgrp and keeps num_grps from an earlier page. Any other length changes
        // neither.
        QString rest = QString(link).remove(tv::build::kNotesPath);
        const qsizetype slash = rest.indexOf(u'/');
        if (slash >= 0) rest = rest.left(slash);
        if (rest.size() == 2) {
          h.num_grps = rest;
          h.num_podgrp.clear();
        } else if (rest.size() == 4) {
          h.num_podgrp = rest;
        }
        Memo3->appendPlainText(QStringLiteral("Номер группы:[") + h.num_grps + u']');
        if (rest.size() == 4) Memo3->appendPlainText(QStringLiteral("Номер подгруппы:[") + rest + u']');
        h.fnd_grp = title;
        h.fnd_grpinfo = page.description;
        writers.NewPars_info_groups(h);
        Memo3->appendPlainText(QStringLiteral("Id группы:[") + h.id_grp + u']');
        Memo3->appendPlainText(u'[' + link + QStringLiteral("][") + title + u']');
      }
    }
    for (const tv::build::NotesEntry& e : page.entries) {
      // An entry without a code is skipped, since fnd_tnvd would otherwise be empty for its note.
      if (e.code.isEmpty()) continue;
      h.fnd_tnvd = e.code;
      h.fnd_tnvinfo = e.note;
      writers.NewPars_info_tnved(h);
    }
    Memo3->appendPlainText(QStringLiteral("--------------------- [описание] ----------------------------"));
    Memo3->appendPlainText(page.description);
    Memo3->appendPlainText(QStringLiteral("----------------------- [коды] ------------------------------"));
    Memo3->appendPlainText(page.codesText);
    Memo3->appendPlainText(QStringLiteral("----------------------- [end] -------------------------------"));
  }

  // the section text: stored for the section chosen in ListBox1 when its own page is read
  Memo1->appendPlainText(QStringLiteral("Проход: 0 link:") + url);
  Memo1->appendPlainText(kRule);
  Memo1->appendPlainText(page.sectionText);
  Memo1->appendPlainText(kRule);
  const int section = ListBox1->currentRow();
  // ListBox1 keeps its row while pages from ListBox2 are read. Without the address comparison, the
  // text of such a page would be stored as that of the section.
  if (!root && section >= 0 && section < g.url2_plus.size() && url == site + g.url2_plus[section]) {
    h.fnd_raz = g.url2_name[section];
    h.fnd_razinfo = page.sectionText;
    writers.NewPars_info_razdel(h);
  }

  // the lists of links
  auto logLink = [this](const char* label, int n, const tv::build::NotesLink& l) {
    Memo1->appendPlainText(kRule);
    Memo1->appendPlainText(QLatin1String(label) + QString::number(n) + u' ' + l.link);
    Memo1->appendPlainText(l.title);
    Memo1->appendPlainText(kRule);
  };
  // A page without contents leaves ListBox2 and its url3 lists untouched; walkStep depends on this
  // to notice that it has reached the end.
  if (!root && !page.contentsBlock.isEmpty()) {
    ListBox2->clear();
    g.url3_plus.clear();
    g.url3_name.clear();
    int n = 0;
    for (const tv::build::NotesLink& l : page.links) {
      logLink("Link2: ", n++, l);
      // Skipped in the list and in both url3 lists alike, which keeps row numbers valid as
      // indexes. n still counts the link: if the second of three has no title, the third is logged
      // as 2 but sits in row 1.
      if (l.title.isEmpty()) continue;
      ListBox2->addItem(l.title);
      g.url3_plus << l.link;
      g.url3_name << l.title;
    }
  } else if (root) {
    // Refilling drops the chosen section, so a row must be picked again before a section text can
    // be stored. ListBox2 keeps its entries.
    ListBox1->clear();
    g.url2_plus.clear();
    g.url2_name.clear();
    int n = 0;
    for (const tv::build::NotesLink& l : page.links) {
      logLink("Link: ", n++, l);
      if (l.title.isEmpty()) continue;
      ListBox1->addItem(l.title);
      g.url2_plus << l.link;
      g.url2_name << l.title;
    }
  }
  ProgressBar1->setVisible(false);
}

// Returns false when writing failed, after showing the error. A cancelled dialog counts as success
// because there was nothing to save.
bool TFormParsing::saveMemo(QPlainTextEdit* memo) {
  const QString folder = tv::dataFolder(tv::shell().start.pathuser);
  const QString path =
      tv::Ui::chooseSaveFile(QString(), folder, QStringLiteral("Text (*.txt);;Other file (*.*)"), this);
  if (path.isEmpty()) return true;
  const QString text = memo->toPlainText();
  QString error;
  // An empty memo is passed as an empty list, because splitting an empty string would give one
  // empty line.
  if (!tv::build::saveLog(path, text.isEmpty() ? QStringList() : text.split(u'\n'), &error)) {
    tv::Ui::inform(error, QStringLiteral("Ошибка"), tv::UiIcon::Error, this);
    return false;
  }
  return true;
}

// The double-click hooks set in the constructor ignore the result of these three; saveMemo has
// already shown any error.
bool TFormParsing::Memo1DblClick() { return saveMemo(Memo1); }
bool TFormParsing::Memo2DblClick() { return saveMemo(Memo2); }
bool TFormParsing::Memo3DblClick() { return saveMemo(Memo3); }
