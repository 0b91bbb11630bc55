// The zoom lists as tables of stored zoom steps.
#include "camera/zoom_list.h"

#include <array>

namespace {

// Short names for the three sources the tables use, so that a row fits on the line.
constexpr int S640 = ZOOM_SOURCE_640x480;
constexpr int S1024 = ZOOM_SOURCE_1024x768;
constexpr int S2048 = ZOOM_SOURCE_2048x1536;

// Packs one table row at compile time. Make masks each field, so a zoom above 127 or a side above
// 4095 would silently lose its high bits. Z(10, S1024, 1024, 768) gives word 0 = 10 + (9 << 7) +
// (1024 << 11) = 2098314 and word 1 = 768.
constexpr ZoomStep Z(DWORD dwZoomX10, int nSource, DWORD dwWidth, DWORD dwHeight) {
  return ZoomStep::Make(dwZoomX10, static_cast<DWORD>(nSource), dwWidth, dwHeight);
}

struct SourceSize {
  int nCode;
  LONG cx;
  LONG cy;
};
// CropsFit indexes this table by source code while GetZoomSourceSize searches it by nCode, so the
// rows must stay in code order, 0 to 10.
constexpr std::array<SourceSize, ZOOM_SOURCE_CODE_COUNT> kSourceSizes = {{
    {.nCode = ZOOM_SOURCE_1600x1200, .cx = 1600, .cy = 1200},
    {.nCode = ZOOM_SOURCE_1280x960, .cx = 1280, .cy = 960},
    {.nCode = ZOOM_SOURCE_640x480, .cx = 640, .cy = 480},
    {.nCode = ZOOM_SOURCE_320x240, .cx = 320, .cy = 240},
    {.nCode = ZOOM_SOURCE_160x120, .cx = 160, .cy = 120},
    {.nCode = ZOOM_SOURCE_352x288, .cx = 352, .cy = 288},
    {.nCode = ZOOM_SOURCE_176x144, .cx = 176, .cy = 144},
    {.nCode = ZOOM_SOURCE_128x96, .cx = 128, .cy = 96},
    {.nCode = ZOOM_SOURCE_800x600, .cx = 800, .cy = 600},
    {.nCode = ZOOM_SOURCE_1024x768, .cx = 1024, .cy = 768},
    {.nCode = ZOOM_SOURCE_2048x1536, .cx = 2048, .cy = 1536},
}};

// Z1; Z2 is its first eleven steps. From 3.6 x the crop is taken from the larger source.
constexpr std::array<ZoomStep, 16> kZ1 = {
    Z(10, S1024, 1024, 768), Z(12, S1024, 912, 688), Z(14, S1024, 816, 608), Z(16, S1024, 720, 540),
    Z(18, S1024, 608, 464),  Z(20, S1024, 512, 384), Z(24, S1024, 464, 352), Z(28, S1024, 400, 304),
    Z(32, S1024, 352, 272),  Z(36, S2048, 624, 448), Z(40, S2048, 512, 384), Z(48, S2048, 464, 352),
    Z(56, S2048, 400, 304),  Z(64, S2048, 352, 270), Z(72, S2048, 304, 224), Z(80, S2048, 272, 208),
};
// Z3; Z4 is its first eleven steps, Z5 its first six, Z6 its first.
constexpr std::array<ZoomStep, 16> kZ3 = {
    Z(10, S2048, 2048, 1536), Z(12, S2048, 1824, 1376), Z(14, S2048, 1632, 1216), Z(16, S2048, 1440, 1080),
    Z(18, S2048, 1216, 928),  Z(20, S2048, 1024, 768),  Z(24, S2048, 928, 704),   Z(28, S2048, 800, 608),
    Z(32, S2048, 704, 544),   Z(36, S2048, 576, 432),   Z(40, S2048, 512, 384),   Z(48, S2048, 464, 352),
    Z(56, S2048, 400, 304),   Z(64, S2048, 352, 270),   Z(72, S2048, 304, 224),   Z(80, S2048, 272, 208),
};
// Same steps as kZ1 up to 3.2 x, but it stays with the 1024x768 source afterwards, so 3.6 x crops
// 304x224 here where kZ1 crops 624x448 from the larger source.
constexpr std::array<ZoomStep, 11> kZ7 = {
    Z(10, S1024, 1024, 768), Z(12, S1024, 912, 688), Z(14, S1024, 816, 608), Z(16, S1024, 720, 540),
    Z(18, S1024, 608, 464),  Z(20, S1024, 512, 384), Z(24, S1024, 464, 352), Z(28, S1024, 400, 304),
    Z(32, S1024, 352, 272),  Z(36, S1024, 304, 224), Z(40, S1024, 256, 192),
};
// The source changes twice: the four middle steps are upright crops of the 2048x1536 source, the
// first and last are landscape crops of the 1024x768 one.
constexpr std::array<ZoomStep, 6> kZ8 = {
    Z(10, S1024, 1024, 768), Z(12, S2048, 1056, 1280), Z(14, S2048, 896, 1104),
    Z(16, S2048, 784, 960),  Z(18, S2048, 704, 848),   Z(20, S1024, 512, 384),
};
// The four middle steps share one crop window and differ in the zoom factor alone, so a step
// cannot be identified by its crop.
constexpr std::array<ZoomStep, 6> kZ9 = {
    Z(10, S1024, 944, 768), Z(12, S1024, 528, 640), Z(14, S1024, 528, 640),
    Z(16, S1024, 528, 640), Z(18, S1024, 528, 640), Z(20, S1024, 464, 384),
};
// Z10; Z11 is its first six steps.
constexpr std::array<ZoomStep, 11> kZ10 = {
    Z(10, S2048, 1152, 1536), Z(12, S2048, 1040, 1376), Z(14, S2048, 912, 1216), Z(16, S2048, 816, 1080),
    Z(18, S2048, 704, 928),   Z(20, S2048, 576, 768),   Z(24, S2048, 528, 704),  Z(28, S2048, 464, 608),
    Z(32, S2048, 400, 544),   Z(36, S2048, 336, 448),   Z(40, S2048, 288, 384),
};
// Z12; Z14 is its first six steps.
constexpr std::array<ZoomStep, 11> kZ12 = {
    Z(10, S640, 640, 480), Z(12, S640, 544, 400), Z(14, S640, 464, 352), Z(16, S640, 400, 304),
    Z(18, S640, 352, 272), Z(20, S640, 320, 240), Z(24, S640, 272, 208), Z(28, S640, 224, 176),
    Z(32, S640, 208, 144), Z(36, S640, 176, 128), Z(40, S640, 160, 128),
};
// Equal to the start of kZ12 except for the last step, which crops 400x304 instead of 320x240;
// that is why it is not a prefix of kZ12.
constexpr std::array<ZoomStep, 6> kZ13 = {
    Z(10, S640, 640, 480), Z(12, S640, 544, 400), Z(14, S640, 464, 352),
    Z(16, S640, 400, 304), Z(18, S640, 352, 272), Z(20, S640, 400, 304),
};
constexpr std::array<ZoomStep, 6> kZ15 = {
    Z(10, S640, 368, 480), Z(12, S640, 304, 400), Z(14, S640, 256, 336),
    Z(16, S640, 224, 304), Z(18, S640, 208, 272), Z(20, S640, 176, 240),
};
// The crop does not shrink steadily: 2.0 x takes 352x288, more than the 304x240 of 1.2 x.
constexpr std::array<ZoomStep, 6> kZ16 = {
    Z(10, S640, 576, 480), Z(12, S640, 304, 240), Z(14, S640, 256, 208),
    Z(16, S640, 224, 176), Z(18, S640, 192, 160), Z(20, S640, 352, 288),
};
constexpr std::array<ZoomStep, 6> kZ17 = {
    Z(10, S640, 352, 288), Z(12, S640, 304, 240), Z(14, S640, 256, 208),
    Z(16, S640, 224, 176), Z(18, S640, 192, 160), Z(20, S640, 176, 144),
};
constexpr std::array<ZoomStep, 1> kZ18 = {Z(10, S640, 352, 288)};

// A view of the first nCount steps without copying them. nCount is not checked against N, so the
// caller must keep it within the table.
template <size_t N>
constexpr std::span<const ZoomStep> First(const std::array<ZoomStep, N>& steps, size_t nCount) {
  return std::span<const ZoomStep>(steps.data(), nCount);
}

// Every crop window lies inside its source.
template <size_t N>
constexpr bool CropsFit(const std::array<ZoomStep, N>& steps) {
  for (const ZoomStep& s : steps) {
    // The code field has four bits and could hold up to 15; a code past the table makes the
    // constant evaluation fail and stops the build.
    const SourceSize& src = kSourceSizes[static_cast<size_t>(s.SourceCode())];
    // The lower bound also catches a side that lost its high bits in packing: 4096 is stored as 0.
    if (s.CropWidth() > src.cx || s.CropHeight() > src.cy || s.CropWidth() < 2 || s.CropHeight() < 2)
      return false;
  }
  return true;
}
// A new table has to be added here to be checked. Lists that are prefixes are covered by their
// full table.
static_assert(CropsFit(kZ1) && CropsFit(kZ3) && CropsFit(kZ7) && CropsFit(kZ8) && CropsFit(kZ9) &&
              CropsFit(kZ10) && CropsFit(kZ12) && CropsFit(kZ13) && CropsFit(kZ15) && CropsFit(kZ16) &&
              CropsFit(kZ17) && CropsFit(kZ18));
// Reads packed values back, among them a width of 2048, which sets the top bit of its 12-bit
// field.
static_assert(kZ1[13].CropHeight() == 270 && kZ8[1].SourceCode() == S2048 && kZ3[0].CropWidth() == 2048);

}  // namespace

bool GetZoomSourceSize(int nSourceCode, SIZE& size) {
  for (const SourceSize& s : kSourceSizes) {
    if (s.nCode == nSourceCode) {
      size = SIZE{s.cx, s.cy};
      return true;
    }
  }
  return false;
}

// The spans point into tables with static storage, so a caller may keep them for the life of the
// program.
std::span<const ZoomStep> GetZoomSteps(ZoomList list) {
  switch (list) {
    case ZoomList::Z1:
      return kZ1;
    case ZoomList::Z2:
      // Eleven steps end at 4.0 x, six at 2.0 x; inserting a step into a shared table moves the
      // end of its shorter lists too.
      return First(kZ1, 11);
    case ZoomList::Z3:
      return kZ3;
    case ZoomList::Z4:
      return First(kZ3, 11);
    case ZoomList::Z5:
      return First(kZ3, 6);
    case ZoomList::Z6:
      return First(kZ3, 1);
    case ZoomList::Z7:
      return kZ7;
    case ZoomList::Z8:
      return kZ8;
    case ZoomList::Z9:
      return kZ9;
    case ZoomList::Z10:
      return kZ10;
    case ZoomList::Z11:
      return First(kZ10, 6);
    case ZoomList::Z12:
      return kZ12;
    case ZoomList::Z13:
      return kZ13;
    case ZoomList::Z14:
      return First(kZ12, 6);
    case ZoomList::Z15:
      return kZ15;
    case ZoomList::Z16:
      return kZ16;
    case ZoomList::Z17:
      return kZ17;
    case ZoomList::Z18:
      return kZ18;
  }
  // A number cast to ZoomList that matches no list gets the single full-frame step of Z6, which
  // keeps the result non-empty.
  return First(kZ3, 1);
}
