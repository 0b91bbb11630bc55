// The device's own resource library against the panel tables: every picture loads and fits its items.
#include <gtest/gtest.h>

#include "image/dib_image.h"
#include "osd/osd_image_item.h"
#include "osd_layout_support.h"

using namespace osd_test;

namespace {

// The built pack ("CameraRC_grey.dll", the default of "RCDLL") on a fresh device.
class ResourcePack : public testing::Test {
 protected:
  ResourcePack() { m_host.m_hWnd = m_window.Handle(); }
  TempDevice m_device;
  OsdTestWindow m_window;
  FakeOsdHost m_host;
};

TEST_F(ResourcePack, BothPanelsBuildFromTheDevicesPictures) {
  COsdDisplay osd(m_host);
  ASSERT_EQ(osd.InitOsd(OSD_MAIN_PANEL | OSD_MENU_PANEL), 1);
  EXPECT_EQ(osd.m_dwOsdCreated, 7u);
  for (COsdPanel* pPanel : {&osd.m_MainPanel, &osd.m_MenuPanel}) {
    for (int i = 0; i < pPanel->GetItemCount(); ++i) {
      auto* pImage = dynamic_cast<COsdImageItem*>(pPanel->GetItem(i));
      if (!pImage) continue;
      SCOPED_TRACE(testing::Message() << "item " << pImage->GetId() << " picture " << pImage->GetUserValue());
      const CDibImage& dib = pImage->Picture();
      const OsdTableRow* pRow = nullptr;
      for (auto rows : {MainPanelRows(), MenuPanelRows()}) {
        for (const OsdTableRow& row : rows) {
          if (row.nId == pImage->GetId()) pRow = &row;
        }
      }
      ASSERT_NE(pRow, nullptr);
      // Whole cells, each no larger than the item it is centred in.
      EXPECT_EQ(dib.Width() % pRow->nCells, 0);
      EXPECT_LE(dib.Width() / pRow->nCells, pRow->nWidth);
      EXPECT_LE(dib.Height(), pRow->nHeight);
    }
  }
}

TEST_F(ResourcePack, PicturesSetAtRunTimeLoad) {
  COsdDisplay osd(m_host);
  SetOsdResourceModule(osd.LoadResourceLibrary());
  const LONG kRunTime[] = {1224, 1231, 1232, 1233, 1234, 1235, 1236, 1237, 1238, 1239, 1240, 1241,
                           1242, 1243, 1244, 1245, 1246, 1489, 1490, 1491, 1509, 1510, 1511, 1512};
  for (LONG nId : kRunTime) {
    SCOPED_TRACE(nId);
    CDibImage dib;
    EXPECT_TRUE(LoadOsdSrc(dib, nId));
  }
}

}  // namespace
