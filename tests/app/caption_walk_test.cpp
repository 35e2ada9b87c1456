// Every window and page of the program, shown offscreen at the program's font: no
// caption shows less than its whole text, and no two visible controls of one parent
// cover each other.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QSizeGrip>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <iostream>

#include "analysis/FormAnalizIts.h"
#include "analysis/FormAnalizSett.h"
#include "analysis/FormStat.h"
#include "app/FitCaptions.h"
#include "app/FormAddEmail.h"
#include "app/FormChangeClient.h"
#include "app/FormInst.h"
#include "app/FormInstChangePost.h"
#include "app/FormLoading.h"
#include "app/FormLog.h"
#include "app/FormShablon.h"
#include "app/StatusLineWidgets.h"
#include "builder/FormParsing.h"
#include "invoices/FormListShablonClient.h"
#include "invoices/FormNameShablon.h"
#include "invoices/FormSelectIts.h"
#include "mail/FormEmail.h"
#include "messenger/FormHelp.h"
#include "messenger/FprmOwner.h"
#include "nomenclature/FormDesc.h"
#include "nomenclature/FormViewTnved.h"
#include "prices/FormIts.h"
#include "prices/FormRisk.h"
#include "requests/FormCompPost.h"
#include "requests/FormListShablon.h"
#include "requests/FormNameShablonPost.h"
#include "support/WindowEnv.h"
#include "sync/FormSync.h"
#include "sync/FormUpdate.h"

using namespace tv;

namespace {

QString nameOf(const QWidget* w) {
  QString name = w->objectName();
  if (name.isEmpty()) name = QString::fromLatin1(w->metaObject()->className());
  return name;
}

// The path of a control from its window down, by object names.
QString pathOf(const QWidget* w) {
  QStringList parts;
  for (const QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget()) parts.prepend(nameOf(p));
  return parts.join(u'/');
}

// What a control of these kinds must show, with the reason when it shows less. A tool
// button with a text and no icon counts as a button.
QString cutCaption(const QWidget* w) {
  const QRect r = w->rect();
  if (auto* l = qobject_cast<const QLabel*>(w)) {
    if (l->text().isEmpty()) return {};
    if (l->wordWrap()) {
      const int h = l->heightForWidth(r.width());
      return h > r.height() ? QStringLiteral("height %1 < %2").arg(r.height()).arg(h) : QString();
    }
    const int need = l->sizeHint().width();
    return r.width() < need ? QStringLiteral("width %1 < %2").arg(r.width()).arg(need) : QString();
  }
  if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
    auto* b = static_cast<const QAbstractButton*>(w);
    if (b->text().isEmpty()) return {};
    const int need = b->sizeHint().width();
    return r.width() < need ? QStringLiteral("width %1 < %2").arg(r.width()).arg(need) : QString();
  }
  if (auto* t = qobject_cast<const QToolButton*>(w); t && t->icon().isNull()) {
    if (t->text().isEmpty()) return {};
    const int need = t->fontMetrics().size(Qt::TextShowMnemonic, t->text()).width() + 2;
    return r.width() < need ? QStringLiteral("width %1 < %2").arg(r.width()).arg(need) : QString();
  }
  if (auto* b = qobject_cast<const QPushButton*>(w)) {
    if (b->text().isEmpty()) return {};
    // the caption and the frame on both sides; some styles give every button a least
    // width of their own, which a narrow "..." button need not have
    const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    int need = b->fontMetrics().size(Qt::TextShowMnemonic, b->text()).width() + 2 * frame + 2;
    if (!b->icon().isNull()) need += b->iconSize().width();
    return r.width() < need ? QStringLiteral("width %1 < %2").arg(r.width()).arg(need) : QString();
  }
  return {};
}

// A header of a grid: every shown section with a text must hold it whole at the
// header's font, with the style's margins on both sides.
int headerSectionsSeen = 0;
QString cutHeader(const QWidget* w) {
  auto* h = qobject_cast<const QHeaderView*>(w);
  if (!h || h->isHidden() || !h->model() || h->orientation() != Qt::Horizontal) return {};
  const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
  for (int i = 0; i < h->count(); ++i) {
    if (h->isSectionHidden(i) || h->sectionSize(i) == 0) continue;
    const QString text = h->model()->headerData(i, Qt::Horizontal).toString();
    if (text.isEmpty()) continue;
    ++headerSectionsSeen;
    const QFontMetrics fm = h->fontMetrics();
    const QSize need = fm.size(0, text) + QSize(2 * margin, 0);
    if (h->sectionSize(i) < need.width())
      return QStringLiteral("section \"%1\" width %2 < %3").arg(text).arg(h->sectionSize(i)).arg(need.width());
    if (h->height() < need.height())
      return QStringLiteral("section \"%1\" height %2 < %3").arg(text).arg(h->height()).arg(need.height());
  }
  return {};
}

// The first rows of a grid hold its headings at build time: each must fit its cell,
// every line of it within the row's height.
QString cutCells(const QWidget* w) {
  auto* t = qobject_cast<const QTableWidget*>(w);
  if (!t) return {};
  const QFontMetrics fm = t->fontMetrics();
  for (int r = 0; r < std::min(t->rowCount(), 2); ++r) {
    if (t->isRowHidden(r)) continue;
    for (int c = 0; c < t->columnCount(); ++c) {
      if (t->isColumnHidden(c) || t->columnWidth(c) == 0) continue;
      const QTableWidgetItem* it = t->item(r, c);
      if (!it || it->text().isEmpty()) continue;
      const QSize need = fm.size(0, it->text()) + QSize(6, 2);
      if (t->columnWidth(c) < need.width() || t->rowHeight(r) < need.height())
        return QStringLiteral("cell %1,%2 \"%3\" %4x%5 < %6x%7")
            .arg(r).arg(c).arg(it->text()).arg(t->columnWidth(c)).arg(t->rowHeight(r)).arg(need.width()).arg(need.height());
    }
  }
  return {};
}

// A caption of one line lower than the font's line is cut as well.
QString lowCaption(const QWidget* w) {
  const bool oneLine =
      (qobject_cast<const QLabel*>(w) && !static_cast<const QLabel*>(w)->wordWrap() &&
       !static_cast<const QLabel*>(w)->text().isEmpty()) ||
      (qobject_cast<const QAbstractButton*>(w) && !static_cast<const QAbstractButton*>(w)->text().isEmpty());
  const int need = w->fontMetrics().height();
  return oneLine && w->height() < need ? QStringLiteral("height %1 < %2").arg(w->height()).arg(need)
                                       : QString();
}

// Parents whose children are a compound control's own parts, placed on purpose.
bool internals(const QWidget* p) {
  return qobject_cast<const QAbstractScrollArea*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
         qobject_cast<const QComboBox*>(p) || qobject_cast<const QTabBar*>(p) ||
         qobject_cast<const QSplitter*>(p) || qobject_cast<const QStackedWidget*>(p) ||
         p->objectName().startsWith(QLatin1String("qt_"));
}

// A picture under the controls drawn on it.
bool backdrop(const QWidget* a, const QWidget* b) {
  auto* l = qobject_cast<const QLabel*>(a);
  return l && l->text().isEmpty() && !l->pixmap().isNull() && a->geometry().contains(b->geometry());
}

// Controls laid over another on purpose: the free-text edit over its combo's text.
bool overlay(const QWidget* a, const QWidget* b) {
  static const QSet<QPair<QString, QString>> pairs = {
      {QStringLiteral("ComboZavod"), QStringLiteral("EditZavod")}};
  return pairs.contains({a->objectName(), b->objectName()}) ||
         pairs.contains({b->objectName(), a->objectName()});
}

bool meantToOverlap(const QWidget* a, const QWidget* b) {
  return qobject_cast<const QSizeGrip*>(a) || qobject_cast<const QSizeGrip*>(b) || backdrop(a, b) ||
         backdrop(b, a) || overlay(a, b);
}

class CaptionWalk : public test::WindowEnv {
 protected:
  // Looks at what `top` shows now.
  // With TV_WALK_SHOTS naming a folder, each look is also kept there as a picture.
  void check(QWidget* top, const QString& where) {
    pump();
    checkChildren(top, where);
    const QString shots = qEnvironmentVariable("TV_WALK_SHOTS");
    if (!shots.isEmpty() && top->isVisible()) {
      QString file = where;
      file.replace(QRegularExpression(QStringLiteral("[/\\\\\" ]+")), QStringLiteral("_"));
      top->grab().save(shots + u'/' + QString::number(++shot_) + u'_' + file + QStringLiteral(".png"));
    }
  }

  // A window not shown is looked at as built: what is not hidden counts as shown.
  void checkChildren(QWidget* parent, const QString& where) {
    QList<QWidget*> shown;
    for (QObject* o : parent->children()) {
      auto* c = qobject_cast<QWidget*>(o);
      if (!c || c->isWindow() || c->isHidden()) continue;
      shown.append(c);
    }
    const bool compound = internals(parent);
    for (int i = 0; i < shown.size(); ++i) {
      QWidget* c = shown[i];
      QString cut = cutCaption(c);
      if (cut.isEmpty()) cut = lowCaption(c);
      if (cut.isEmpty()) cut = cutHeader(c);
      if (cut.isEmpty()) cut = cutCells(c);
      if (!cut.isEmpty()) fault(where, pathOf(c) + QStringLiteral(" shows its caption cut: ") + cut);
      const bool caption = qobject_cast<QLabel*>(c) || qobject_cast<QAbstractButton*>(c);
      if (!compound && caption && !parent->rect().contains(c->geometry()))
        fault(where, pathOf(c) + QStringLiteral(" reaches out of its parent"));
      if (!compound)
        for (int j = i + 1; j < shown.size(); ++j)
          if (c->geometry().intersects(shown[j]->geometry()) && !meantToOverlap(c, shown[j]))
            fault(where, pathOf(c) + QStringLiteral(" and ") + nameOf(shown[j]) + QStringLiteral(" overlap"));
      checkChildren(c, where);
    }
  }

  // Shows every page of every tab control of `top` in turn, the pages inside pages too,
  // checking each.
  void walkPages(QWidget* top, const QString& where) {
    check(top, where);
    walkTabs(top, top, where);
  }

  void walkTabs(QWidget* top, QWidget* inside, const QString& where) {
    for (QTabWidget* tabs : inside->findChildren<QTabWidget*>()) {
      if (outerTabs(tabs, inside)) continue;  // walked with its own page
      const int was = tabs->currentIndex();
      for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i)) continue;
        tabs->setCurrentIndex(i);
        const QString at = where + u'/' + nameOf(tabs) + QStringLiteral(" \"") + tabs->tabText(i) + u'"';
        check(top, at);
        walkTabs(top, tabs->widget(i), at);
      }
      tabs->setCurrentIndex(was);
    }
  }

  // A tab control that lies inside another one below `inside`.
  static bool outerTabs(const QWidget* tabs, const QWidget* inside) {
    for (const QWidget* p = tabs->parentWidget(); p && p != inside; p = p->parentWidget())
      if (qobject_cast<const QTabWidget*>(p)) return true;
    return false;
  }

  void fault(const QString& where, const QString& what) {
    if (seen_.contains(what)) return;  // told once, where it is first seen
    seen_.insert(what);
    ADD_FAILURE() << (where + QStringLiteral(": ") + what).toStdString();
  }

 private:
  QSet<QString> seen_;
  int shot_ = 0;
};

}  // namespace

TEST_F(CaptionWalk, EveryWindowAndPageShowsItsCaptionsWholeAndNoControlCoversAnother) {
  standIn();  // whatever a page asks of the service stays on this machine
  TFormMain& main = window();
  windows().FormMain = &main;
  createOtherWindows();
  Windows& w = windows();
  std::cout << "font: " << QFontInfo(main.font()).family().toStdString() << ' '
            << QFontInfo(main.font()).pixelSize() << "px\n";

  // the main window, every tab
  main.show();
  walkPages(&main, QStringLiteral("FormMain"));
  EXPECT_EQ(main.width(), 1250) << "the main window keeps its width; a row too long for it must wrap";

  // the notice box with a notice of four lines, and the status line with long texts
  main.ShowMyMess(QStringLiteral("Новое письмо от: Пост таможни Брест\n\rТема:[Ответ на запрос цены по коду "
                                 "8471300000 от 27.12.2026, партия 2]"));
  ASSERT_TRUE(main.FPictHintWindow);
  pump();
  if (QString cut = cutCaption(main.FPictHintWindow); !cut.isEmpty())
    fault(QStringLiteral("FormMain notice"), QStringLiteral("FPictHintWindow shows its text cut: ") + cut);
  main.PanelInfo->setText(QString(300, QChar(u'Ж')));
  main.PanMailInfo->setText(QStringLiteral("Новых писем:3 из них ответов:2 не обработанных:1 Требуется просмотр!"));
  for (QLabel* panel : {main.PanelInfo, main.PanMailInfo}) {
    auto* p = dynamic_cast<StatusPanel*>(panel);
    ASSERT_TRUE(p) << panel->objectName().toStdString();
    const int room = panel == main.PanelInfo ? main.PanMailInfo->x() : panel->width();
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(p->shownText()), room) << panel->objectName().toStdString();
  }
  std::cout << "grid header sections looked at: " << headerSectionsSeen << '\n';

  // the other windows; the start-up exchange window runs its worker when shown, so it is
  // looked at as built
  struct Other {
    QWidget* window;
    bool show;
  };
  const Other others[] = {
      {w.FprmOwner, true},
      {w.FormLog, true},
      {w.FormShablon, true},
      {w.FormInst, true},
      {w.FormChangeClient, true},
      {w.FormInstChangePost, true},
      {w.FormNameShablon, true},
      {w.FormNameShablonPost, true},
      {w.FormListShablon, true},
      {w.FormRisk, true},
      {w.FormListShablonClient, true},
      {w.FormViewTnved, true},
      {w.FormAddEmail, true},
      {w.FormIts, true},
      {w.FormSelectIts, true},
      {w.FormHelp, true},
      {w.FormEmail, true},
      {w.FormAnalizSett, true},
      {w.FormDesc, true},
      {w.FormParsing, true},
      {w.FormUpdate, true},
      {w.FormSync, false},
      {w.FormStat, true},
      {w.FormCompPost, true},
      {w.FormLoading, true},
      {w.FormAnalizIts, true},
  };
  for (const Other& o : others) {
    ASSERT_NE(o.window, nullptr);
    if (o.show) {
      o.window->show();
      walkPages(o.window, nameOf(o.window));
      if (o.window == w.FormInst) {  // the second mail server's settings shown as well
        w.FormInst->RadioButton6->setChecked(true);
        w.FormInst->PageControl1->setCurrentWidget(w.FormInst->Settings);
        pump(100);
        check(o.window, QStringLiteral("FormInst, second mail server"));
      }
      o.window->hide();
    } else {
      o.window->setAttribute(Qt::WA_DontShowOnScreen);
      o.window->ensurePolished();
      if (o.window->layout()) o.window->layout()->activate();
      check(o.window, nameOf(o.window));
    }
    pump();
  }

  windows().FormMain = nullptr;  // the fixture owns it
  waitFor([] { return runningWorkerCount() == 0; }, 3000);
  destroyWindows();
}

// The fit pass on a small window: a hand-placed row grows to the right and takes its
// neighbours and its parent along; a laid-out box and a sum edit get their widths as
// minimums.
TEST(FitCaptions, GrowsHandPlacedRowsAndGivesLaidOutControlsTheirWidth) {
  QWidget window;
  window.setFixedSize(200, 120);
  auto* panel = new QWidget(&window);
  panel->setGeometry(0, 0, 150, 60);
  auto* label = new QLabel(QStringLiteral("Подпись, которой мало места"), panel);
  label->setGeometry(4, 4, 40, 20);
  auto* right = new QLabel(QStringLiteral("Справа"), panel);
  right->setGeometry(48, 6, 60, 20);
  auto* below = new QLabel(QStringLiteral("Ниже"), panel);  // another row: stays
  below->setGeometry(48, 30, 60, 20);
  auto* after = new QWidget(&window);  // the panel's neighbour on the window's row
  after->setGeometry(150, 0, 40, 60);

  auto* boxes = new QWidget(&window);
  boxes->setGeometry(0, 70, 200, 40);
  auto* row = new QHBoxLayout(boxes);
  auto* box = new QCheckBox(QStringLiteral("Флажок с длинной подписью"), boxes);
  auto* sum = new QLineEdit(boxes);
  sum->setMaximumWidth(30);
  sum | shows(QStringLiteral("9999999,999"));
  row->addWidget(box);
  row->addWidget(sum);

  fitCaptions(&window);

  EXPECT_EQ(label->pos(), QPoint(4, 4));
  EXPECT_GE(label->width(), label->sizeHint().width());
  const int growth = label->width() - 40;
  EXPECT_EQ(right->pos(), QPoint(48 + growth, 6));
  EXPECT_EQ(below->pos(), QPoint(48, 30));
  EXPECT_GE(panel->width(), right->geometry().right() + 1);
  EXPECT_EQ(after->x(), 150 + panel->width() - 150);
  EXPECT_GE(window.width(), after->geometry().right() + 1);
  EXPECT_EQ(window.minimumSize(), window.maximumSize());  // still of fixed size, only larger

  EXPECT_GE(box->minimumWidth(), box->sizeHint().width());
  EXPECT_GT(sum->minimumWidth(), sum->fontMetrics().horizontalAdvance(QStringLiteral("9999999,999")));
  EXPECT_GE(sum->maximumWidth(), sum->minimumWidth());
  EXPECT_GE(window.width(), boxes->layout()->totalMinimumSize().width());
}
