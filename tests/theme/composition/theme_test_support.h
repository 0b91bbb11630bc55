// Test host and fixture of the composition tests: a fresh device, the resource library, template files.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/wstring.h"
#include "platform/kernel.h"
#include "platform/linux/kernel/device_control.h"
#include "support/temp_device.h"
#include "support/gif_writer.h"
#include "theme/theme_composition.h"
#include "theme/theme_host.h"

namespace theme_test {
using namespace test_gif;

// The application's side of the composition, recorded for the tests.
class FakeThemeHost : public IThemeHost {
 public:
  FakeThemeHost() { InitializeCriticalSection(&m_cs); }
  ~FakeThemeHost() override { DeleteCriticalSection(&m_cs); }

  void EnterThemeLock() override {
    EnterCriticalSection(&m_cs);
    ++nLockDepth;
  }
  void LeaveThemeLock() override {
    --nLockDepth;
    LeaveCriticalSection(&m_cs);
  }
  SIZE PreviewSize() const override { return sizePreview; }
  SIZE OsdSize() const override { return sizeOsd; }
  CWString TemplateFolder() const override { return strTemplateFolder; }
  void SetTemplateFolder(const CWString& strFolder) override { strTemplateFolder = strFolder; }
  CWString SystemTemplateFolder() const override { return strSystemFolder; }
  CWString FrameFile() const override { return strFrameFile; }
  void SetFrameFile(const CWString& strName) override {
    // Written by the search thread too: the composition must hold the theme lock.
    EXPECT_GT(nLockDepth, 0) << "frame file written without the theme lock";
    strFrameFile = strName;
  }
  DWORD ThemeOption() const override { return dwThemeOption; }
  std::vector<CWString> StorageCardNames() const override { return aCards; }
  HINSTANCE ResourceLibrary() const override { return hResources; }
  void SetWaitCursor(bool bOn) override { nWaitCursor += bOn ? 1 : -1; }
  void OnCompositionError(UINT nMessageId, const CWString& strErrorText) override {
    aErrors.push_back(nMessageId);
    strLastErrorText = strErrorText;
  }

  SIZE sizePreview = {240, 180};
  SIZE sizeOsd = {240, 320};
  CWString strTemplateFolder = u"\\My Documents\\Templates";
  CWString strSystemFolder = u"\\My Documents\\Templates";
  CWString strFrameFile;
  DWORD dwThemeOption = 0;
  std::vector<CWString> aCards;
  HINSTANCE hResources = nullptr;
  int nWaitCursor = 0;
  std::vector<UINT> aErrors;
  CWString strLastErrorText;

 private:
  CRITICAL_SECTION m_cs;
  int nLockDepth = 0;
};

// A fresh device with the resource library loaded as the source of strings and the built-in template.
class ThemeTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_device.ok());
    m_hResources = LoadLibraryW(u"CameraRC_grey.dll");
    ASSERT_NE(m_hResources, nullptr) << "resource library missing; resource pack at "
                                     << TempDevice::resourceFolder();
    InitErrorReporting(nullptr, m_hResources, 0);
    m_host.hResources = m_hResources;
    m_host.strFrameFile = CThemeComposition::BuiltInName();
    ASSERT_FALSE(m_host.strFrameFile.IsEmpty()) << "string 35002 missing";
    std::filesystem::create_directories(m_device.fs() / "My Documents" / "Templates");
  }
  void TearDown() override {
    InitErrorReporting(nullptr, nullptr, 0);
    if (m_hResources) FreeLibrary(m_hResources);
  }

  std::filesystem::path templatesFolder() const { return m_device.fs() / "My Documents" / "Templates"; }
  static void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void writeTemplate(const std::string& name, const GifLayout& layout) {
    writeBytes(templatesFolder() / name, WriteGif(layout));
  }

  TempDevice m_device;
  HINSTANCE m_hResources = nullptr;
  FakeThemeHost m_host;
};

// A frame filled with one index.
inline FrameLayout SolidFrame(int left, int top, int width, int height, uint8_t index,
                              std::vector<Rgb> localTable = {}) {
  FrameLayout frame;
  frame.left = left;
  frame.top = top;
  frame.width = width;
  frame.height = height;
  frame.localTable = std::move(localTable);
  frame.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), index);
  return frame;
}

// A template: a logical screen, a decoration frame 0 and a photo area frame 1 of the same size at
// (0, 0), further frames added by the caller. The global table is an identity grey ramp.
inline GifLayout TemplateLayout(int width, int height) {
  GifLayout layout;
  layout.width = width;
  layout.height = height;
  for (int i = 0; i < 256; ++i) {
    layout.globalTable.push_back(
        Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
  }
  layout.frames.push_back(SolidFrame(0, 0, width, height, 200));
  layout.frames.push_back(SolidFrame(0, 0, width, height, 0));
  return layout;
}

}  // namespace theme_test
