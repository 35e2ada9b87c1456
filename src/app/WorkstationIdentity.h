#pragma once
// The workstation identity and the run-time keys, computed once at start from the
// Identity seam (volume serial, adapter address, user name) and fixed key words of the
// build; and the paths of the five database files.
#include <QString>

#include "app/IdentityGlobals.h"
#include "common/Seams.h"

namespace tv {

// Fills serl, global_ident, global_mess, serlcur_1, serlcur_2, serlcur, serlcur2, slcur
// and slcur2 from the Identity seam. The same workstation and user always give the same
// values.
void computeIdentity(IdentityGlobals& g);

// The five database paths below the data folder: documents + pathuser + "/" + file.
void buildDatabasePaths(IdentityGlobals& g, const QString& documents, const QString& pathuser);

// The data folder: the Documents folder (or TARVELIN_DATA_ROOT) + pathuser.
QString dataFolder(const QString& pathuser);

}  // namespace tv
