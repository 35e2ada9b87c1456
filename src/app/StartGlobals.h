#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

namespace tv {

struct StartGlobals {
};

}  // namespace tv
