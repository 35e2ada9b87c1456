/*
 * Shows log lines in a text box and saves them to a file on a double click. ShowLines replaces the
 * text, and lines() reads it back from the box, so a save writes what the box holds at that
 * moment, whoever put it there. Each showing places the window over the main one, kept within the
 * screen.
 */
#include "app/FormLog.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include "app/EventHooks.h"
#include "app/FitCaptions.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "app/Windows.h"
#include "common/Cp1251.h"
#include "common/SafeFile.h"

namespace {


}  // namespace

TFormLog::TFormLog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormLog"));
  setWindowTitle(QStringLiteral("Логирование"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(999, 445);
  setSizeGripEnabled(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* panel = tv::named<QFrame>(this, "Panel1");
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* pl = new QVBoxLayout(panel);
  pl->setContentsMargins(2, 2, 2, 2);
  Memo1 = tv::named<QPlainTextEdit>(panel, "Memo1");
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  pl->addWidget(Memo1);
  layout->addWidget(panel, 1);

  PanelInfo = tv::named<QLabel>(this, "PanelInfo", QStringLiteral("Инфо"));
  PanelInfo->setTextFormat(Qt::PlainText);
  PanelInfo->setAutoFillBackground(true);
  PanelInfo->setBackgroundRole(QPalette::ToolTipBase);
  PanelInfo->setFixedHeight(21);
  // The bars lie on the label itself; the left margin of 300 keeps them clear of its text.
  auto* il = new QHBoxLayout(PanelInfo);
  il->setContentsMargins(300, 2, 2, 2);
  ProgressBar2 = tv::named<QProgressBar>(PanelInfo, "ProgressBar2") | tv::width(166) | tv::visible(false);
  ProgressBar1 = tv::named<QProgressBar>(PanelInfo, "ProgressBar1") | tv::width(303) | tv::visible(false);
  il->addWidget(ProgressBar2);
  il->addStretch();
  il->addWidget(ProgressBar1);
  layout->addWidget(PanelInfo);

  // The text box receives its mouse events on the viewport, so the hook goes there.
  tv::onDoubleClick(
      Memo1->viewport(), this, [this] { Memo1DblClick(); }, /*passOn=*/true);
  tv::fitCaptions(this);
}

// The hook's handler uses this window, and the base class destroys the controls later, so the
// hooks go first.
TFormLog::~TFormLog() { tv::detachHooks(this); }

void TFormLog::ShowLines(const QStringList& lines) {
  Memo1->setPlainText(lines.join(QLatin1Char('\n')));
  show();
  raise();
}

QStringList TFormLog::lines() const {
  const QString text = Memo1->toPlainText();
  // Splitting an empty text would give one empty line, and a save would then write a lone line
  // break.
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

bool TFormLog::Memo1DblClick() {
  const QString path = tv::Ui::chooseSaveFile(QString(), saveFolder, QStringLiteral("Text (*.txt);;Other file (*.*)"),
                                              this);
  // Cancelling counts as success, since false stands for a failed write.
  if (path.isEmpty()) return true;
  saveFolder = tv::shell().start.pathexe;
  QByteArray bytes;
  // Lines "a" and "b" become "a\r\nb\r\n"; an empty box gives an empty file.
  for (const QString& line : lines()) bytes += tv::cp1251::encode(line) + "\r\n";
  if (!tv::safefile::writeAtomic(path, bytes, tv::safefile::kSharedFile)) {
    tv::Ui::error(QStringLiteral("Не удалось записать файл %1").arg(path), this);
    return false;
  }
  return true;
}

void TFormLog::showEvent(QShowEvent* event) {
  // Centred on the main window, on its monitor.
  if (TFormMain* main = tv::windows().FormMain) {
    QRect r = rect();
    r.moveCenter(main->frameGeometry().center());
    if (QScreen* s = main->screen()) {
      const QRect area = s->availableGeometry();
      // On an area from 0 to 1919 a window 999 wide gets a left edge of at most 920, so 1200
      // becomes 920. If the window is wider than the area, qMax keeps the upper bound from falling
      // below the lower one, and the left edge stays visible.
      r.moveLeft(qBound(area.left(), r.left(), qMax(area.left(), area.right() - r.width())));
      r.moveTop(qBound(area.top(), r.top(), qMax(area.top(), area.bottom() - r.height())));
    }
    move(r.topLeft());
  }
  QDialog::showEvent(event);
}
