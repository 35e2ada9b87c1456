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
#include <QLabel>
#include <QLayout>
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
#include <iostream>

#include "analysis/FormAnalizIts.h"
#include "analysis/FormAnalizSett.h"
#include "analysis/FormStat.h"
#include "app/FormAddEmail.h"
#include "app/FormChangeClient.h"
#include "app/FormInst.h"
#include "app/FormInstChangePost.h"
#include "app/FormLoading.h"
#include "app/FormLog.h"
#include "app/FormShablon.h"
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

// What a control of these kinds must show, with the reason when it shows less.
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
      const QString cut = cutCaption(c);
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
