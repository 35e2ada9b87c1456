#pragma once
// The search journal (StaticLog) and the favourites (FollowLog) of the statistics tab.
#include <QString>

#include "analysis/StatSearch.h"

namespace tv::stat {

// One row of `table` ("StaticLog" or "FollowLog") from a search's parameters: the time
// of the search from the clock, the period as ISO dates, every value bound. A failure
// gives false with the statement and the error.
bool insertSearchRow(const QString& table, const SearchParams& p, QString* statement, QString* error);

}  // namespace tv::stat
