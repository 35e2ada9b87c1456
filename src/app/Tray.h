#pragma once
// The notification area as the main window uses it: whether the desktop has one and
// showing or removing the window's icon there. Tests install a TraySource of their own
// (ScopedSeam) to play a desktop with a tray. Balloons go through Ui::balloon, whose
// default shows them on the main window's icon (showTrayBalloon).
#include <QString>

#include "common/Seams.h"

class QSystemTrayIcon;

namespace tv {

class TraySource {
 public:
  virtual ~TraySource() = default;
  virtual bool available() const;                             // the desktop has a notification area
  virtual void setIconVisible(QSystemTrayIcon* icon, bool visible);  // shows or removes the icon
  struct Default;
};
struct TraySource::Default : TraySource {};

struct Tray {
  static bool available() { return SeamSlot<TraySource>::get().available(); }
  static void setIconVisible(QSystemTrayIcon* icon, bool visible) {
    SeamSlot<TraySource>::get().setIconVisible(icon, visible);
  }
};

// A balloon on the main window's tray icon (information icon, 1000 ms); nothing while
// the icon is not in the tray. Window thread only.
void showTrayBalloon(const QString& title, const QString& text);

}  // namespace tv
