// The module table: host libraries, hidden exports, resource-only modules, missing modules.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "device_fixture.h"
#include "platform/kernel.h"
#include "platform/linux/kernel/modules.h"

namespace {

// The host's maths library: a shared object with well-known exports.
std::filesystem::path mathLibrary() {
  // dlsym finds whichever loaded object supplies cos, and dladdr maps that address back to its
  // file, so no library path is fixed here. An empty result means the lookup failed; the caller
  // asserts on it before writing the table.
  Dl_info info{};
  void* symbol = dlsym(RTLD_DEFAULT, "cos");
  if (!symbol || !dladdr(symbol, &info) || !info.dli_fname) return {};
  return std::filesystem::canonical(info.dli_fname);
}

class Modules : public DeviceTest {
 protected:
  // Replaces the whole table: the stream truncates on opening and is closed at the end of the
  // statement, so the lines are in the file before the next load.
  void writeDeviceTable(const std::string& lines) { std::ofstream(m_device / "modules.txt") << lines; }
};

TEST_F(Modules, LibraryExportsAndHiddenExports) {
  const auto library = mathLibrary();
  ASSERT_FALSE(library.empty());
  writeDeviceTable("# test modules\nMaths.dll lib:" + library.string() + " hide:sin\n");
  // The table says Maths.dll; a folder prefix and other letter case must still find that line.
  HINSTANCE maths = LoadLibraryW(u"\\Windows\\MATHS.DLL");
  ASSERT_NE(maths, nullptr);
  EXPECT_EQ(LoadLibraryW(u"maths"), maths);  // the same instance, counted
  using Fn = double (*)(double);
  auto cosine = reinterpret_cast<Fn>(GetProcAddressW(maths, u"cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_NE(GetProcAddress(maths, "cos"), nullptr);
  // Cleared first, so the code checked below can only come from the failed lookup.
  SetLastError(0);
  EXPECT_EQ(GetProcAddressW(maths, u"sin"), nullptr);  // hidden by the device
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddressW(maths, u"NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddressW(maths, MAKEINTRESOURCEW(1)), nullptr);  // host libraries have no ordinals
  EXPECT_EQ(GetModuleHandleW(u"Maths.dll"), maths);
  WCHAR name[MAX_PATH];
  EXPECT_GT(GetModuleFileNameW(maths, name, MAX_PATH), 0u);
  EXPECT_EQ(std::u16string(name), u"\\Windows\\Maths.dll");
  EXPECT_FALSE(platform::moduleResourceFolder(maths).has_value());
  // Two loads took two references, and GetModuleHandleW added none. The first call leaves the
  // module loaded, the second drops it, and a third is refused.
  EXPECT_TRUE(FreeLibrary(maths));
  EXPECT_TRUE(FreeLibrary(maths));
  EXPECT_EQ(GetModuleHandleW(u"Maths.dll"), nullptr);
  EXPECT_FALSE(FreeLibrary(maths));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Modules, MissingModulesAndLibraries) {
  // One line for each way to fail: a library file that does not exist, an unknown kind of entry,
  // and a pack folder that does not exist. Unknown.dll has no line at all.
  writeDeviceTable(
      "Gone.dll lib:/nonexistent/libgone.so\nOdd.dll something:else\nPackless.dll pack:no-such-folder\n");
  for (const char16_t* name : {u"Unknown.dll", u"Gone.dll", u"Odd.dll", u"Packless.dll"}) {
    SCOPED_TRACE(std::filesystem::path(std::u16string(name)).string());
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  }
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  EXPECT_EQ(GetProcAddressW(reinterpret_cast<HMODULE>(0x12340000), u"x"), nullptr);
  // The reasons are in the device's trace log.
  std::ifstream log(m_device / "trace.log");
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string trace((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(trace.find("line ignored: Odd.dll something:else"), std::string::npos) << trace;
  EXPECT_NE(trace.find("LoadLibraryW: Gone.dll"), std::string::npos) << trace;
}

TEST_F(Modules, ResourceModulesAndTheProgram) {
  const std::filesystem::path pack = platform::resourcePackFolder();
  HINSTANCE program = GetModuleHandleW(nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(platform::moduleResourceFolder(program), pack);
  EXPECT_TRUE(FreeLibrary(program));  // the program itself is never unloaded

  // The resource pack's table names the resource library; a device line may point elsewhere.
  HINSTANCE grey = LoadLibraryW(u"CameraRC_grey.dll");
  ASSERT_NE(grey, nullptr) << "resource pack at " << pack;
  // Paths compare component by component as text, so both sides need the normal form.
  EXPECT_EQ(platform::moduleResourceFolder(grey), pack.lexically_normal());
  EXPECT_EQ(GetProcAddressW(grey, u"anything"), nullptr);
  // Drops the only reference, so the load after the table changes starts afresh instead of finding
  // this instance.
  FreeLibrary(grey);

  writeDeviceTable("CameraRC_grey.dll pack:strings\n");
  grey = LoadLibraryW(u"CameraRC_grey.dll");
  ASSERT_NE(grey, nullptr);
  // The folder after pack: is taken relative to the resource pack.
  EXPECT_EQ(platform::moduleResourceFolder(grey), (pack / "strings").lexically_normal());
  FreeLibrary(grey);
}

}  // namespace
