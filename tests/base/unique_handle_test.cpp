// The handle owners: one close per handle, whichever way ownership goes (moved, released, reset).
#include "base/unique_handle.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/kernel.h"
#include "support/temp_device.h"

namespace {

constexpr LPCWSTR kName = u"UNIQUE_HANDLE_TEST_EVENT";

// True while some handle still holds the named event open.
bool NameHeld() {
  const HANDLE h = CreateEventW(nullptr, FALSE, FALSE, kName);
  const bool bHeld = GetLastError() == ERROR_ALREADY_EXISTS;
  CloseHandle(h);
  return bHeld;
}

TEST(UniqueHandle, MovesResetsAndReleasesCloseEachHandleOnce) {
  TempDevice device;
  ASSERT_TRUE(device.ok());
  {
    UniqueEvent a(CreateEventW(nullptr, FALSE, FALSE, kName));
    ASSERT_TRUE(a.isValid());
    UniqueEvent b(std::move(a));
    EXPECT_FALSE(a.isValid());
    EXPECT_TRUE(a == nullptr);
    EXPECT_TRUE(NameHeld());
    UniqueEvent c;
    c = std::move(b);
    EXPECT_TRUE(NameHeld());
    c.reset();
    EXPECT_FALSE(NameHeld());
  }
  HANDLE hReleased = nullptr;
  {
    UniqueEvent owner(CreateEventW(nullptr, FALSE, FALSE, kName));
    hReleased = owner.release();
    EXPECT_FALSE(owner.isValid());
  }
  EXPECT_TRUE(NameHeld()) << "a released handle was closed by its former owner";
  CloseHandle(hReleased);
  EXPECT_FALSE(NameHeld());
  // A file owner treats both of the platform's "no file" values as empty.
  EXPECT_FALSE(UniqueFile().isValid());
  EXPECT_FALSE(UniqueFile(INVALID_HANDLE_VALUE).isValid());
}

}  // namespace
