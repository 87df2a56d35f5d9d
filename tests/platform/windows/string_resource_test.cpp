// String resources of the module that holds the code, in the thread's code page.

#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "platform/library.h"

namespace corvana::test {
namespace {

TEST(StringResource, IsReadFromTheModulesTableAndIsEmptyWhereItHasNone) {
  using platform::CodePage;
  EXPECT_EQ(platform::ToWide(platform::ModuleString(101), CodePage::ThreadAnsi), u"Cam\u00E9ra 1");
  EXPECT_EQ(platform::ToWide(platform::ModuleString(102), CodePage::ThreadAnsi), u"Entr\u00E9e");
  EXPECT_EQ(platform::ModuleString(103), "");
  EXPECT_EQ(platform::ModuleString(0), "");
}

}  // namespace
}  // namespace corvana::test
