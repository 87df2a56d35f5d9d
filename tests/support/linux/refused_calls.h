#pragma once

// The calls that the graphics layer refused while a test ran, from every copy of the layer in the
// test program: the one linked into it and the one inside the library that it loaded. A pixel test
// fails on any, so that a picture that looks right cannot hide what Windows would refuse.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvana::test {

// A fixture's member, declared before whatever draws so that it goes last: from its making to its
// end the test may have only the refusals it means to cause.
class NoRefusedCalls {
 public:
  NoRefusedCalls();
  ~NoRefusedCalls();
  NoRefusedCalls(const NoRefusedCalls&) = delete;
  NoRefusedCalls& operator=(const NoRefusedCalls&) = delete;

  // The test makes that many refusals on purpose.
  void Mean(int count) { meant_ = count; }
  // What was refused since the member was made, by the names that the layer gives.
  std::vector<std::string> Seen() const;

 private:
  size_t first_;
  int meant_ = 0;
};

}  // namespace corvana::test
