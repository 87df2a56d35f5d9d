// Libraries loaded at run time: found in a folder of their own together with what they need, their
// entries found by name, and a clear failure for one that is not there.

#include <gtest/gtest.h>

#include "platform/library.h"
#include "platform/process.h"

namespace corvana::test {
namespace {

using platform::Library;

std::string LoadableFolder() {
  const std::string program = platform::ExecutablePath().value_or(std::string());
  return program.substr(0, program.rfind(platform::kPathSeparator) + 1) + "loadable";
}

TEST(Library, IsFoundInItsFolderTogetherWithTheLibraryThatItNeeds) {
  const std::string name = Library::FileName("corvana_test_answer");
  EXPECT_FALSE(Library::Load(name)) << "the folder is not among the places searched anyway";
  const Library library = Library::LoadFromFolder(LoadableFolder(), name);
  ASSERT_TRUE(library) << "error " << library.Error();
  int (*answer)() = nullptr;
  ASSERT_TRUE(library.Find("CorvanaTestAnswer", answer));
  EXPECT_EQ(answer(), 42);
  EXPECT_FALSE(library.Find("CorvanaTestQuestion", answer));
  EXPECT_EQ(answer, nullptr);
}

TEST(Library, ThatIsNotThereGivesNoEntryAndTheSystemsError) {
  const Library library = Library::LoadFromFolder(LoadableFolder(), Library::FileName("missing"));
  EXPECT_FALSE(library);
  EXPECT_NE(library.Error(), 0);
  void (*entry)() = nullptr;
  EXPECT_FALSE(library.Find("CorvanaTestAnswer", entry));
}

}  // namespace
}  // namespace corvana::test
