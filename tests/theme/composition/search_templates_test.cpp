// The template list: the search of the device folder and the cards, the selection, added and removed files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/debug.h"
#include "platform/linux/kernel/device.h"
#include "theme/composition/theme_test_support.h"
#include "theme/theme_composition.h"

namespace theme_test {
namespace {

// Turns the entries into plain strings in list order, so that a test can compare names, order and
// count at once.
std::vector<std::u16string> Names(const std::vector<ThemeTemplate>& list) {
  std::vector<std::u16string> names;
  for (const ThemeTemplate& entry : list) names.emplace_back(static_cast<LPCWSTR>(entry.strName));
  return names;
}

// Puts two usable templates into the folder beside two files that the search has to pass over:
// broken.gif has the right name but a single frame, and notes.txt holds a good template under the
// wrong extension. A plain search therefore gives three entries, counting the built-in one.
class ThemeSearch : public ThemeTest {
 protected:
  void SetUp() override {
    ThemeTest::SetUp();
    writeTemplate("Beach.gif", TemplateLayout(320, 240));
    writeTemplate("flowers.GIF", TemplateLayout(640, 480));
    writeTemplate("broken.gif", [] {
      GifLayout layout = TemplateLayout(320, 240);
      layout.frames.resize(1);
      return layout;
    }());
    writeBytes(templatesFolder() / "notes.txt", WriteGif(TemplateLayout(320, 240)));
  }
  std::u16string builtIn() const { return static_cast<LPCWSTR>(CThemeComposition::BuiltInName()); }
};

TEST_F(ThemeSearch, ListsTheBuiltInEntryAndTheUsableFiles) {
  CThemeComposition composition(m_host);
  // Set after the composition was built, and in another case than the file on disk; the search
  // reads the name from the host when it runs.
  m_host.strFrameFile = u"FLOWERS.gif";
  EXPECT_TRUE(composition.SearchTemplates());
  const std::vector<ThemeTemplate> list = composition.Templates();
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{builtIn(), u"Beach.gif", u"flowers.GIF"}));
  // The built-in entry: the template folder, 640 x 480 over the preview, code 64.
  EXPECT_TRUE(list[0].bBuiltIn);
  EXPECT_EQ(list[0].strFolder, CWString(u"\\My Documents\\Templates"));
  EXPECT_FLOAT_EQ(list[0].fScaleX, 640.0f / 240.0f);
  EXPECT_FLOAT_EQ(list[0].fScaleY, 480.0f / 180.0f);
  EXPECT_EQ(list[0].nSizeCode, 64);
  // Folders of found files end in a backslash, while the folder of the built-in entry does not.
  // Code that joins folder and name has to cope with both.
  EXPECT_EQ(list[1].strFolder, CWString(u"\\My Documents\\Templates\\"));
  EXPECT_EQ(list[1].nSizeCode, 16);
  EXPECT_EQ(list[2].nSizeCode, 64);
  // The frame file is found without regard to case, counting the built-in entry as 0.
  EXPECT_EQ(composition.SelectedTemplate(), 2);
  // The host keeps its own spelling; the search does not replace it with the one found on disk.
  EXPECT_EQ(m_host.strFrameFile, CWString(u"FLOWERS.gif"));
}

TEST_F(ThemeSearch, WithoutUsableFilesTheBuiltInTemplateIsSelected) {
  std::filesystem::remove(templatesFolder() / "Beach.gif");
  std::filesystem::remove(templatesFolder() / "flowers.GIF");
  m_host.strFrameFile = u"Beach.gif";
  CThemeComposition composition(m_host);
  // The result says whether usable files were found, not whether the list has entries: the
  // built-in entry is there in either case. broken.gif and notes.txt are still in the folder and
  // do not count.
  EXPECT_FALSE(composition.SearchTemplates());
  EXPECT_EQ(Names(composition.Templates()), std::vector<std::u16string>{builtIn()});
  EXPECT_EQ(composition.SelectedTemplate(), 0);
  // When no usable file is found, the host's name is replaced as well as the selection.
  EXPECT_EQ(m_host.strFrameFile, CThemeComposition::BuiltInName());
}

TEST_F(ThemeSearch, AMissingFolderLeavesTheBuiltInEntry) {
  m_host.strSystemFolder = u"\\Nowhere\\Templates";
  CThemeComposition composition(m_host);
  EXPECT_FALSE(composition.SearchTemplates());
  EXPECT_EQ(composition.Templates().size(), 1u);
}

TEST_F(ThemeSearch, CardsAreSearchedOnlyWithThemeOptionBit0) {
  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", true));
  writeBytes(m_device.fs() / "Storage Card" / "My Documents" / "Templates" / "party.gif",
             WriteGif(TemplateLayout(160, 120)));
  m_host.aCards = {u"Storage Card"};
  m_host.strFrameFile = u"Party.GIF";
  CThemeComposition composition(m_host);

  EXPECT_TRUE(composition.SearchTemplates());
  EXPECT_EQ(composition.Templates().size(), 3u);
  // Party.GIF is not in the list, so the selection is 0. Usable files were found, though, so the
  // host keeps the name, and the next search can select it.
  EXPECT_EQ(composition.SelectedTemplate(), 0);

  m_host.dwThemeOption = 1;
  // The second search builds the list anew. If it added to the old one there would be more than
  // four entries.
  EXPECT_TRUE(composition.SearchTemplates());
  const std::vector<ThemeTemplate> list = composition.Templates();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[3].strName, CWString(u"party.gif"));
  EXPECT_EQ(list[3].strFolder, CWString(u"\\Storage Card\\My Documents\\Templates\\"));
  EXPECT_EQ(list[3].nSizeCode, 4);
  EXPECT_EQ(composition.SelectedTemplate(), 3);
}

TEST_F(ThemeSearch, OnlyCardFilesAlsoCount) {
  std::filesystem::remove(templatesFolder() / "Beach.gif");
  std::filesystem::remove(templatesFolder() / "flowers.GIF");
  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", true));
  writeBytes(m_device.fs() / "Storage Card" / "My Documents" / "Templates" / "party.gif",
             WriteGif(TemplateLayout(160, 120)));
  m_host.aCards = {u"Storage Card"};
  m_host.dwThemeOption = 1;
  m_host.strFrameFile = u"gone.gif";
  CThemeComposition composition(m_host);
  EXPECT_TRUE(composition.SearchTemplates());
  // A usable file on the card is enough to leave the host's name alone, even though gone.gif is
  // not in the list.
  EXPECT_EQ(m_host.strFrameFile, CWString(u"gone.gif"));
}

TEST_F(ThemeSearch, AddedFilesJoinTheListOnlyFromTheTemplateFolder) {
  CThemeComposition composition(m_host);
  // Runs before the new files are written, so they can enter the list only through
  // AddTemplateFile.
  ASSERT_TRUE(composition.SearchTemplates());
  writeTemplate("new.gif", TemplateLayout(320, 240));
  writeTemplate("new.bmp", TemplateLayout(320, 240));
  // A usable template with the same name as the one added later, so it is the folder alone that
  // keeps it out.
  writeBytes(m_device.fs() / "Elsewhere" / "new.gif", WriteGif(TemplateLayout(320, 240)));

  struct AddCase {
    const char16_t* pszPath;
    bool bAdded;
  };
  // Refused paths come first: a wrong folder, a wrong extension, a single frame and a missing
  // file. The last row is accepted although its folder is written in another case.
  const AddCase kCases[] = {
      {u"\\Elsewhere\\new.gif", false},
      {u"\\My Documents\\Templates\\new.bmp", false},
      {u"\\My Documents\\Templates\\broken.gif", false},
      {u"\\My Documents\\Templates\\missing.gif", false},
      {u"\\my documents\\TEMPLATES\\new.gif", true},
  };
  size_t nExpected = composition.Templates().size();
  for (const AddCase& c : kCases) {
    // Copies each 16-bit character into a char, which works because these paths are plain ASCII.
    SCOPED_TRACE(std::string(c.pszPath, c.pszPath + std::char_traits<char16_t>::length(c.pszPath)));
    composition.AddTemplateFile(c.pszPath);
    if (c.bAdded) ++nExpected;
    EXPECT_EQ(composition.Templates().size(), nExpected);
  }
  EXPECT_EQ(composition.Templates().back().strName, CWString(u"new.gif"));
  // The same file written again stays one entry.
  composition.AddTemplateFile(u"\\My Documents\\Templates\\new.gif");
  EXPECT_EQ(composition.Templates().size(), nExpected);
}

TEST_F(ThemeSearch, RemovingAnEntryKeepsTheSelectionOnItsTemplate) {
  writeTemplate("zoo.gif", TemplateLayout(320, 240));
  m_host.strFrameFile = u"zoo.gif";
  CThemeComposition composition(m_host);
  ASSERT_TRUE(composition.SearchTemplates());
  // zoo.gif stands behind the built-in entry, Beach.gif and flowers.GIF.
  ASSERT_EQ(composition.SelectedTemplate(), 3);

  // The folder and the full file name both have to match, so neither of these two calls may take
  // Beach.gif off the list.
  composition.RemoveTemplateFile(u"\\Elsewhere\\Beach.gif");
  composition.RemoveTemplateFile(u"\\My Documents\\Templates\\Beach.txt");
  EXPECT_EQ(composition.Templates().size(), 4u);

  // Beach.gif was entry 1, in front of the selected entry 3, so the selection has to move down to
  // 2 to stay on zoo.gif. The file itself is still on disk; the removal concerns the list.
  composition.RemoveTemplateFile(u"\\My Documents\\Templates\\BEACH.gif");
  EXPECT_EQ(Names(composition.Templates()),
            (std::vector<std::u16string>{builtIn(), u"flowers.GIF", u"zoo.gif"}));
  EXPECT_EQ(composition.SelectedTemplate(), 2);
  EXPECT_EQ(m_host.strFrameFile, CWString(u"zoo.gif"));

  // Removing the selected template falls back to the built-in one.
  composition.RemoveTemplateFile(u"\\My Documents\\Templates\\zoo.gif");
  EXPECT_EQ(composition.SelectedTemplate(), 0);
  EXPECT_EQ(m_host.strFrameFile, CThemeComposition::BuiltInName());
}

TEST_F(ThemeSearch, SelectingAnEntrySetsTheFrameFileAndFolder) {
  CThemeComposition composition(m_host);
  ASSERT_TRUE(composition.SearchTemplates());
  EXPECT_TRUE(composition.SelectTemplate(1));
  EXPECT_EQ(m_host.strFrameFile, CWString(u"Beach.gif"));
  EXPECT_EQ(m_host.strTemplateFolder, CWString(u"\\My Documents\\Templates\\"));
  // The valid entries are 0 to 2. A refused index leaves the earlier selection in place, as the
  // last line checks.
  EXPECT_FALSE(composition.SelectTemplate(3));
  EXPECT_FALSE(composition.SelectTemplate(-1));
  EXPECT_EQ(composition.SelectedTemplate(), 1);
}

// A trace file that cannot be opened gives an empty string, and the searches for the two trace
// lines then fail.
std::string ReadTrace() {
  std::ifstream in(platform::deviceTracePath());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The search thread shares the list with the UI thread.
class ThemeSearchThreads : public ThemeSearch {};

TEST_F(ThemeSearchThreads, TheThreadBuildsTheListBetweenItsTraces) {
  m_host.strFrameFile = u"beach.gif";
  CThemeComposition composition(m_host);
  // Before a search has been started the state already counts as done, so code that waits for it
  // does not hang.
  EXPECT_EQ(composition.IsSearchDone(), 1);
  ASSERT_TRUE(composition.StartTemplateSearch());
  // A second start while a search may still run is harmless: the list comes out once.
  EXPECT_TRUE(composition.StartTemplateSearch());
  // Stopping lets the running search finish: the complete list is expected straight afterwards.
  composition.StopTemplateSearch();
  EXPECT_EQ(composition.IsSearchDone(), 1);
  EXPECT_EQ(Names(composition.Templates()),
            (std::vector<std::u16string>{builtIn(), u"Beach.gif", u"flowers.GIF"}));
  EXPECT_EQ(composition.SelectedTemplate(), 1);
  const std::string trace = ReadTrace();
  const size_t nEnter = trace.find("Enter SearchTemplate Thread");
  const size_t nLeave = trace.find("Leave SearchTemplate Thread");
  // Both positions are asserted before they are compared. npos is the largest value, so a missing
  // leave line would otherwise pass as coming after the enter line.
  ASSERT_NE(nEnter, std::string::npos);
  ASSERT_NE(nLeave, std::string::npos);
  EXPECT_LT(nEnter, nLeave);
}

TEST_F(ThemeSearchThreads, ListChangesWaitForTheSearch) {
  // Many files make it likely that the search is still running when the next calls arrive.
  for (int i = 0; i < 20; ++i) writeTemplate("many" + std::to_string(i) + ".gif", TemplateLayout(320, 240));
  writeTemplate("late.gif", TemplateLayout(320, 240));
  CThemeComposition composition(m_host);
  // Set before the thread starts, so the host is not changed while the search may be reading it.
  m_host.strTemplateFolder = m_host.strSystemFolder;
  ASSERT_TRUE(composition.StartTemplateSearch());
  // The notification of a new file arrives while the search runs: the entry is added after it.
  composition.AddTemplateFile(u"\\My Documents\\Templates\\extra.gif");  // not there: nothing
  // late.gif is still on disk. If the removal did not wait, it could find no entry yet, and the
  // search would list the file afterwards.
  composition.RemoveTemplateFile(u"\\My Documents\\Templates\\late.gif");
  // Checked without stopping the search first, so it was the list change that waited for the end.
  EXPECT_EQ(composition.IsSearchDone(), 1);
  const std::vector<std::u16string> names = Names(composition.Templates());
  EXPECT_EQ(names.size(), 23u);  // built-in, Beach, flowers, 20 of many; late removed
  EXPECT_EQ(std::count(names.begin(), names.end(), u"late.gif"), 0);
}

TEST_F(ThemeSearchThreads, AnAbortedSearchCanRunAgain) {
  for (int i = 0; i < 30; ++i) writeTemplate("many" + std::to_string(i) + ".gif", TemplateLayout(320, 240));
  CThemeComposition composition(m_host);
  ASSERT_TRUE(composition.StartTemplateSearch());
  // How far the search got depends on timing, so the list is not examined here; the test asks only
  // that the search has ended.
  composition.AbortTemplateSearch();
  EXPECT_EQ(composition.IsSearchDone(), 1);
  // The stop flag does not outlive the aborted search.
  ASSERT_TRUE(composition.StartTemplateSearch());
  composition.StopTemplateSearch();
  // The built-in entry, Beach.gif, flowers.GIF and the 30 new files. A stop request left over from
  // the abort would cut this search short and give fewer.
  EXPECT_EQ(composition.Templates().size(), 33u);
}

}  // namespace
}  // namespace theme_test
