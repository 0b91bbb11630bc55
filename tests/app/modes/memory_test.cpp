// The memory pool and the memory budget of a camera start: the parts by profile type, the check
// against the device's free memory and the capture buffers it allocates.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "app/app_string_ids.h"
#include "app/memory_pool.h"
#include "app_fixture.h"
#include "platform/kernel.h"

namespace app_test {
namespace {

DWORD AvailablePhysical() {
  MEMORYSTATUS status{};
  status.dwLength = sizeof(status);
  GlobalMemoryStatus(&status);
  return status.dwAvailPhys;
}

TEST(MemoryPool, CommitsWholePagesInSequenceAndGivesThemBackAtOnce) {
  CMemoryPool pool;
  EXPECT_EQ(pool.Alloc(100), nullptr);  // nothing reserved
  EXPECT_FALSE(pool.Reserve(0));
  ASSERT_TRUE(pool.Reserve(0x800000));
  const size_t cbPage = pool.PageSize();
  ASSERT_GT(cbPage, 0u);

  const DWORD dwBefore = AvailablePhysical();
  auto* p1 = static_cast<BYTE*>(pool.Alloc(1));
  auto* p2 = static_cast<BYTE*>(pool.Alloc(cbPage + 1));
  ASSERT_NE(p1, nullptr);
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(p1, pool.Base());
  EXPECT_EQ(p2, p1 + cbPage);  // directly behind the first piece, rounded to a page
  EXPECT_EQ(pool.Committed(), 3 * cbPage);
  EXPECT_EQ(dwBefore - AvailablePhysical(), 3 * cbPage);
  std::memset(p2, 0xA5, cbPage + 1);

  // More than what is left of the range fails and changes nothing.
  EXPECT_EQ(pool.Alloc(0x800000), nullptr);
  EXPECT_EQ(pool.Committed(), 3 * cbPage);

  pool.Reset();
  EXPECT_EQ(pool.Committed(), 0u);
  EXPECT_TRUE(pool.IsReserved());
  EXPECT_EQ(AvailablePhysical(), dwBefore);
  // The range is used again from its start, and reads as zero.
  auto* p3 = static_cast<BYTE*>(pool.Alloc(2 * cbPage));
  ASSERT_EQ(p3, p1);
  EXPECT_EQ(p3[cbPage], 0);

  pool.Release();
  EXPECT_FALSE(pool.IsReserved());
  EXPECT_EQ(pool.Alloc(1), nullptr);
  EXPECT_EQ(AvailablePhysical(), dwBefore);
}

TEST(MemoryPool, ACommitBeyondTheDevicesMemoryFails) {
  CMemoryPool pool;
  ASSERT_TRUE(pool.Reserve(0x800000));
  platform::setAvailableMemory(0x10000);
  EXPECT_EQ(pool.Alloc(0x20000), nullptr);
  EXPECT_EQ(pool.Committed(), 0u);
  EXPECT_NE(pool.Alloc(0x8000), nullptr);
  platform::setAvailableMemory(platform::kDefaultAvailableMemory);
}

// One row of the budget: a profile of the default table (with changes), the arguments and the
// bytes expected, worked out by hand from the parts (each rounded up to 4096, plus 204800).
struct BudgetRow {
  const char* pszName;
  int nProfile;
  std::function<void(CZOCameraApp&)> adjust;
  int bDriver;
  DWORD dwFlags;
  DWORD dwExpected;
};

class MemoryBudget : public AppTest {};

TEST_F(MemoryBudget, PartsByProfileType) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  const auto none = [](CZOCameraApp&) {};
  const auto stampOn = [](CZOCameraApp& a) {
    a.m_prefs.SetDateStamp(true);
    a.m_dwRunFlags |= RF_SUPPORT_DATE_STAMP;
  };
  const auto size128 = [](CZOCameraApp& a) { a.m_aProfiles[kPhoto].anCaptSize[0] = 128; };
  // The view is 240 x 320 (p = 115200) except for the contact picture (240 x 176, p = 63360).
  const BudgetRow rows[] = {
      // save max(230400, 1843200) + 102400; preview 153600 -> 155648; view 230400 -> 233472
      {"photo", kPhoto, none, 0, 15, 1945600 + 155648 + 233472 + 204800},
      // the 400 x 50 stamp of the largest sizes: 60000 -> 61440
      {"photo with stamp", kPhoto, stampOn, 0, 15, 1945600 + 155648 + 233472 + 61440 + 204800},
      {"photo driver only", kPhoto, none, 1, 0, 655360 + 204800},
      // 1280 x 960: the view bitmaps count 320 x 256, the driver its large buffer
      {"photo 1280x960", kPhoto, size128, 1, 15, 1945600 + 155648 + 245760 + 1966080 + 204800},
      // 133848 + max(133848, 115200) + 102400 = 370096 -> 372736
      {"video", kVideo, stampOn, 0, 15, 372736 + 155648 + 233472 + 204800},
      // max(178560, 614400) + 102400; preview 84480 -> 86016; view 126720 -> 126976
      {"contact picture", kContact, none, 0, 15, 716800 + 86016 + 126976 + 204800},
      // 832000 -> 835584; burst 320 x 240: 384000 + 153600 -> 540672
      {"burst", kBurst, none, 0, 15, 835584 + 155648 + 233472 + 540672 + 204800},
      // four sports frames of 614400 count only with the type-specific flag
      {"sports", kSports, [](CZOCameraApp& a) { a.m_prefs.SetSportCount(4); }, 0, 0x1F,
       835584 + 155648 + 233472 + 2457600 + 204800},
      {"sports without flag", kSports, [](CZOCameraApp& a) { a.m_prefs.SetSportCount(4); }, 0, 15,
       835584 + 155648 + 233472 + 204800},
  };
  for (const BudgetRow& row : rows) {
    SCOPED_TRACE(row.pszName);
    ASSERT_NO_FATAL_FAILURE(UseProfile(row.nProfile));
    row.adjust(app);
    if (const CaptureProfile* p = app.CurrentCaptureProfile())
      app.m_preview.ComputeViewRect(p->dwType, app.CurrentCaptureSize());
    EXPECT_EQ(app.MemoryRequired(row.bDriver, row.dwFlags), row.dwExpected);
    app.m_prefs.SetDateStamp(false);
    app.m_dwRunFlags &= ~RF_SUPPORT_DATE_STAMP;
    app.m_aProfiles[kPhoto].anCaptSize[0] = 1024;
  }
}

TEST_F(MemoryBudget, PanoramaStripOfThreeShots) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  ASSERT_NO_FATAL_FAILURE(UseProfile(kPanorama));  // 640 x 480
  app.m_prefs.SetPanoramaShots(3);
  app.m_prefs.nOverlayRatio = 40;
  app.m_prefs.SetSnapDirection(0);
  // Save 2560000 (no reserve added), preview, view, and the strip buffer (1408 x 480 + 51200) x 2.
  EXPECT_EQ(app.MemoryRequired(0, 15), 2560000u + 155648u + 233472u + 1454080u + 204800u);
  EXPECT_EQ(app.m_sizePanoramaStrip.cx, 1408);
  EXPECT_EQ(app.m_sizePanoramaStrip.cy, 480);
  // Upwards the strip grows in height instead.
  app.m_prefs.SetSnapDirection(2);
  app.MemoryRequired(0, 15);
  EXPECT_EQ(app.m_sizePanoramaStrip.cx, 640);
  EXPECT_EQ(app.m_sizePanoramaStrip.cy, 480 + 288 * 2);
  // The strip is allocated from the pool at the size the budget stored.
  app.m_prefs.SetSnapDirection(0);
  ASSERT_EQ(app.PrepareBuffer(0, 15), 0);
  EXPECT_NE(app.m_pPanoramaBuf, nullptr);
  const size_t cbPage = app.m_memPool.PageSize();
  const size_t cbStrip = (1454080 + cbPage - 1) / cbPage * cbPage;
  const size_t cbSave = (2560000 + cbPage - 1) / cbPage * cbPage;
  EXPECT_EQ(app.m_memPool.Committed(), cbSave + cbStrip);
}

TEST_F(MemoryBudget, ThreeHundredBytesShortKeepsTheCameraClosed) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  const DWORD dwNeeded = 1945600 + 155648 + 233472 + 204800;  // the photo row above
  app.ExitCameraView();
  ASSERT_EQ(app.m_memPool.Committed(), 0u);

  platform::setAvailableMemory(dwNeeded - 300);
  EXPECT_EQ(app.ToCameraView(), ERR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(TraceHas("[Cam-AP] : PrepareBuffer : Memory is not enough"));
  EXPECT_FALSE(app.IsCameraView());
  EXPECT_TRUE(app.IsCameraDisabled());
  EXPECT_TRUE(HasMode(CM_MSGBOX));
  EXPECT_EQ(app.m_nLastError, LAST_ERROR_CAMERA_START);
  EXPECT_EQ(app.m_pSaveBuf, nullptr);
  // While the box is open the camera stays disabled, whatever asks for the view.
  EXPECT_EQ(app.OnEnterPreview(), 1);
  EXPECT_TRUE(app.IsCameraDisabled());

  // Exactly enough memory starts the camera.
  app.CloseOsdMessageBox();
  app.SetCameraDisabled(false);
  app.m_nLastError = 0;
  platform::setAvailableMemory(dwNeeded);
  EXPECT_EQ(app.ToCameraView(), 0) << Trace();
  EXPECT_TRUE(app.IsCameraView());
  EXPECT_EQ(app.BaseModeBits(), CM_PREVIEW);
}

TEST_F(MemoryBudget, BuffersFollowTheirFlags) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  // The camera start made every buffer of flags 15.
  EXPECT_NE(app.m_pSaveBuf, nullptr);
  EXPECT_NE(app.m_hPreviewBitmap, nullptr);
  EXPECT_NE(app.m_ahViewBitmaps[0], nullptr);
  EXPECT_NE(app.m_ahViewBitmaps[1], nullptr);
  EXPECT_EQ(app.m_hStampBitmap, nullptr);  // no date stamp on this device

  // A second save buffer is refused while one exists.
  EXPECT_EQ(app.AllocateBuffer(BUF_SAVE), 0);
  // The burst type takes its frame buffer from the heap.
  ASSERT_NO_FATAL_FAILURE(UseProfile(kBurst));
  EXPECT_EQ(app.m_burstFrameBuf.size(), 320u * 240u * 2u);
  // Sports frames come from the pool, one block per frame.
  app.m_prefs.SetSportCount(3);
  ASSERT_NO_FATAL_FAILURE(UseProfile(kSports));
  EXPECT_EQ(app.m_apBurstBuf.size(), 3u);
  EXPECT_TRUE(app.m_burstFrameBuf.empty());

  // Leaving the view frees the pool and the preview bitmap; the view bitmaps stay for the close.
  app.ExitCameraView();
  EXPECT_EQ(app.m_memPool.Committed(), 0u);
  EXPECT_TRUE(app.m_apBurstBuf.empty());
  EXPECT_EQ(app.m_hPreviewBitmap, nullptr);
  EXPECT_NE(app.m_ahViewBitmaps[0], nullptr);
}

}  // namespace
}  // namespace app_test
