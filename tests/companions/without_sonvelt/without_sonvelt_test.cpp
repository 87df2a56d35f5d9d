// This program runs from a folder of its own, where no codec library lies beside it.

#include <gtest/gtest.h>

#include "devices/audio/sonvelt_codec.h"
#include "foundation/text/paths.h"

namespace corvana {
namespace {

TEST(WithoutSonvelt, TheLoaderFindsNothing) {
  EXPECT_FALSE(LoadCodecLibrary());
#ifndef _WIN32
  // On Windows a failed load from a named folder raises a message box, which waits for a click.
  EXPECT_FALSE(LoadCodecLibrary("/no/such/folder"));
#endif
}

TEST(WithoutSonvelt, OpeningFailsAndLeavesTheCodecClosed) {
  CSonvelt codec;
  EXPECT_FALSE(codec.Open("", 34, 1, 64000, 8000, 1, 16));
  EXPECT_FALSE(codec.IsOpen());
  const uint8_t pcm[320] = {};
  EXPECT_FALSE(codec.Encode(pcm));
}

}  // namespace
}  // namespace corvana
