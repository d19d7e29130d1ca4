// The main of the test programs that drive real programs (end-to-end and the
// harness's own tests). There a failed ASSERT inside a helper (a start, a
// wait for a screen) must end the whole test: returning only from the helper
// would run the test on into every following wait's timeout. Thrown, the
// failure unwinds to GoogleTest, which has reported it already; PtyProcess's
// destructor ends the program and the fixture's TearDown still runs. Only for
// programs that run no test code in forked children.
#include <gtest/gtest.h>

namespace {

class ThrowOnFatalFailure : public testing::EmptyTestEventListener {
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (result.fatally_failed()) throw testing::AssertionException(result);
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new ThrowOnFatalFailure);
  return RUN_ALL_TESTS();
}
