// Every test runs in a single-threaded apartment, as the objects of an
// apartment-threaded server are called.
#include <objbase.h>

#include <gtest/gtest.h>

namespace {

class ComApartment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override { CoUninitialize(); }
};

[[maybe_unused]] ::testing::Environment* const kApartment =
    ::testing::AddGlobalTestEnvironment(new ComApartment);

}  // namespace
