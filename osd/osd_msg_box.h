// IOsdMsgBox and COsdMsgBox: the on-screen message, choice and option boxes, made of main-panel items.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "base/wstring.h"
#include "platform/windef.h"

class COsdPanel;

// The box's items in the main panel.
inline constexpr LONG OSD_BOX_TITLE = 19000;
inline constexpr LONG OSD_BOX_BODY = 19004;
inline constexpr LONG OSD_BOX_CHOICE_LINE = 19001;  // 19001-19003, markers 20005-20007
inline constexpr LONG OSD_BOX_CHOICE_MARKER = 20005;
inline constexpr LONG OSD_BOX_OPTION_LINE = 19005;  // 19005-19008, markers 20009-20012
inline constexpr LONG OSD_BOX_OPTION_MARKER = 20009;
inline constexpr LONG OSD_BOX_BUTTON_OF_3 = 20000;  // 20000-20002; 20002 alone is the single button
inline constexpr LONG OSD_BOX_BUTTON_OF_2 = 20003;  // 20003-20004
inline constexpr LONG OSD_BOX_CHECK = 20008;
inline constexpr int OSD_BOX_CHOICE_LINES = 3;
inline constexpr int OSD_BOX_OPTION_LINES = 4;
inline constexpr int OSD_BOX_MAX_BUTTONS = 3;
inline constexpr int OSD_BOX_FOCUS_PLACES = 10;

// Button labels (string ids); a button answers with its label's id.
inline constexpr int IDS_BOX_SELECT = 35006;
inline constexpr int IDS_BOX_CANCEL = 35007;
inline constexpr int IDS_BOX_OK = 35008;
inline constexpr int IDS_BOX_NO = 35010;
inline constexpr int IDS_BOX_YES = 35011;
inline constexpr int IDS_BOX_CLOSE = 35012;

// Answers of Activate besides button ids and option values: the box stays open for these.
inline constexpr int OSD_BOX_RESULT_NONE = 0;        // no box, or nothing focused
inline constexpr int OSD_BOX_RESULT_SELECTED = -1;   // an option became the selected one
inline constexpr int OSD_BOX_RESULT_CHECKED = -2;    // the check box is now checked
inline constexpr int OSD_BOX_RESULT_UNCHECKED = -3;  // the check box is now clear

// Kinds of the focus list's entries.
inline constexpr int OSD_BOX_ENTRY_OPTION = 1;
inline constexpr int OSD_BOX_ENTRY_BUTTON = 2;
inline constexpr int OSD_BOX_ENTRY_CHECK = 3;

// MoveFocus: the next or previous entry (wrapping through the ten places); any other value is the
// item id of the entry to focus.
inline constexpr LONG OSD_BOX_FOCUS_NEXT = 1;
inline constexpr LONG OSD_BOX_FOCUS_PREVIOUS = -1;

// Box modes.
inline constexpr int OSD_BOX_MODE_CHOICE = 1;  // choice and option boxes
inline constexpr int OSD_BOX_MODE_MESSAGE = 2;

// The buttons (string ids, in order) of a caller's button type: 1 OK; 4 Yes, No; 32 OK, Cancel
// (choice boxes only); 64 Cancel (message boxes only); any other type Close.
struct OsdBoxButtons {
  std::array<int, OSD_BOX_MAX_BUTTONS> anIds{};
  int nCount = 0;
  std::span<const int> Ids() const { return {anIds.data(), static_cast<size_t>(nCount)}; }
};
OsdBoxButtons BoxButtonsForType(int nType, bool bChoice);

// An option line as the caller gives it: its text and the value an answer carries.
struct OsdBoxOption {
  CWString strText;
  int nValue = 0;
};

// What an open box shows, as data: for the device's box listing and for tests.
struct OsdBoxButtonInfo {
  LONG nItemId = 0;
  int nStringId = 0;
  CWString strLabel;
};
struct OsdBoxOptionInfo {
  LONG nItemId = 0;
  int nValue = 0;
  CWString strText;
  bool bSelected = false;
};
struct OsdMsgBoxContent {
  bool bShown = false;
  int nMode = 0;
  CWString strCaption;
  CWString strBody;  // as given, before the wrap
  std::vector<OsdBoxButtonInfo> aButtons;
  std::vector<OsdBoxOptionInfo> aOptions;
  bool bHasCheckBox = false;
  CWString strCheckBox;
  bool bChecked = false;
  LONG nFocusedItem = 0;  // 0: nothing focused
};

// The on-screen box: modal for the camera while shown (the application's mode word carries
// CM_MSGBOX). Owned by the application object; every call on the window's thread. Texts given as
// ids are loaded from the string table; an id of 0 stands for no text.
class IOsdMsgBox {
 public:
  virtual ~IOsdMsgBox() = default;

  // A message: the body is the body text, the second body text and the extra text, each after a
  // space; buttons as given (1-3 shown, more are ignored); a check box when nCheckBoxId is set.
  virtual void ShowMessage(UINT nTitleId, UINT nBodyId, UINT nSecondBodyId, const CWString& strExtra,
                           std::span<const int> anButtons, UINT nCheckBoxId, bool bTransparent) = 0;
  // Up to three option lines without a body, then the buttons; the first option is selected.
  virtual void ShowChoice(UINT nTitleId, std::span<const OsdBoxOption> aOptions,
                          std::span<const int> anButtons, bool bTransparent) = 0;
  // A body, up to four option lines (none when bWithoutOptions), the buttons and the check box;
  // nFocusedOption (beyond the options: 0) is focused and selected.
  virtual void ShowOptionBox(bool bTransparent, UINT nTitleId, UINT nBodyId, int nFocusedOption,
                             std::span<const OsdBoxOption> aOptions, std::span<const int> anButtons,
                             UINT nCheckBoxId, bool bWithoutOptions) = 0;
  // Replaces the body of the message shown (wrapped and announced again, the entries stay); a
  // progress text changes this way. Nothing without a message.
  virtual void UpdateBody(const CWString& strBody) = 0;
  // OSD_BOX_FOCUS_NEXT, OSD_BOX_FOCUS_PREVIOUS or the item id of an entry. False when nothing
  // moved (no box, or no such entry).
  virtual bool MoveFocus(LONG nHow) = 0;
  // The answer of the focused entry (see OSD_BOX_RESULT_*, the button ids and the option values).
  [[nodiscard]] virtual int Activate() = 0;
  // Hides the box and puts back what its items had before it was shown. Nothing when hidden.
  virtual void Close() = 0;
  // Paints the frame into the composition where it meets rcPaint (window coordinates, mapped to
  // the logical ones as the panel maps them for its items); the items paint themselves with the
  // panel, after this.
  virtual void Paint(HDC hdc, const RECT& rcPaint) = 0;
  // The frame for the grip (1 normal, 3 turned, 0 unturned), on a screen of nWidth x nHeight.
  virtual void LayoutForOrientation(int nWidth, int nHeight, int nGrip, int nReset) = 0;

  [[nodiscard]] virtual bool IsShown() const = 0;
  [[nodiscard]] virtual bool IsChecked() const = 0;
  [[nodiscard]] virtual OsdMsgBoxContent Content() const = 0;
  [[nodiscard]] virtual const CWString& Caption() const = 0;
  [[nodiscard]] virtual const CWString& Body() const = 0;
};

// The box of the main panel. Create it with the panel before the panel is built (the panel's
// items are looked up at each show); the panel outlives the box.
class COsdMsgBox final : public IOsdMsgBox {
 public:
  static constexpr RECT FRAME = {40, 29, 200, 291};
  static constexpr RECT REDUCED_FRAME = {56, 29, 200, 291};  // without the check box's strip
  static constexpr LONG CHECK_STRIP = 16;
  static constexpr int FRAME_LINES = 5;

  // The four colours under "SOFTWARE\Tarsk\Camera\OSDMenu\" (HKLM).
  static constexpr COLORREF DEFAULT_BACKGROUND = 0xE4BB9B;  // "MsgBoxBK"
  static constexpr COLORREF DEFAULT_FRAME = 0xAE4F05;       // "MsgBoxFrame"
  static constexpr COLORREF DEFAULT_FOCUS = 0xAE4F05;       // "MsgBoxButton"
  static constexpr COLORREF DEFAULT_TITLE_TEXT = 0xFFFFFF;  // "MsgBoxTxtTile"
  static constexpr COLORREF BUTTON_FRAME = 0x000008;

  explicit COsdMsgBox(COsdPanel& panel);
  ~COsdMsgBox() override;
  COsdMsgBox(const COsdMsgBox&) = delete;
  COsdMsgBox& operator=(const COsdMsgBox&) = delete;
  // Reads the colours and sets the rectangles.
  void Create();

  void ShowMessage(UINT nTitleId, UINT nBodyId, UINT nSecondBodyId, const CWString& strExtra,
                   std::span<const int> anButtons, UINT nCheckBoxId, bool bTransparent) override;
  void ShowChoice(UINT nTitleId, std::span<const OsdBoxOption> aOptions, std::span<const int> anButtons,
                  bool bTransparent) override;
  void ShowOptionBox(bool bTransparent, UINT nTitleId, UINT nBodyId, int nFocusedOption,
                     std::span<const OsdBoxOption> aOptions, std::span<const int> anButtons, UINT nCheckBoxId,
                     bool bWithoutOptions) override;
  void UpdateBody(const CWString& strBody) override;
  bool MoveFocus(LONG nHow) override;
  int Activate() override;
  void Close() override;
  void Paint(HDC hdc, const RECT& rcPaint) override;
  void LayoutForOrientation(int nWidth, int nHeight, int nGrip, int nReset) override;

  bool IsShown() const override { return m_bShown; }
  bool IsChecked() const override { return m_bChecked; }
  OsdMsgBoxContent Content() const override;
  const CWString& Caption() const override { return m_strCaption; }
  const CWString& Body() const override { return m_strBody; }

  // Logical OSD coordinates, as laid out for the grip.
  const RECT& FrameRect() const { return m_rcFrame; }
  const RECT& ReducedRect() const { return m_rcReduced; }
  // The rectangle Paint frames (the frame with the check box, else the reduced one), in the
  // composition's logical coordinates like the items; empty while hidden.
  RECT PaintedRect() const;
  // The body's text as the item draws it: wrapped into lines that fit the item.
  const CWString& WrappedBody() const { return m_strWrapped; }

 private:
  struct Entry {
    LONG nItemId = 0;
    bool bPresent = false;
    int nKind = 0;
    int nValue = 0;
  };
  struct SavedItem {
    LONG nItemId;
    DWORD dwFlags;
  };
  struct MovedItem {
    LONG nItemId;
    POINT pt0;
    POINT pt2;
  };

  // The single point where every show begins and the one where it is complete.
  void BeginShow(int nMode, UINT nTitleId, bool bTransparent);
  void Opened();
  // The shown box as the device lists it (platform/program_boxes.h), so scripts see and answer
  // it as a user does; Announce again after every change of focus, selection or check mark.
  void Announce();
  void Withdraw();
  void SetBody(const CWString& strText, LONG nLinesHeight);
  // The height of a body line in the body item's font; 0 without the item.
  LONG BodyLineHeight() const;
  void AddButtons(std::span<const int> anButtons);
  void AddCheckBox(UINT nCheckBoxId);
  int AddEntry(LONG nItemId, int nKind, int nValue);
  void SetFocus(int nPlace);
  // Focuses nPlace, or the first entry after it when that place is empty.
  void FocusFirst(int nPlace);
  void StyleEntry(int nPlace, bool bFocused);
  void SelectOption(int nPlace);
  void ShowItem(LONG nId, bool bShow);
  void SetShadow(LONG nId, bool bShadow);
  // Moves an item by (dx, dy) in the normal grip (mirrored in the turned one), remembering its
  // places for Close.
  void MoveItem(LONG nId, LONG dx, LONG dy);
  // The marker of an option line, 0 for any other item.
  static LONG MarkerOf(LONG nLineId);
  static CWString LoadText(UINT nId);

  COsdPanel& m_panel;
  DWORD m_dwAnnouncedId = 0;  // the device's id of the shown box, 0 while none is announced
  RECT m_rcFrame = FRAME;
  RECT m_rcReduced = REDUCED_FRAME;
  std::array<Entry, OSD_BOX_FOCUS_PLACES> m_aFocus{};
  int m_nFocus = -1;
  int m_nSelected = 0;
  int m_nMode = 0;
  bool m_bShown = false;
  bool m_bChecked = false;
  bool m_bTransparent = false;
  std::vector<SavedItem> m_aSavedFlags;
  std::vector<MovedItem> m_aMoved;
  COLORREF m_crBackground = DEFAULT_BACKGROUND;
  COLORREF m_crFrame = DEFAULT_FRAME;
  COLORREF m_crFocus = DEFAULT_FOCUS;
  COLORREF m_crTitleText = DEFAULT_TITLE_TEXT;
  CWString m_strCaption;
  CWString m_strBody;
  CWString m_strWrapped;
  CWString m_strCheckBox;
  std::array<CWString, OSD_BOX_FOCUS_PLACES> m_astrEntryText;
};

// Breaks strText into lines of at most nWidth pixels in hdc's font: at spaces, after backslashes,
// and inside a run that is wider than a line on its own. At most nMaxLines lines are kept (0: all);
// a cut text ends its last line with "...". The lines are joined with "\n". FALSE when a
// measurement fails (strText is then left as it was).
BOOL WrapBoxText(HDC hdc, LONG nWidth, int nMaxLines, CWString& strText);
