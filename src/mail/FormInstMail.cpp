// Tools window members of the mail client. The fetch worker, the settings page and the
// letters list come with the mail client; until then these do nothing.
#include "app/FormInst.h"

void TFormInst::LoadMailButClick() {}
void TFormInst::ReadMailSett() {}
void TFormInst::ChekEmailSetting() {}
void TFormInst::SpeedButton12Click() {}
void TFormInst::SpeedButton29Click() {}
void TFormInst::ReadMailTema(const QString&) {}
void TFormInst::CBMailChange() {}
void TFormInst::N6Click() {}
