#include "foundation/text/paths.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/process.h"

namespace corvana {
namespace {

using platform::kPathSeparator;

// Writes a path with "|" standing for this system's separator.
std::string Path(std::string_view text) {
  std::string path(text);
  std::ranges::replace(path, '|', kPathSeparator);
  return path;
}

TEST(Paths, TheFolderOfAPathEndsWithItsSeparator) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"|usr|lib|libcodec.so", "|usr|lib|"},
      // A relative directory is joined to the drive, which is empty, with a separator.
      {"dir|file.txt", "|dir|"},
      {"file.txt", ""},
      {"|", "|"},
      {"", ""},
  };
  for (const auto& [path, folder] : cases) {
    EXPECT_EQ(GetFolderOfPath(Path(path)), Path(folder)) << path;
  }
  EXPECT_EQ(GetFolderOfPath("C:" + Path("|Program Files|Host|host.exe")),
            platform::kPathsHaveDrives ? Path("C:|Program Files|Host|")
                                       : Path("|C:|Program Files|Host|"));
}

TEST(Paths, TheHostFolderHoldsTheRunningProgram) {
  const auto folder = GetHostExeFolder();
  ASSERT_TRUE(folder);
  ASSERT_FALSE(folder->empty());
  EXPECT_EQ(folder->back(), kPathSeparator);
  EXPECT_EQ(platform::ExecutablePath()->rfind(*folder, 0), 0u);
}

TEST(Paths, JoiningPutsOneSeparatorBetween) {
  EXPECT_EQ(JoinPath(Path("|a|"), "b"), Path("|a|b"));
  EXPECT_EQ(JoinPath(Path("|a"), "b"), Path("|a|b"));
}

// The build puts the codec library beside the programs; the program that runs without it has
// the case where it is missing.
TEST(Paths, TheCodecLibraryIsFoundBesideTheHost) {
  EXPECT_TRUE(LoadCodecLibrary());
#ifndef _WIN32
  // On Windows a failed load from a named folder raises a message box, which waits for a click.
  EXPECT_TRUE(LoadCodecLibrary(Path("|no|such|folder|")));
#endif
}

}  // namespace
}  // namespace corvana
