#pragma once
// The chat view: a text browser that shows the chat page and nothing else. It follows
// no link by itself (every click goes to the page's link rules), opens no window and
// loads no resource, neither from the network nor from disk, so a message's text can
// never make the program fetch anything.
#include <QTextBrowser>

namespace tv {

class TChatView : public QTextBrowser {
  Q_OBJECT
 public:
  explicit TChatView(QWidget* parent = nullptr);
  QVariant loadResource(int type, const QUrl& name) override;
  // Set by the main window: a right press of an inactive window is swallowed.
  bool swallowRightPressWhenInactive = true;
  // The view shows the chat page (not the loading notice).
  bool pageShown = false;

 signals:
  // A link was clicked or activated from the keyboard: its address exactly as the page
  // wrote it (no URL parser's normalising: "delmess://12" stays as it is).
  void linkClicked(const QString& address);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool swallowed_ = false;
  QString pressedAnchor_;
};

}  // namespace tv
