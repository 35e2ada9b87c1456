#include <gtest/gtest.h>

#include "Version.h"
#include "common/Seams.h"

// The version constant comes from the build and has four numbers.
TEST(Build, VersionHasFourNumbers) {
  EXPECT_EQ(QString::fromLatin1(tv::kProgramVersion).split('.').size(), 4);
}

// A test's data root wins over the Documents folder.
TEST(Build, DataRootFollowsEnvironment) {
  qputenv("TARVELIN_DATA_ROOT", "/tmp/tv-root");
  EXPECT_EQ(tv::DataRoot::documentsFolder(), QStringLiteral("/tmp/tv-root"));
  qunsetenv("TARVELIN_DATA_ROOT");
}
