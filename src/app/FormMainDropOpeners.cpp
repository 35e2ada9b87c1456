// What a dropped workbook opens: the routines of the tabs that take one.
#include "app/FormMain.h"
#include "app/FrameDrop.h"

namespace tv {

void DropOpenerSource::OpenFileArticle(TFormMain& w, const QString& path) { w.OpenFileArticle(path); }
void DropOpenerSource::OpenDroppedClientFile(TFormMain& w, const QString& path) { w.OpenDroppedClientFile(path); }
void DropOpenerSource::ClearShablonPost(TFormMain& w) { w.ClearShablonPost(); }
void DropOpenerSource::OpenPostFile(TFormMain& w, const QString& path) { w.OpenPostFile(path); }

}  // namespace tv
