// The program's boxes as the user meets them: one at a time, error codes shown by their message,
// and the storage choice answered with the arrows, Return and taps on its entries.
#include <string>

#include "../modes/app_fixture.h"
#include "app/app_string_ids.h"
#include "platform/linux/kernel/device_control.h"

namespace app_test {
namespace {

constexpr LPCWSTR kCardMessagePath = u"Software\\Tarsk\\Camera\\General\\EnableStorageCardPlugInMsg";

CWString Text(UINT nId) {
  return CWString(MAKEINTRESOURCEW(nId));
}

class MessageBoxesTest : public AppTest {
 protected:
  OsdMsgBoxContent Box() { return App().m_pMsgBox->Content(); }
  // An arrow as the user presses it: the key that the grip remap turns into nKey.
  void Arrow(UINT nKey) {
    Sleep(20);  // past the key-repeat interval
    KeyDown(App().RemapArrowKey(nKey));
  }
};

TEST_F(MessageBoxesTest, ASecondBoxWaitsForNoneAndIsTracedExceptInReviewWhereItReplacesTheFirst) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_nLastError = LAST_ERROR_CAPTURE;
  App().ShowOsdErrorBox(IDS_NO_SPACE_PICTURE, 0, ERR_DISK_FULL);
  ASSERT_TRUE(HasMode(CM_MSGBOX));
  const CWString strFirst = App().m_pMsgBox->Body();

  // Outside review the open box keeps the screen; the refused ones are in the trace with their text.
  EXPECT_FALSE(App().ShowMessageBox(IDS_NOTE_CAPTION, IDS_CHOOSER_FAILED, 0, CWString(), BOX_BUTTONS_OK, 0));
  EXPECT_FALSE(App().ShowChoiceBox(IDS_NOTE_CAPTION, IDS_CARD_INSERTED, BOX_BUTTONS_OK_CANCEL, 5, false));
  EXPECT_EQ(App().m_pMsgBox->Body(), strFirst);
  EXPECT_EQ(App().m_nBoxReason, 0);
  const std::string refused = "[Cam-AP] : box refused, box \"Camera\" is open : title 35013, text 35026";
  EXPECT_TRUE(TraceHas(refused)) << Trace();
  std::string chooser;
  for (WCHAR ch : std::u16string(static_cast<LPCWSTR>(Text(IDS_CHOOSER_FAILED))))
    chooser += static_cast<char>(ch);
  EXPECT_TRUE(TraceHas(chooser)) << chooser;

  // In review a message takes the place of the open box.
  App().SetModeFlags(CM_REVIEW, true);
  EXPECT_TRUE(App().ShowMessageBox(IDS_NOTE_CAPTION, IDS_CHOOSER_FAILED, 0, CWString(), BOX_BUTTONS_OK, 0));
  EXPECT_EQ(App().m_pMsgBox->Body(), Text(IDS_CHOOSER_FAILED));
  EXPECT_EQ(Box().aButtons.size(), 1u);
  EXPECT_EQ(Box().aButtons[0].nStringId, IDS_BOX_OK);
  // A choice never replaces a box.
  EXPECT_FALSE(App().ShowChoiceBox(IDS_NOTE_CAPTION, IDS_CARD_INSERTED, BOX_BUTTONS_OK_CANCEL, 5, false));
  App().SetModeFlags(CM_REVIEW, false);
  App().CloseOsdMessageBox();

  // The menu gives way to a message but refuses a choice.
  App().SetModeFlags(CM_MENU, true);
  EXPECT_FALSE(App().ShowChoiceBox(IDS_NOTE_CAPTION, IDS_CARD_INSERTED, BOX_BUTTONS_OK_CANCEL, 5, false));
  EXPECT_FALSE(HasMode(CM_MSGBOX));
  EXPECT_TRUE(App().ShowMessageBox(IDS_NOTE_CAPTION, IDS_CHOOSER_FAILED, 0, CWString(), BOX_BUTTONS_OK, 0));
  EXPECT_FALSE(HasMode(CM_MENU));
  EXPECT_TRUE(HasMode(CM_MSGBOX));

  // A request of another program takes the screen from the box: nothing of it stays behind to
  // refuse the next one.
  App().SetModeFlags(CM_IPC, true);
  App().m_nPendingRequest = -1;
  App().OnProcessRequest();
  EXPECT_FALSE(HasMode(CM_MSGBOX));
  EXPECT_FALSE(App().m_pMsgBox->IsShown());
  App().SetModeFlags(CM_IPC, false);
  EXPECT_TRUE(App().ShowMessageBox(IDS_NOTE_CAPTION, IDS_CHOOSER_FAILED, 0, CWString(), BOX_BUTTONS_OK, 0));
}

TEST_F(MessageBoxesTest, AnErrorCodeShowsItsMessageAndOnlyACodeWithoutOneShowsNumbers) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  struct Case {
    const char* pszName;
    UINT nText;
    UINT nSecond;
    int nCode;
    CWString strBody;
  };
  const CWString strSaved = Text(IDS_NO_SPACE_PICTURE);
  const Case cases[] = {
      {"storage full", IDS_NO_SPACE_PICTURE, 0, ERR_DISK_FULL, strSaved + u" " + Text(ERR_DISK_FULL)},
      {"two texts and a message code", IDS_NO_SPACE_PICTURE, IDS_NO_FREE_NAME, ERR_DISK_FULL,
       strSaved + u" " + Text(IDS_NO_FREE_NAME) + u" " + Text(ERR_DISK_FULL)},
      {"a driver code", IDS_PREVIEW_FAILED, 0, -7, Text(IDS_PREVIEW_FAILED) + u" (-7, 2006)"},
      {"no code", IDS_STILL_START_FAILED, 0, 0, Text(IDS_STILL_START_FAILED)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    App().m_nLastError = LAST_ERROR_CAPTURE;
    App().ShowOsdErrorBox(c.nText, c.nSecond, c.nCode);
    ASSERT_TRUE(HasMode(CM_MSGBOX));
    EXPECT_EQ(Box().strCaption, Text(IDS_APP_CAPTION));
    EXPECT_EQ(std::u16string(static_cast<LPCWSTR>(Box().strBody)),
              std::u16string(static_cast<LPCWSTR>(c.strBody)));
    EXPECT_EQ(Box().aButtons.size(), 1u);
    App().CloseOsdMessageBox();
  }
}

TEST_F(MessageBoxesTest, TheStorageChoiceIsAnsweredWithTheArrowsReturnAndTaps) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_TRUE(platform::setCardInserted());
  ASSERT_TRUE(RegWriteDword(kCardMessagePath, 1, HKEY_LOCAL_MACHINE));
  App().m_bStartupChecked = 1;
  ASSERT_TRUE(App().ShowChoiceBox(IDS_NOTE_CAPTION, IDS_CARD_INSERTED, BOX_BUTTONS_OK_CANCEL, 5, false));
  // The storages as options, the current one focused, OK and Cancel, the check box.
  OsdMsgBoxContent box = Box();
  ASSERT_EQ(box.aOptions.size(), 2u);
  EXPECT_EQ(box.aOptions[1].strText, CWString(u"Storage Card"));
  EXPECT_EQ(box.nFocusedItem, 19005);
  ASSERT_EQ(box.aButtons.size(), 2u);
  EXPECT_TRUE(box.bHasCheckBox);
  // The preview stops behind the box.
  EXPECT_EQ(App().BaseModeBits(), CM_IDLE);

  // Down to the card, back up past the first entry to the check box, and down again to the card.
  Arrow(VK_DOWN);
  EXPECT_EQ(Box().nFocusedItem, 19006);
  Arrow(VK_UP);
  Arrow(VK_LEFT);
  EXPECT_EQ(Box().nFocusedItem, 20008);
  Arrow(VK_RIGHT);
  Arrow(VK_RIGHT);
  EXPECT_EQ(Box().nFocusedItem, 19006);
  // The first Return selects the card, the second chooses it.
  KeyDown(VK_RETURN);
  ASSERT_TRUE(HasMode(CM_MSGBOX));
  EXPECT_TRUE(Box().aOptions[1].bSelected);
  KeyDown(VK_RETURN);
  EXPECT_FALSE(HasMode(CM_MSGBOX)) << Trace();
  EXPECT_EQ(App().m_prefs.nStorageIndex(), 1);

  // A tap on the check box marks it; a tap on Cancel answers with the mark.
  App().m_prefs.SetStorageIndex(0);
  ASSERT_TRUE(App().ShowChoiceBox(IDS_NOTE_CAPTION, IDS_CARD_INSERTED, BOX_BUTTONS_OK_CANCEL, 5, false));
  EXPECT_EQ(App().OnCommand(20008, 0, 0), 0);
  Pump();
  EXPECT_TRUE(App().m_pMsgBox->IsChecked());
  EXPECT_TRUE(HasMode(CM_MSGBOX));
  // Entries the box does not show are no command.
  EXPECT_EQ(App().OnCommand(19007, 0, 0), 1);
  EXPECT_EQ(App().OnCommand(20004, 0, 0), 0);
  Pump();
  EXPECT_FALSE(HasMode(CM_MSGBOX));
  DWORD dw = 0;
  ASSERT_TRUE(RegReadDword(kCardMessagePath, &dw, HKEY_LOCAL_MACHINE));
  EXPECT_EQ(dw, 4u);
  EXPECT_EQ(App().m_prefs.nStorageIndex(), 0);
  // The answer brings the preview back.
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
}

}  // namespace
}  // namespace app_test
