#include "ExcelTestUtil.h"
