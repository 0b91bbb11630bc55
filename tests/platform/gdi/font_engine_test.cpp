// Font faces: a weight or slant whose file is missing falls back to the nearest face there is.
#include "platform/linux/gdi/font_engine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gdi_test_support.h"

namespace {

namespace fs = std::filesystem;

// A font folder holding only some of the host's face files (as links), in a scratch folder.
class FontFolder {
 public:
  // Links the files one by one and stops at the first the host lacks, leaving its name for
  // missing(). m_path is set once the folder exists, so the destructor has nothing to remove if
  // creating it failed.
  explicit FontFolder(const std::vector<std::string>& files) {
    std::string pattern = (fs::temp_directory_path() / "camera-fonts-XXXXXX").string();
    // mkdtemp writes the final name over the XXXXXX in place, so it needs the string's own buffer.
    if (!::mkdtemp(pattern.data())) return;
    m_path = pattern;
    for (const std::string& file : files) {
      const std::optional<fs::path> source = hostFace(file);
      if (!source) {
        m_missing = file;
        return;
      }
      fs::create_symlink(*source, m_path / file);
    }
  }
  ~FontFolder() {
    std::error_code ec;
    // remove_all deletes the links and not the host's fonts they point to; ec takes a failure that
    // would otherwise be thrown from a destructor.
    if (!m_path.empty()) fs::remove_all(m_path, ec);
  }
  // A copy would delete the same folder a second time.
  FontFolder(const FontFolder&) = delete;
  FontFolder& operator=(const FontFolder&) = delete;

  // Empty when every file was found on the host.
  const std::string& missing() const { return m_missing; }
  // Naming this folder alone keeps the host's other faces out of the search.
  std::vector<std::string> folders() const { return {m_path.string()}; }

 private:
  static std::optional<fs::path> hostFace(const std::string& file) {
    for (const std::string& folder : platform::fontSearchFolders()) {
      // The first folder holding the file wins; subfolders are not searched.
      if (fs::is_regular_file(fs::path(folder) / file)) return fs::path(folder) / file;
    }
    return std::nullopt;
  }

  fs::path m_path;
  std::string m_missing;
};

LOGFONTW Request(const char16_t* face, LONG weight, BYTE italic) {
  LOGFONTW lf{};
  lf.lfHeight = -14;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  std::u16string_view name(face);
  // copy adds no terminator. The structure starts zeroed and the last element is never written, so
  // the name stays terminated.
  name.copy(reinterpret_cast<char16_t*>(lf.lfFaceName), LF_FACESIZE - 1);
  return lf;
}

TEST(FontEngine, AMissingStyleTakesTheNearestFaceThere) {
  struct Row {
    const char* what;
    std::vector<std::string> files;
    const char16_t* face;
    LONG weight;
    BYTE italic;
    const char* chosen;
  };
  const Row rows[] = {
      {"bold italic without its file: the upright bold", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
       u"Tahoma", FW_BOLD, 1, "DejaVuSans-Bold.ttf"},
      {"bold italic with neither: the regular face", {"DejaVuSans.ttf"}, u"Tahoma", FW_BOLD, 1,
       "DejaVuSans.ttf"},
      {"italic without its file: the regular face", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}, u"Tahoma",
       FW_NORMAL, 1, "DejaVuSans.ttf"},
      {"bold without its file: the regular face", {"DejaVuSans.ttf"}, u"Tahoma", FW_BOLD, 0,
       "DejaVuSans.ttf"},
      {"the exact face when it is there", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-BoldOblique.ttf"},
       u"Tahoma", FW_BOLD, 1, "DejaVuSans-BoldOblique.ttf"},
      {"monospaced bold italic stays monospaced", {"DejaVuSans.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"},
       u"Courier New", FW_BOLD, 1, "DejaVuSansMono-Bold.ttf"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FontFolder folder(row.files);
    // Stops here when the host lacks a font, so that this is not mistaken for a wrong fallback.
    ASSERT_EQ(folder.missing(), "") << "the host lacks a face file the test links";
    std::string error;
    const auto font = platform::openFont(Request(row.face, row.weight, row.italic), folder.folders(), &error);
    ASSERT_NE(font, nullptr) << error;
    // Compares the last path component, so the scratch folder's random name does not matter.
    EXPECT_EQ(fs::path(font->fileName()).filename(), row.chosen);
    const platform::Glyph& glyph = font->glyph(U'W');
    EXPECT_GT(glyph.advance, 0);
    // W has visible strokes, so an empty bitmap means the face was opened but does not draw.
    EXPECT_GT(glyph.width * glyph.height, 0) << "the fallback face draws";
  }
}

// A monospaced face is present but must not stand in for the proportional one.
TEST(FontEngine, WithoutEvenTheRegularFaceTheFontFails) {
  FontFolder folder({"DejaVuSansMono.ttf"});
  ASSERT_EQ(folder.missing(), "");
  std::string error;
  EXPECT_EQ(platform::openFont(Request(u"Tahoma", FW_BOLD, 1), folder.folders(), &error), nullptr);
  // The error names the face first asked for, bold oblique, not just the last fallback tried.
  EXPECT_NE(error.find("DejaVuSans-BoldOblique.ttf"), std::string::npos) << error;
}

}  // namespace
