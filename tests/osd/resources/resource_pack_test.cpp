// The resource library's OSD pictures, built-in theme template and sounds, loaded as the program loads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "image/gif_decoder.h"
#include "image/image_set.h"
#include "image/memory_stream.h"
#include "osd/osd_defs.h"
#include "osd/osd_resource.h"
#include "osd/osd_tables.h"
#include "platform/kernel.h"
#include "platform/resource.h"
#include "support/temp_device.h"

namespace {

// The default resource library of the device configuration.
constexpr const char16_t* kResourceLibrary = u"CameraRC_grey.dll";
constexpr LONG kThemeTemplate = 1221;

// Pictures the program puts into items at run time (OSDM_SETIMAGE) instead of their table picture;
// each must fit the item that shows it.
struct RunTimePicture {
  LONG nPicture;
  bool bMenu;
  LONG nItem;
};
constexpr RunTimePicture kRunTimePictures[] = {
    {1224, false, 7005},  // send, contact-picture type
    {1511, false, 7005},  // send, video share on
    {1512, false, 7005},  // send, video share off
    {1510, false, 7043},  // video share off
    {1489, true, 14001},  // about logos by "IconID"
    {1490, true, 14001},
    {1491, true, 14001},
    // Brightness levels 1-4 and 6-9: the first of each pair goes to 7015, the second to 7016.
    {1245, false, 7015},
    {1246, false, 7016},
    {1243, false, 7015},
    {1244, false, 7016},
    {1241, false, 7015},
    {1242, false, 7016},
    {1239, false, 7015},
    {1240, false, 7016},
    {1231, false, 7015},
    {1232, false, 7016},
    {1233, false, 7015},
    {1234, false, 7016},
    {1235, false, 7015},
    {1236, false, 7016},
    {1237, false, 7015},
    {1238, false, 7016},
};

// An item that shows a picture.
struct PictureUse {
  LONG nItem;
  LONG nWidth;
  LONG nHeight;
  COLORREF crKey;
  LONG nCells;
};

// Every picture the two panels show, with the items that show it.
std::map<LONG, std::vector<PictureUse>> PanelPictures() {
  std::map<LONG, std::vector<PictureUse>> pictures;
  auto rowOf = [](bool bMenu, LONG nItem) -> const OsdTableRow* {
    for (const OsdTableRow& row : bMenu ? MenuPanelRows() : MainPanelRows()) {
      if (row.nKind == OSD_KIND_IMAGE && row.nId == nItem) return &row;
    }
    return nullptr;
  };
  auto add = [&](LONG nPicture, bool bMenu, const OsdTableRow& row) {
    // The main panel's layout gives every row the OSD colour key; the menu keeps the table's.
    const COLORREF crKey = bMenu ? row.crColorKey : OSD_COLOR_KEY;
    pictures[nPicture].push_back(PictureUse{row.nId, row.nWidth, row.nHeight, crKey, row.nCells});
  };
  for (bool bMenu : {false, true}) {
    for (const OsdTableRow& row : bMenu ? MenuPanelRows() : MainPanelRows()) {
      if (row.nKind == OSD_KIND_IMAGE) add(row.nPicture, bMenu, row);
    }
  }
  for (const RunTimePicture& p : kRunTimePictures) {
    const OsdTableRow* pRow = rowOf(p.bMenu, p.nItem);
    EXPECT_NE(pRow, nullptr) << "no image item " << p.nItem;
    if (pRow) add(p.nPicture, p.bMenu, *pRow);
  }
  return pictures;
}

struct Frame {
  RECT rc = {};
  LONG nTransparent = -1;
  LONG nWidth = 0;
  LONG nHeight = 0;
  std::vector<BYTE> aPixels;  // width x height indices, no padding
  std::vector<PALETTEENTRY> aPalette;
};
struct Picture {
  LONG nWidth = 0;
  LONG nHeight = 0;
  std::vector<Frame> aFrames;
};

// The resource's bytes; empty when the module lacks it.
std::vector<BYTE> ResourceBytes(HMODULE hModule, LONG nId, LPCWSTR pszType) {
  HRSRC hInfo = FindResourceW(hModule, MAKEINTRESOURCEW(static_cast<UINT>(nId)), pszType);
  if (!hInfo) return {};
  HGLOBAL hData = LoadResource(hModule, hInfo);
  const DWORD dwSize = SizeofResource(hModule, hInfo);
  const auto* p = static_cast<const BYTE*>(LockResource(hData));
  if (!p) return {};
  return std::vector<BYTE>(p, p + dwSize);
}

// Decodes every frame at 100 percent with the program's GIF decoder; the raised error's id when it fails.
std::optional<Picture> Decode(const std::vector<BYTE>& bytes, DWORD* pdwError) {
  std::optional<Picture> result;
  CErrorFrame frame;
  const bool bDone = frame.Run([&] {
    CMemoryStream stream;
    stream.Open(bytes.data(), static_cast<DWORD>(bytes.size()));
    CGifDecoder decoder;
    CImageSet set;
    ImageFrameList frames;
    if (!decoder.DecodeFrames(&stream, &set, &frames, 100)) return;
    Picture picture{set.m_nWidth, set.m_nHeight, {}};
    for (const auto& pFrame : frames) {
      const CDibImage& dib = pFrame->m_dibPicture;
      Frame f;
      f.rc = pFrame->m_rcFrame;
      f.nTransparent = dib.TransparentIndex();
      f.nWidth = dib.Width();
      f.nHeight = dib.Height();
      for (LONG y = 0; y < dib.Height(); ++y) {
        const BYTE* pRow = dib.Pixels() + static_cast<size_t>(y) * static_cast<size_t>(dib.Stride());
        f.aPixels.insert(f.aPixels.end(), pRow, pRow + dib.Width());
      }
      if (const ImagePalette* pPalette = dib.Palette()) {
        f.aPalette.assign(pPalette->palPalEntry, pPalette->palPalEntry + pPalette->palNumEntries);
      }
      picture.aFrames.push_back(std::move(f));
    }
    result = std::move(picture);
  });
  if (!bDone && pdwError) *pdwError = frame.Error() ? frame.Error()->GetErrorCode() : 0;
  return bDone ? result : std::nullopt;
}

// A colour as the OSD's 5-5-5 work bitmap holds it: the colour keys are compared at that precision.
uint16_t To555(BYTE r, BYTE g, BYTE b) {
  return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}
uint16_t To555(COLORREF cr) {
  return To555(GetRValue(cr), GetGValue(cr), GetBValue(cr));
}

class ResourcePack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_device.ok());
    m_hModule = LoadLibraryW(kResourceLibrary);
    ASSERT_NE(m_hModule, nullptr) << "resource library missing; resource pack at "
                                  << TempDevice::resourceFolder();
  }
  void TearDown() override {
    if (m_hModule) FreeLibrary(m_hModule);
  }

  TempDevice m_device;
  HINSTANCE m_hModule = nullptr;
};

TEST_F(ResourcePack, EveryPanelPictureDecodesAsAStripOfItsCells) {
  const std::map<LONG, std::vector<PictureUse>> pictures = PanelPictures();
  ASSERT_GT(pictures.size(), 60u);
  for (const auto& [nPicture, aUses] : pictures) {
    SCOPED_TRACE("picture " + std::to_string(nPicture));
    // One cell count per picture, and the cell fills the smallest item that shows it.
    LONG nCells = aUses.front().nCells;
    LONG nCellWidth = aUses.front().nWidth;
    LONG nCellHeight = aUses.front().nHeight;
    for (const PictureUse& use : aUses) {
      EXPECT_EQ(use.nCells, nCells) << "item " << use.nItem << " counts other cells";
      nCellWidth = std::min(nCellWidth, use.nWidth);
      nCellHeight = std::min(nCellHeight, use.nHeight);
    }
    const std::vector<BYTE> bytes = ResourceBytes(m_hModule, nPicture, OSD_PICTURE_TYPE);
    ASSERT_FALSE(bytes.empty()) << "missing from the resource library";
    DWORD dwError = 0;
    const std::optional<Picture> picture = Decode(bytes, &dwError);
    ASSERT_TRUE(picture.has_value()) << "decoding raised " << dwError;
    ASSERT_EQ(picture->aFrames.size(), 1u);
    const Frame& f = picture->aFrames.front();
    EXPECT_EQ(f.nWidth, nCells * nCellWidth);
    EXPECT_EQ(f.nHeight, nCellHeight);
    ASSERT_EQ(f.aPixels.size(), static_cast<size_t>(f.nWidth) * static_cast<size_t>(f.nHeight));
    if (f.nWidth != nCells * nCellWidth) continue;

    // Each cell draws something, and no two cells of a strip look the same.
    std::set<std::vector<BYTE>> cells;
    for (LONG n = 0; n < nCells; ++n) {
      std::vector<BYTE> cell;
      bool bDrawn = false;
      for (LONG y = 0; y < f.nHeight; ++y) {
        for (LONG x = n * nCellWidth; x < (n + 1) * nCellWidth; ++x) {
          const BYTE index = f.aPixels[static_cast<size_t>(y * f.nWidth + x)];
          cell.push_back(index);
          bDrawn = bDrawn || index != f.nTransparent;
        }
      }
      EXPECT_TRUE(bDrawn) << "cell " << n << " is empty";
      EXPECT_TRUE(cells.insert(cell).second) << "cell " << n << " repeats an earlier cell";
    }
  }
}

TEST_F(ResourcePack, NoOpaquePixelTurnsTransparent) {
  // The OSD draws a picture with its transparent colour as the key and then composes the item with
  // the item's colour key, both compared in 5-5-5: an opaque pixel that meets either would vanish.
  for (const auto& [nPicture, aUses] : PanelPictures()) {
    SCOPED_TRACE("picture " + std::to_string(nPicture));
    const std::vector<BYTE> bytes = ResourceBytes(m_hModule, nPicture, OSD_PICTURE_TYPE);
    ASSERT_FALSE(bytes.empty()) << "missing from the resource library";
    DWORD dwError = 0;
    const std::optional<Picture> picture = Decode(bytes, &dwError);
    ASSERT_TRUE(picture.has_value()) << "decoding raised " << dwError;
    ASSERT_FALSE(picture->aFrames.empty());
    const Frame& f = picture->aFrames.front();
    ASSERT_GE(f.nTransparent, 0) << "no transparent index";
    ASSERT_LT(static_cast<size_t>(f.nTransparent), f.aPalette.size());
    const PALETTEENTRY& t = f.aPalette[static_cast<size_t>(f.nTransparent)];
    std::map<uint16_t, std::string> keys = {{To555(t.peRed, t.peGreen, t.peBlue), "the transparent colour"}};
    for (const PictureUse& use : aUses) {
      std::ostringstream what;
      what << "the colour key 0x" << std::hex << use.crKey << " of item " << std::dec << use.nItem;
      keys.emplace(To555(use.crKey), what.str());
    }
    int nFaults = 0;
    for (size_t i = 0; i < f.aPixels.size() && nFaults < 3; ++i) {
      const BYTE index = f.aPixels[i];
      if (index == f.nTransparent) continue;
      ASSERT_LT(index, f.aPalette.size());
      const PALETTEENTRY& e = f.aPalette[index];
      const auto it = keys.find(To555(e.peRed, e.peGreen, e.peBlue));
      if (it == keys.end()) continue;
      ++nFaults;
      ADD_FAILURE() << "pixel (" << i % static_cast<size_t>(f.nWidth) << ", "
                    << i / static_cast<size_t>(f.nWidth) << ") meets " << it->second;
    }
  }
}

TEST_F(ResourcePack, BuiltInThemeTemplateHasAPhotoAreaAndAWindowMask) {
  const std::vector<BYTE> bytes = ResourceBytes(m_hModule, kThemeTemplate, OSD_PICTURE_TYPE);
  ASSERT_FALSE(bytes.empty());
  DWORD dwError = 0;
  const std::optional<Picture> gif = Decode(bytes, &dwError);
  ASSERT_TRUE(gif.has_value()) << "decoding raised " << dwError;
  // The decoration, the photo area and one shot window (three frames: the window is frame 2).
  ASSERT_EQ(gif->aFrames.size(), 3u);
  const Frame& decoration = gif->aFrames[0];
  const Frame& area = gif->aFrames[1];
  const Frame& mask = gif->aFrames[2];
  // A 640 x 480 photo area (capture-size code 64) that covers the template and holds every window.
  EXPECT_EQ(gif->nWidth, 640);
  EXPECT_EQ(gif->nHeight, 480);
  EXPECT_EQ(area.rc.left, 0);
  EXPECT_EQ(area.rc.top, 0);
  EXPECT_EQ(area.rc.right, 640);
  EXPECT_EQ(area.rc.bottom, 480);
  EXPECT_TRUE(mask.rc.left >= area.rc.left && mask.rc.top >= area.rc.top && mask.rc.right <= area.rc.right &&
              mask.rc.bottom <= area.rc.bottom);
  // The decoration covers the screen in colour of its own.
  EXPECT_EQ(decoration.nWidth, 640);
  EXPECT_EQ(decoration.nHeight, 480);
  EXPECT_GT(decoration.aPalette.size(), 16u);
  EXPECT_EQ(decoration.nTransparent, -1);

  // Mask values are raw opacities: the camera picture shows in the middle, the template at the
  // edges, with a soft ramp from one to the other along a row through the middle.
  ASSERT_EQ(mask.nWidth, 640);
  ASSERT_EQ(mask.nHeight, 480);
  EXPECT_EQ(mask.nTransparent, -1);
  auto at = [&](LONG x, LONG y) { return mask.aPixels[static_cast<size_t>(y * mask.nWidth + x)]; };
  EXPECT_EQ(at(320, 240), 0);
  EXPECT_EQ(at(0, 0), 255);
  EXPECT_EQ(at(639, 479), 255);
  EXPECT_EQ(at(5, 240), 255);
  std::set<BYTE> ramp;
  for (LONG x = 0; x <= 320; ++x) {
    EXPECT_LE(at(x + 1, 240), at(x, 240)) << "at x " << x;
    ramp.insert(at(x, 240));
  }
  EXPECT_GT(ramp.size(), 4u);
  // Half the picture or more is photo.
  const auto nPhoto = std::count(mask.aPixels.begin(), mask.aPixels.end(), BYTE{0});
  EXPECT_GT(nPhoto, 640 * 480 / 2);
}

// The fields of a canonical 44-byte wave header.
struct WaveHeader {
  uint32_t nRiffSize, nFmtSize, nRate, nByteRate, nDataSize;
  uint16_t nFormat, nChannels, nBlockAlign, nBits;
};
uint32_t Le32(const BYTE* p) {
  return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
uint16_t Le16(const BYTE* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

TEST_F(ResourcePack, EverySoundIsAShortCanonicalPcmWave) {
  for (LONG nId = 1020; nId <= 1027; ++nId) {
    SCOPED_TRACE("sound " + std::to_string(nId));
    const std::vector<BYTE> bytes = ResourceBytes(m_hModule, nId, u"WAVE");
    ASSERT_GT(bytes.size(), 44u) << "missing or without samples";
    const BYTE* p = bytes.data();
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(p), 4), "RIFF");
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(p + 8), 8), "WAVEfmt ");
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(p + 36), 4), "data");
    const WaveHeader h{Le32(p + 4),  Le32(p + 16), Le32(p + 24), Le32(p + 28), Le32(p + 40),
                       Le16(p + 20), Le16(p + 22), Le16(p + 32), Le16(p + 34)};
    EXPECT_EQ(h.nRiffSize, bytes.size() - 8);
    EXPECT_EQ(h.nFmtSize, 16u);
    EXPECT_EQ(h.nFormat, 1u);  // PCM
    EXPECT_EQ(h.nChannels, 1u);
    ASSERT_TRUE(h.nBits == 8 || h.nBits == 16) << h.nBits;
    EXPECT_EQ(h.nBlockAlign, h.nChannels * h.nBits / 8);
    EXPECT_EQ(h.nByteRate, h.nRate * h.nBlockAlign);
    ASSERT_EQ(h.nDataSize, bytes.size() - 44);
    ASSERT_GT(h.nByteRate, 0u);
    const uint32_t nMs = h.nDataSize * 1000 / h.nByteRate;
    EXPECT_GE(nMs, 20u);
    EXPECT_LE(nMs, 1000u);
    // The last-seconds tick is looped four times a second.
    if (nId == 1025) {
      EXPECT_EQ(h.nDataSize * 4, h.nByteRate);
    }
    // Starts and ends at silence, so a sound never clicks, also when looped.
    auto sample = [&](size_t n) {
      const BYTE* s = p + 44 + n * h.nBlockAlign;
      return h.nBits == 16 ? static_cast<int>(static_cast<int16_t>(Le16(s))) : (s[0] - 128) * 256;
    };
    const size_t nSamples = h.nDataSize / h.nBlockAlign;
    EXPECT_LE(std::abs(sample(0)), 600);
    EXPECT_LE(std::abs(sample(nSamples - 1)), 600);
    int nPeak = 0;
    for (size_t n = 0; n < nSamples; ++n) nPeak = std::max(nPeak, std::abs(sample(n)));
    EXPECT_GT(nPeak, 8000) << "too quiet";
  }
}

}  // namespace
