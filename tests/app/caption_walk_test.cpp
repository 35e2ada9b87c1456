// Every window and page of the program, shown offscreen at the program's font: no
// caption shows less than its whole text, and no two visible controls of one parent
// cover each other.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QFormLayout>
#include <QGridLayout>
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
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextLayout>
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
#include "common/Cp1251.h"
#include "excel/Workbook.h"
#include "invoices/ArticleBookGrid.h"
#include "invoices/ClientGrid.h"
#include "invoices/ClientRoles.h"
#include "invoices/InvoiceGlobals.h"
#include "invoices/FormListShablonClient.h"
#include "invoices/FormNameShablon.h"
#include "invoices/FormSelectIts.h"
#include "mail/FormEmail.h"
#include "mail/LetterListModel.h"
#include "mail/MailList.h"
#include "mail/MailStore.h"
#include "messenger/FormHelp.h"
#include "messenger/FprmOwner.h"
#include "nomenclature/FormDesc.h"
#include "nomenclature/FormViewTnved.h"
#include "prices/FormIts.h"
#include "prices/ItsGrid.h"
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

// How `text` lays out in `room` pixels: its lines, and its widest line (or, when it may
// wrap, its widest word, as a wrap only at blanks keeps words whole).
struct Laid {
  int lines = 0;
  int widest = 0;
};
Laid layOut(const QFontMetrics& fm, const QString& text, int room, bool wrap) {
  Laid laid;
  for (const QString& line : text.split(u'\n')) {
    ++laid.lines;
    if (!wrap) {
      laid.widest = std::max(laid.widest, fm.horizontalAdvance(line));
      continue;
    }
    QString now;
    for (const QString& word : line.split(u' ')) {
      laid.widest = std::max(laid.widest, fm.horizontalAdvance(word));
      const QString longer = now.isEmpty() ? word : now + u' ' + word;
      if (!now.isEmpty() && fm.horizontalAdvance(longer) > room) {
        ++laid.lines;
        now = word;
      } else {
        now = longer;
      }
    }
  }
  return laid;
}

int linesHeight(const QFontMetrics& fm, int lines) { return lines * fm.height() + (lines - 1) * fm.leading(); }

// Each shown section of a grid's header holds its caption within the style's margins and
// the sort mark; a caption that wraps breaks at blanks, and its lines fit the header.
QString cutSections(const QHeaderView* h) {
  if (!h->isVisible() || !h->model() || h->orientation() != Qt::Horizontal) return {};
  const QFontMetrics fm = h->fontMetrics();
  const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
  for (int i = 0; i < h->count(); ++i) {
    if (h->isSectionHidden(i) || h->sectionSize(i) == 0) continue;
    const QString text = h->model()->headerData(i, Qt::Horizontal).toString();
    if (text.isEmpty()) continue;
    int room = h->sectionSize(i) - 2 * margin;
    if (h->isSortIndicatorShown() && h->sortIndicatorSection() == i) room -= fm.height();
    const QVariant align = h->model()->headerData(i, Qt::Horizontal, Qt::TextAlignmentRole);
    const int flags = align.isValid() ? align.toInt() : int(h->defaultAlignment());
    const Laid laid = layOut(fm, text, room, flags & Qt::TextWordWrap);
    if (laid.widest > room)
      return QStringLiteral("section \"%1\" room %2 < %3").arg(text).arg(room).arg(laid.widest);
    if (h->height() < linesHeight(fm, laid.lines))
      return QStringLiteral("section \"%1\" height %2 < %3 lines").arg(text).arg(h->height()).arg(laid.lines);
  }
  return {};
}

// The cells of a grid's first rows: each holds its text within the style's margins and
// the grid's line, its lines within the row's height. A cell cut in the middle on purpose shows its whole text
// as its tip.
QString cutGridCells(const QTableView* t, int rows = 30) {
  const QAbstractItemModel* m = t->model();
  if (!m) return {};
  const int margin = t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1;
  QStringList cuts;
  for (int r = 0; r < std::min(m->rowCount(), rows); ++r) {
    if (t->isRowHidden(r)) continue;
    for (int c = 0; c < m->columnCount(); ++c) {
      if (t->isColumnHidden(c) || t->columnWidth(c) == 0) continue;
      const QModelIndex i = m->index(r, c);
      const QString text = i.data().toString();
      if (text.isEmpty()) continue;
      const QVariant font = i.data(Qt::FontRole);
      const QFontMetrics fm(font.isValid() ? font.value<QFont>() : t->font());
      const int grid = t->showGrid() ? 1 : 0;  // the grid's line takes the cell's last pixel
      const int room = t->columnWidth(c) - grid - 2 * margin;
      const Laid laid = layOut(fm, text, room, t->wordWrap());
      const bool elided = t->textElideMode() == Qt::ElideMiddle && i.data(Qt::ToolTipRole).toString() == text;
      if (laid.widest > room && !elided)
        cuts << QStringLiteral("cell %1,%2 \"%3\" room %4 < %5").arg(r).arg(c).arg(text).arg(room).arg(laid.widest);
      if (t->rowHeight(r) - grid < linesHeight(fm, laid.lines))
        cuts << QStringLiteral("cell %1,%2 \"%3\" height %4 < %5 lines")
                    .arg(r).arg(c).arg(text).arg(t->rowHeight(r)).arg(laid.lines);
    }
  }
  return cuts.mid(0, 4).join(QStringLiteral("; "));
}

// The layout below `layout` that places `w`.
QLayout* placing(QLayout* layout, const QWidget* w) {
  if (!layout) return nullptr;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == w) return layout;
    if (QLayout* inner = placing(item->layout(), w)) return inner;
  }
  return nullptr;
}

// The label a layout sets before `w` (left of it on its row, or its form row's label).
const QLabel* captionOf(const QWidget* w) {
  QLayout* l = w->parentWidget() ? placing(w->parentWidget()->layout(), w) : nullptr;
  if (!l) return nullptr;
  if (auto* form = qobject_cast<QFormLayout*>(l))
    return qobject_cast<const QLabel*>(form->labelForField(const_cast<QWidget*>(w)));
  const int at = l->indexOf(w);
  if (auto* grid = qobject_cast<QGridLayout*>(l)) {
    int row = 0, col = 0, rows = 0, cols = 0;
    grid->getItemPosition(at, &row, &col, &rows, &cols);
    QLayoutItem* left = col > 0 ? grid->itemAtPosition(row, col - 1) : nullptr;
    return left ? qobject_cast<const QLabel*>(left->widget()) : nullptr;
  }
  if (auto* box = qobject_cast<QBoxLayout*>(l); box && box->direction() == QBoxLayout::LeftToRight && at > 0)
    return box->itemAt(at - 1)->widget() ? qobject_cast<const QLabel*>(box->itemAt(at - 1)->widget()) : nullptr;
  return nullptr;
}

// An edit or a combo box shows its text within its frame; an empty one the sample it was
// made for, or else a value as long as its caption names ("Производитель" holds a
// producer's name). A box for numbers keeps the width of its numbers.
QString cutBox(const QWidget* w) {
  if (auto* c = qobject_cast<const QComboBox*>(w)) {
    QString text = c->currentText();
    if (text.isEmpty()) text = c->property("tvShows").toString();
    if (text.isEmpty() && c->isEditable() && !c->validator())
      if (const QLabel* caption = captionOf(c)) text = caption->text().remove(u':').trimmed();
    if (text.isEmpty()) return {};
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.rect = c->rect();
    const int room = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).width() - 4;
    const int need = c->fontMetrics().horizontalAdvance(text);
    return room < need ? QStringLiteral("text \"%1\" room %2 < %3").arg(text).arg(room).arg(need) : QString();
  }
  auto* e = qobject_cast<const QLineEdit*>(w);
  if (!e || qobject_cast<const QComboBox*>(e->parentWidget()) || qobject_cast<const QAbstractSpinBox*>(e->parentWidget()))
    return {};
  QString text = e->text();
  if (text.isEmpty()) text = e->property("tvShows").toString();
  if (text.isEmpty() && !e->validator() && !e->isReadOnly())
    if (const QLabel* caption = captionOf(e)) text = caption->text().remove(u':').trimmed();
  if (text.isEmpty() || e->echoMode() != QLineEdit::Normal) return {};
  const int frame = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) : 0;
  const QMargins tm = e->textMargins();
  const int room = e->width() - 2 * frame - 4 - tm.left() - tm.right();
  const int need = e->fontMetrics().horizontalAdvance(text);
  return room < need ? QStringLiteral("text \"%1\" room %2 < %3").arg(text).arg(room).arg(need) : QString();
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

  // Looks at what `top` shows with its data: every header's sections, the cells of the
  // grids (but the ones in `painted`, which draw their rows their own way), the edits and combo boxes, and that every control lies inside the
  // window, its lowest one too.
  void checkLoaded(QWidget* top, const QString& where, const QSet<QString>& painted) {
    pump();
    if (top->layout()) top->layout()->activate();
    pump();
    for (QWidget* w : top->findChildren<QWidget*>()) {
      if (!w->isVisible() || w->window() != top) continue;
      // a part of a compound control, or a control in a scrolled area: placed by its owner
      bool inner = w->objectName().startsWith(QLatin1String("qt_")) && !w->objectName().contains(QLatin1String("stacked"));
      for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QComboBox*>(p) || qobject_cast<const QTabBar*>(p))
          inner = true;
      QString cut;
      if (auto* h = qobject_cast<QHeaderView*>(w)) cut = cutSections(h);
      if (auto* t = qobject_cast<QTableView*>(w); t && !painted.contains(t->objectName())) cut = cutGridCells(t);
      if (cut.isEmpty() && !inner) cut = cutBox(w);
      if (!cut.isEmpty()) fault(where, pathOf(w) + QStringLiteral(" shows its text cut: ") + cut);
      if (inner) continue;
      const QRect g(w->mapTo(top, QPoint(0, 0)), w->size());
      if (!g.isEmpty() && !top->rect().contains(g))
        fault(where, pathOf(w) + QStringLiteral(" reaches out of its window: %1,%2 %3x%4 in %5x%6")
                         .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).arg(top->width()).arg(top->height()));
    }
    // a window's layout below its least size squeezes or cuts its lowest controls
    QList<QWidget*> all = top->findChildren<QWidget*>();
    all.append(top);
    for (QWidget* w : all) {
      if (!w->isVisible() || w->window() != top || !w->layout()) continue;
      const QSize need = w->layout()->totalMinimumSize();
      if (need.height() > w->height() || need.width() > w->width())
        fault(where, pathOf(w) + QStringLiteral(" is %1x%2, its layout needs %3x%4")
                         .arg(w->width()).arg(w->height()).arg(need.width()).arg(need.height()));
    }
    const QString shots = qEnvironmentVariable("TV_WALK_SHOTS");
    if (!shots.isEmpty()) {
      QString file = where;
      file.replace(QRegularExpression(QStringLiteral("[/\\\\\" ]+")), QStringLiteral("_"));
      top->grab().save(shots + QStringLiteral("/data_") + QString::number(++shot_) + u'_' + file + QStringLiteral(".png"));
    }
  }

  // Shows every page of every tab control of `top` in turn, checked with checkLoaded().
  void walkLoaded(QWidget* top, const QString& where, const QSet<QString>& painted) {
    checkLoaded(top, where, painted);
    for (QTabWidget* tabs : top->findChildren<QTabWidget*>()) {
      if (outerTabs(tabs, top)) continue;
      const int was = tabs->currentIndex();
      for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i)) continue;
        tabs->setCurrentIndex(i);
        const QString at = where + u'/' + nameOf(tabs) + QStringLiteral(" \"") + tabs->tabText(i) + u'"';
        checkLoaded(top, at, painted);
        for (QTabWidget* inner : tabs->widget(i)->findChildren<QTabWidget*>())
          for (int j = 0; j < inner->count(); ++j)
            if (inner->isTabVisible(j)) {
              inner->setCurrentIndex(j);
              checkLoaded(top, at + u'/' + nameOf(inner) + QStringLiteral(" \"") + inner->tabText(j) + u'"', painted);
            }
      }
      tabs->setCurrentIndex(was);
    }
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

namespace {

struct DataInTestFolder : DataRootSource {
  QString root;
  QString documentsFolder() const override { return root; }
};

}  // namespace

// The same windows after a start with a client invoice, an article book, a mail folder
// and agreed prices loaded: the grids' headers and cells, the edits and combo boxes and
// the windows' lowest controls show whole what the data puts in them.
TEST_F(CaptionWalk, WithDataLoadedHeadersCellsBoxesAndWindowBottomsShowWhole) {
  DataInTestFolder docs;
  docs.root = dir.path();
  ScopedSeam<DataRootSource> docsSeam{&docs};
  shell().identity.global_ident = QStringLiteral("IDENT0001");
  standIn();  // the start-up's exchanges stay on this machine
  shell().start.hMutex = nullptr;
  TFormMain& main = window();
  windows().FormMain = &main;
  ASSERT_TRUE(main.FormCreate());
  createOtherWindows();
  standIn().useAsService();  // again over what the windows read from the settings
  shell().settings.cbr_host = standIn().host();
  Windows& w = windows();
  ui.enqueueAnswer(UiNo);
  main.show();
  waitFor([&] { return main.startFinished(); }, 30000);

  // a client invoice with the heads brokers' clients write
  const QString invoice = dir.path() + QStringLiteral("/Инвойс 27-12.txt");
  {
    QFile f(invoice);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cp1251::encode(QStringLiteral(
        "Инвойс № 27/12\t\t\t\t\t\t\t\t\n"
        "Код ТН ВЭД\tНаименование товара\tЕд.изм.\tКол-во\tВАЛЮТА\tСтрана происхождения\tПроизводитель\t"
        "Вес нетто, кг\tВес брутто, кг\n"
        "8471300000\tНоутбук\tшт\t12\tEUR\tКитай\tLenovo\t18,5\t24,75\n"
        "8471607000\tМышь\tшт\t100\tEUR\tВьетнам\tLogitech\t7,2\t9\n"
        "8544429009\tКабель\tм\t250\tUSD\tГермания\tLapp Kabel\t31\t33,4\n")));
  }
  ui.enqueueOpenFile(invoice);
  main.OpenButtonClick();
  ASSERT_TRUE(waitFor([&] { return main.clientGrid->RowCount() >= 5; }, 10000));
  // its columns take their roles from the heads' row, the grid's heads naming them
  const std::pair<int, int> roles[] = {
      {1, FieldTnved}, {3, FieldEdiz}, {6, FieldCou}, {7, FieldFact}, {8, FieldNetto}, {9, FieldBrutto}};
  for (auto [column, role] : roles) {
    inv().cur_gcol = column;
    inv().cur_grow = 2;
    main.AssignClientRole(role);
  }

  // an article book whose codes stand two to a cell
  {
    excel::Workbook wb = excel::Workbook::create(QStringLiteral("Артикулы"));
    excel::Worksheet& sheet = wb.activeSheet();
    const QStringList rows[] = {
        {QStringLiteral("Артикул"), QStringLiteral("Производитель"), QStringLiteral("Код ТН ВЭД"),
         QStringLiteral("Ед.изм.")},
        {QStringLiteral("A-1"), QStringLiteral("Bosch"), QStringLiteral("8471300000\n8471607000"),
         QStringLiteral("шт")},
        {QStringLiteral("A-2"), QStringLiteral("Makita"), QStringLiteral("8467210000\n8467291000"),
         QStringLiteral("шт")},
    };
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < rows[r].size(); ++c) sheet.setText(r + 1, c + 1, rows[r][c]);
    wb.saveAs(dir.path() + QStringLiteral("/Артикулы.xlsx"));
  }
  ui.enqueueOpenFile(dir.path() + QStringLiteral("/Артикулы.xlsx"));
  main.SBOpenArticleClick();
  ASSERT_GE(main.SGArticleModel->rowCount(), 3);

  // agreed prices as a search fills them
  main.SgItsModel->resize(2);
  const QStringList its = {QStringLiteral("1"), QStringLiteral("8471300000"), QStringLiteral("Ноутбук"),
                           QStringLiteral("1200"), QStringLiteral("Брестская таможня"), QStringLiteral("27.12.2026"),
                           QStringLiteral("Китай"), QStringLiteral("EUR"), QStringLiteral("0 %"), QString()};
  for (int c = 0; c < its.size(); ++c) main.SgItsModel->setField(1, c, its[c]);

  // a post's letters of today, one with the post's answer attached
  {
    QSqlDatabase sett = Db::connection(DbFile::Sett);
    QString error;
    for (int i = 0; i < 3; ++i) {
      mail::LetterRow r;
      r.kind = mail::LetterKind::Post;
      r.ownerId = QStringLiteral("12");
      r.uid = QStringLiteral("<%1@post.test>").arg(i);
      r.email = QStringLiteral("post12@post.test");
      r.subject = QStringLiteral("Ответ на запрос цены %1").arg(i);
      r.date = QDateTime(QDate(2026, 12, 27), QTime(14 + i, 5 + i * 10));
      r.text = QStringLiteral("Добрый день.\nОтвет во вложении.");
      r.name = QStringLiteral("Брестская таможня");
      const qint64 id = mail::insertLetter(sett, r, &error);
      ASSERT_GT(id, 0) << error.toStdString();
      mail::finishLetter(sett, r.kind, id, &error);
      mail::SavedAttachment saved;
      ASSERT_TRUE(mail::saveAttachment(mail::mailDataFolder(), r.kind, r.ownerId, mail::mailDateText(r.date),
                                       QStringLiteral("Ответ поста Брестская таможня %1.xlsx").arg(12 + i),
                                       "bytes", &saved, &error));
      ASSERT_GT(mail::insertAttachment(sett, r.kind, id, saved.fileName, false, "", &error), 0);
    }
  }
  TFormInst* inst = w.FormInst;
  ASSERT_TRUE(inst);
  inst->PageControl1->setCurrentWidget(inst->TabSheet3);
  inst->show();
  inst->CBMail->setCurrentIndex(1);
  inst->PostAndClientGrid->setCurrentCell(0, 1);
  inst->ReadMailTema(QString());
  ASSERT_EQ(inst->letterModel->rowCount(), 3);
  inst->StringGrid4->setCurrentIndex(inst->letterModel->index(0, mail::kColSubject));
  inst->StringGrid4Click();
  ASSERT_GE(inst->StringGrid5->rowCount(), 1);

  const QSet<QString> grids = {QStringLiteral("SgIts")};
  walkLoaded(&main, QStringLiteral("FormMain"), grids);
  walkLoaded(inst, QStringLiteral("FormInst"), grids);
  inst->hide();

  // the other windows the tabs open
  for (QWidget* other : std::initializer_list<QWidget*>{
           w.FprmOwner, w.FormLog, w.FormShablon, w.FormChangeClient, w.FormInstChangePost, w.FormNameShablon,
           w.FormNameShablonPost, w.FormListShablon, w.FormRisk, w.FormListShablonClient, w.FormViewTnved,
           w.FormAddEmail, w.FormIts, w.FormSelectIts, w.FormHelp, w.FormEmail, w.FormAnalizSett, w.FormDesc,
           w.FormParsing, w.FormUpdate, w.FormStat, w.FormCompPost, w.FormLoading, w.FormAnalizIts}) {
    ASSERT_NE(other, nullptr);
    other->show();
    walkLoaded(other, nameOf(other), grids);
    other->hide();
    pump();
  }

  windows().FormMain = nullptr;  // the fixture owns it
  waitFor([] { return runningWorkerCount() == 0; }, 3000);
  destroyWindows();
  closeWindow();  // while the data folder is still this test's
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

// A kept-fitted grid: a column widens to its longest text up to the cap and is never
// narrowed; a row of two-line cells gets the height of two lines.
TEST(FitCaptions, KeptFittedGridsWidenToTheirTextsUpToTheCapAndGrowRowsToTheirLines) {
  QTableWidget grid(2, 2);
  grid.setColumnWidth(0, 40);
  grid.setColumnWidth(1, 40);
  tv::keepFitted(&grid, true);
  grid.setItem(0, 0, new QTableWidgetItem(QStringLiteral("8471300000\n8471607000")));
  grid.setItem(1, 1, new QTableWidgetItem(QString(200, QChar(u'Ж'))));
  test::pump();
  EXPECT_GE(grid.columnWidth(0), tv::cellWidth(&grid, QStringLiteral("8471300000")));
  EXPECT_EQ(grid.columnWidth(1), 320);
  const QFontMetrics fm = grid.fontMetrics();
  EXPECT_GE(grid.rowHeight(0), 2 * fm.height() + fm.leading());

  grid.setColumnWidth(0, 400);  // the user's width stays
  grid.item(0, 0)->setText(QStringLiteral("1"));
  test::pump();
  EXPECT_EQ(grid.columnWidth(0), 400);
}
