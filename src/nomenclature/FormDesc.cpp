/*
 * Shows declaration examples in a grid beside the local texts of a code. The constructor builds
 * the widgets; afterwards the caller fills the right-hand view through ShowLocal and the grid
 * through ShowExamples or ShowNoExamples, in either order, since the two sides share no data. The
 * delegate and the row heights both rest on tv::wrapExampleText, so a row is as tall as its
 * painted lines need. Ctrl+C reads the cell items and therefore copies an example unbroken and in
 * its stored case.
 */
#include "nomenclature/FormDesc.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "app/EventHooks.h"
#include "app/FitCaptions.h"
#include "app/Widgets.h"
#include "nomenclature/DeclExamples.h"
#include "nomenclature/TnvedDetails.h"

namespace tv {

// Only a text of more than 65 characters in column 1 is wrapped and keeps its case; anything else,
// the row number included, takes the single-line branch. The base class is not called, so
// background and selection colour are painted here too.
void DescExamplesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const QRect r = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  const QString text = index.data(Qt::DisplayRole).toString();
  painter->save();
  painter->setClipRect(r);
  painter->setFont(option.font);
  const QColor base = option.palette.color(QPalette::Base);
  painter->fillRect(r, selected ? QColor(151, 209, 249) : base);
  painter->setPen(Qt::black);
  const int ascent = painter->fontMetrics().ascent();
  const int x = r.left() + 2;
  if (index.column() == 1 && text.size() > 65) {
    const QStringList lines = wrapExampleText(text);
    // pixelSize() is -1 for a font sized in points, hence the fallback. With the grid's 12 pixels
    // the second line starts at 4 + 12 = 16 and the seventh at 76, within the row height of 94.
    const int lineHeight = option.font.pixelSize() > 0 ? option.font.pixelSize() : 12;
    for (int n = 1; n <= lines.size(); ++n) {
      const int top = n == 1 ? r.top() + 2 : r.top() + 4 + (n - 1) * lineHeight;
      painter->drawText(x, top + ascent, lines[n - 1]);
    }
  } else {
    painter->drawText(x, r.top() + 2 + ascent, text.toLower());
  }
  painter->restore();
}

}  // namespace tv

TFormDesc::TFormDesc(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormDesc"));
  setWindowTitle(QStringLiteral("Описание"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(877, 600);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  GroupBox1 = tv::named<QGroupBox>(this, "GroupBox1", QStringLiteral("Запрос"));
  GroupBox1->setFixedHeight(49);
  auto* gl = new QHBoxLayout(GroupBox1);
  gl->setContentsMargins(4, 2, 4, 2);
  Panel27 = tv::named<QLabel>(GroupBox1, "Panel27", QStringLiteral("описание:"));
  Panel1 = tv::named<QLabel>(GroupBox1, "Panel1");
  // Without this the label would guess the format, and a description that looks like markup would
  // be shown as rich text.
  Panel1->setTextFormat(Qt::PlainText);
  Panel1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Panel1->setAutoFillBackground(true);
  Panel1->setBackgroundRole(QPalette::Base);
  gl->addWidget(Panel27);
  gl->addWidget(Panel1, 1);
  outer->addWidget(GroupBox1);

  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  StringGrid1 = new QTableWidget(2, 2, this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setFixedWidth(513);
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setColumnWidth(0, 27);
  StringGrid1->setColumnWidth(1, 464);
  StringGrid1->verticalHeader()->setDefaultSectionSize(20);
  StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  // StringGrid1KeyDown copies every row from the topmost to the bottommost selected one, which
  // matches the selection only while it has no gaps.
  StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  StringGrid1->setWordWrap(false);
  QFont gridFont(QStringLiteral("Tahoma"));
  gridFont.setPixelSize(12);
  StringGrid1->setFont(gridFont);
  // The view does not take ownership of a delegate, so the grid is made its parent.
  StringGrid1->setItemDelegate(new tv::DescExamplesDelegate(StringGrid1));
  tv::onKey(StringGrid1, this, [this](QKeyEvent* k) { return StringGrid1KeyDown(k->key(), k->modifiers()); });
  body->addWidget(StringGrid1);

  REDescInfo = tv::named<QTextEdit>(this, "REDescInfo");
  REDescInfo->setReadOnly(true);
  REDescInfo->setAcceptRichText(false);
  REDescInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette pal = REDescInfo->palette();
  pal.setColor(QPalette::Base, QColor(244, 251, 255));
  REDescInfo->setPalette(pal);
  QFont infoFont(QStringLiteral("Tahoma"));
  infoFont.setPixelSize(13);
  REDescInfo->setFont(infoFont);
  // Its hint "Описание кода" is switched off, as on the other details views.
  body->addWidget(REDescInfo, 1);
  outer->addLayout(body, 1);

  FormCreate();
  tv::fitCaptions(this);
}

// The key hook on the grid captures this window. This body runs before the base class deletes the
// child widgets, so the grid still exists at this point.
TFormDesc::~TFormDesc() { tv::detachHooks(this); }

void TFormDesc::FormCreate() {
  // A window without an owner gets its own taskbar button; closing only hides it.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

bool TFormDesc::StringGrid1KeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (key != Qt::Key_C || !(modifiers & Qt::ControlModifier)) return false;
  int top = -1, bottom = -1;
  for (const QTableWidgetSelectionRange& range : StringGrid1->selectedRanges()) {
    top = top < 0 ? range.topRow() : qMin(top, range.topRow());
    bottom = qMax(bottom, range.bottomRow());
  }
  if (top < 0) {
    top = bottom = StringGrid1->currentRow();
    // With no selection and no current row the key counts as handled and the clipboard keeps its
    // content.
    if (top < 0) return true;
  }
  QVector<QStringList> rows;
  for (int r = top; r <= bottom; ++r) {
    QStringList cells;
    for (int c = 0; c < StringGrid1->columnCount(); ++c) {
      const QTableWidgetItem* it = StringGrid1->item(r, c);
      // A missing item becomes an empty cell, so the columns stay in place: the row made by
      // ShowNoExamples is copied as a tab followed by the reason.
      cells << (it ? it->text() : QString());
    }
    rows << cells;
  }
  QApplication::clipboard()->setText(tv::examplesCopy(rows));
  return true;
}

void TFormDesc::ShowLocal(const tv::DescLocalInfo& info) {
  struct Line {
    QString text;
    QColor colour;
  };
  QVector<Line> lines;
  // Stored texts may hold several lines (CR LF, or "</br>" in older files).
  auto add = [&lines](const QString& text, const QColor& colour) {
    for (const QString& l : tv::normalizeBreaks(text).split(u'\n')) lines.append({l, colour});
  };
  if (info.codeFound) {
    add(info.infotextall, Qt::black);
    lines.append({QStringLiteral("Ставка пошлины: ") + info.rate, Qt::black});
    lines.append({QStringLiteral("Единица измерения: ") + info.edizm, Qt::black});
    add(info.notes, Qt::black);
  }
  // Marks where the notes begin: blank lines before this index, such as those inside the code's
  // own text, are kept.
  const int remembered = int(lines.size());
  if (!info.poysn.isEmpty()) {
    lines.append({QStringLiteral("------------[ Пояснения ]-------------"), Qt::black});
    for (const QString& t : info.poysn) add(t, QColor(0, 0, 255));
    add(info.groupNote, Qt::black);
    // The notes block holds no blank lines.
    for (int i = int(lines.size()) - 1; i >= remembered; --i)
      if (lines[i].text.trimmed().isEmpty()) lines.remove(i);
  }
  REDescInfo->clear();
  QTextCursor c(REDescInfo->document());
  for (int i = 0; i < lines.size(); ++i) {
    if (i > 0) c.insertBlock();
    QTextCharFormat f;
    f.setForeground(lines[i].colour);
    c.insertText(lines[i].text, f);
  }
  // Has to come after the inserts, because each of them sets its own colour on the text it adds.
  tv::RichColorCode(REDescInfo);
  REDescInfo->moveCursor(QTextCursor::Start);
  REDescInfo->verticalScrollBar()->setValue(0);
}

void TFormDesc::ShowNoExamples(const QString& why) {
  StringGrid1->clearContents();
  StringGrid1->setRowCount(1);
  StringGrid1->setItem(0, 1, new QTableWidgetItem(why));
  // The unreachable sentence of fetchDeclExamples has 68 characters, so it breaks after the 59th
  // and the row becomes 34 high.
  StringGrid1->setRowHeight(0, tv::exampleRowHeight(why));
}

void TFormDesc::ShowExamples(const QStringList& examples) {
  if (examples.isEmpty()) return;
  StringGrid1->clearContents();
  StringGrid1->setRowCount(int(examples.size()));
  for (int i = 0; i < examples.size(); ++i) {
    StringGrid1->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
    StringGrid1->setItem(i, 1, new QTableWidgetItem(examples[i]));
    // The default height of 20 would cut off a wrapped example, and the delegate does not resize
    // rows.
    StringGrid1->setRowHeight(i, tv::exampleRowHeight(examples[i]));
  }
}
