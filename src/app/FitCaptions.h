#pragma once
// Fitting a built window to the font it is shown with. The windows were drawn for a
// narrower font than a Linux desktop's; after a window or page is built, one call
//
//   tv::fitCaptions(this);
//
// lets every label, check box, radio button and button under it take the width its
// caption needs at its own font, and every edit or spin box marked with shows() the
// width its sample needs. A control in a layout gets that width as its minimum, so the
// layout never squeezes it. A control placed by hand keeps its place, grows to the
// right and moves its right-hand neighbours of the same row along; its parent grows
// when the row no longer fits. A window of fixed size grows to what its contents now
// need.
#include <QString>

#include "app/Widgets.h"

class QWidget;

namespace tv {

// The longest text an edit or spin box must show whole, e.g. shows("9999999,999").
Setter shows(const QString& sample);

// The width a control needs to show its caption (or its shows() sample) whole at its
// font; 0 for a control without one.
int neededWidth(const QWidget* w);

void fitCaptions(QWidget* root);

}  // namespace tv
