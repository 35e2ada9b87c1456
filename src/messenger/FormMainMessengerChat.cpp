// The chat view and the composer of the messenger tab.
#include "app/FormMain.h"

void TFormMain::connectMessengerTab() {}
void TFormMain::SGListUsrClick() {}
void TFormMain::SGListUsrSelectCell() {}
void TFormMain::TabSheet13Show() {}
void TFormMain::LoadStyleWebChat() {}
void TFormMain::LoadUserMess() {}
void TFormMain::WebBrowserLoad() {}
void TFormMain::WebChatBeforeNavigate2(const QUrl&) {}
void TFormMain::REWorkEditChange() {}
void TFormMain::REWorkEditKeyDown(int, Qt::KeyboardModifiers) {}
void TFormMain::SBAttachFileMessClick() {}
void TFormMain::SBMessFileClick() {}
void TFormMain::SBSendMessClick() {}
void TFormMain::LBMessFileExit() {}
void TFormMain::LBMessFileKeyDown(int) {}
