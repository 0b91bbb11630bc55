// CZOCameraApp: the one application object that holds the whole state of the program.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <span>
#include <vector>

#include "app/app_defs.h"
#include "app/app_threads.h"
#include "app/capture_profile.h"
#include "app/gps_host.h"
#include "app/capture_service_host.h"
#include "app/memory_pool.h"
#include "app/osd_managers.h"
#include "app/preference_values.h"
#include "app/review_glue.h"
#include "app/series_host.h"
#include "app/theme_host.h"
#include "base/unique_handle.h"
#include "base/wstring.h"
#include "camera/camera_driver_binding.h"
#include "camera/camera_host.h"
#include "camera/camera_session.h"
#include "camera/gps_position.h"
#include "camera/capture_service.h"
#include "camera/preview.h"
#include "camera/storage_host.h"
#include "camera/still_capture.h"
#include "camera/panorama_strip.h"
#include "camera/still_series.h"
#include "camera/still_shot.h"
#include "camera/storage_manager.h"
#include "media/review_sender.h"
#include "media/sound_host.h"
#include "media/sound_player.h"
#include "media/video_recorder.h"
#include "osd/osd_display.h"
#include "osd/osd_host.h"
#include "platform/gpsapi.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/windef.h"
#include "theme/theme_composition.h"

struct COPYDATASTRUCT;

// What the command line replaced, so that a capture request can put it back and the stored profile
// keeps the user's own values.
struct CmdLineOverride {
  int nProfileIndex = -1;  // profile index at start under "-tarskipc", else -1
  int nCaptureFormat = 0;  // the capture format the command line replaced
  int nCaptureSize = 0;    // the capture size (active camera) the command line replaced
  int bRecordAudio = 0;    // the record-with-audio bit the command line replaced
  // Which of the three were replaced, and in which profile.
  int nReplacedProfile = -1;
  bool bFormatReplaced = false;
  bool bSizeReplaced = false;
  bool bAudioReplaced = false;
};

// View-state word bits.
inline constexpr DWORD VS_CAMERA_VIEW = 1u << 0;
inline constexpr DWORD VS_DIRECT_DRAW = 1u << 13;
inline constexpr DWORD VS_CAMERA_DISABLED = 1u << 14;
inline constexpr DWORD VS_BIT15 = 1u << 15;
inline constexpr DWORD VS_CAPTURE_PROGRESS = 3u << 20;
inline constexpr DWORD VS_FIRST_FRAME_READY = 1u << 23;
inline constexpr DWORD VS_SELFTIMER_SOUND = 1u << 24;
inline constexpr DWORD VS_DRAW_FAILED = 1u << 25;
inline constexpr DWORD VS_FLASH_LIGHT = 1u << 30;
inline constexpr DWORD VS_SAVE_THE_SAME_NAME = 1u << 31;
// Bits that survive LoadSettings' reset of the view state.
inline constexpr DWORD VS_KEEP_ON_LOAD =
    (0xFu << 1) | (1u << 13) | (1u << 15) | (1u << 24) | (1u << 25) | (1u << 30) | (1u << 31);
using ViewStateCaptureType = BitField<5, 8>;
using ViewStateIpcResult = BitField<26, 4>;

// Run-flags word bits.
inline constexpr DWORD RF_CAP_KEY_DELAY = 1u << 0;
inline constexpr DWORD RF_SUPPORT_DATE_STAMP = 1u << 1;
inline constexpr DWORD RF_ZOOM_ONE_DECIMAL = 1u << 7;
inline constexpr DWORD RF_DATE_FOLDER = 1u << 8;
inline constexpr DWORD RF_POWER_KEY_PRESSED = 1u << 9;
inline constexpr DWORD RF_ACTIVATED_ONCE = 1u << 11;
inline constexpr DWORD RF_FRAME_RATE_INFO = 1u << 12;
inline constexpr DWORD RF_BOX_CHECK_MARK = 1u << 24;
using RunFlagsPanoramaIndex = BitField<2, 5>;
using RunFlagsRequestKind = BitField<13, 3>;
using RunFlagsReviewAction = BitField<16, 6, true>;
using RunFlagsActiveCamera = BitField<22, 2>;

inline constexpr int ACTIVE_CAMERA_MAIN = 1;
inline constexpr int ACTIVE_CAMERA_SECOND = 2;
inline constexpr DWORD SENSOR_SECOND_CAMERA = 0x1000;

// Review actions (nReviewAction).
inline constexpr int AS_BACK_TO_REVIEW = 0;
inline constexpr int AS_IPC_ACCEPT = 4;

// Capture-buffer flags of CalMemRequired, AllocateBuffer and PrepareBuffer.
inline constexpr DWORD BUF_SAVE = 0x1;
inline constexpr DWORD BUF_PREVIEW = 0x2;
inline constexpr DWORD BUF_VIEW = 0x4;
inline constexpr DWORD BUF_STAMP = 0x8;
inline constexpr DWORD BUF_TYPE_SPECIFIC = 0x10;

// The address space reserved for the capture buffers.
inline constexpr size_t MEMORY_POOL_SIZE = 0x800000;

// The application object. Constructed before WinMain (making no platform call) and destroyed
// after it. Everything runs on the UI thread except where a member says otherwise.
class CZOCameraApp final : public ICameraHost,
                           public IOsdHost,
                           public IStorageHost,
                           public ISoundHost,
                           public IStillShotHost,
                           public IRecordHost {
 public:
  CZOCameraApp();
  ~CZOCameraApp() override;
  CZOCameraApp(const CZOCameraApp&) = delete;
  CZOCameraApp& operator=(const CZOCameraApp&) = delete;

  // ---- Words and state ----
  DWORD CurrentMode() const { return m_dwCurrentMode; }
  DWORD BaseModeBits() const { return m_dwCurrentMode & CM_BASE_MASK; }
  void SetBaseMode(DWORD dwBase) { m_dwCurrentMode = (m_dwCurrentMode & ~CM_BASE_MASK) | dwBase; }
  void SetModeFlags(DWORD dwFlags, bool bOn) {
    m_dwCurrentMode = bOn ? (m_dwCurrentMode | dwFlags) : (m_dwCurrentMode & ~dwFlags);
  }
  BOOL IsFirstFrameReady() const { return (m_dwViewState & VS_FIRST_FRAME_READY) != 0; }
  bool IsCameraDisabled() const { return (m_dwViewState & VS_CAMERA_DISABLED) != 0; }
  void SetCameraDisabled(bool b) { SetViewStateBits(VS_CAMERA_DISABLED, b); }
  // Sets or clears bits of the view-state word in one step (the driver threads write it too).
  void SetViewStateBits(DWORD dwBits, bool bOn) {
    if (bOn)
      m_dwViewState.fetch_or(dwBits);
    else
      m_dwViewState.fetch_and(~dwBits);
  }
  void SetViewCaptureType(DWORD dwType);
  int IpcResult() const { return ViewStateIpcResult::Get(m_dwViewState); }
  void SetIpcResult(int n);
  // The auto-focus word: every change is one atomic step, the events thread changes it too.
  DWORD AutoFocusState() const { return m_dwAFState; }
  void SetAutoFocusBits(DWORD dwBits) { m_dwAFState.fetch_or(dwBits); }
  void ClearAutoFocusBits(DWORD dwBits) { m_dwAFState.fetch_and(~dwBits); }
  int ActiveCameraSlot() const {
    return ActiveCamera() == ACTIVE_CAMERA_SECOND ? CAMERA_SLOT_SECOND : CAMERA_SLOT_MAIN;
  }
  int ReviewAction() const { return RunFlagsReviewAction::Get(m_dwRunFlags); }
  void SetReviewAction(int n) { RunFlagsReviewAction::Set(m_dwRunFlags, n); }
  BOOL IsActivate() const { return m_bActive; }

  // The current profile, or null when the table is empty (LoadCaptureProfiles always makes one).
  CaptureProfile* CurrentCaptureProfile();
  const CaptureProfile* CurrentCaptureProfile() const;
  int ProfileCount() const { return m_nProfileCount; }
  // Makes the first profile of that capture type current (table order); false when there is none.
  bool SelectFirstProfileOfType(DWORD dwType);
  // The first profile index of the type, -1 when none.
  int FindProfileByType(DWORD dwType) const;
  // Makes profile nIndex current with its capture type, sizes and view rectangle; false (nothing
  // changed) for an index outside the table.
  bool SelectProfile(int nIndex, int nDirection);
  // The capture-size code of the current profile for the active camera; 0 without a profile.
  int CurrentCaptureSize() const;

  // ---- Lifetime and camera modes ----
  // Main window creation (WM_CREATE); 0 or -1. A failing step releases what the earlier ones
  // started.
  int OnCreate(HWND hWnd);
  int ToCameraView();
  void ExitCameraView();
  int OnEnterPreview();
  void OnLeavePreview();
  void OnEnterRecImage();
  void OnLeaveRecImage();
  void OnEnterRecVideo();
  void OnLeaveRecVideo();
  void LeaveCurrentMode();
  void ReEnterPreview(BOOL bRefreshMenu, BOOL bRefreshMsg);
  void OnCaptureButton();

  // ---- Memory budget and capture buffers ----
  DWORD CalSaveBufferSize() const;
  // The bytes CalMemRequired asks for (every part rounded to 4096, plus the reserve).
  DWORD MemoryRequired(int bDriver, DWORD dwFlags);
  int CalMemRequired(int bDriver, DWORD dwFlags);
  int AllocateBuffer(DWORD dwFlags);
  int PrepareBuffer(int bDriver, DWORD dwFlags);
  void FreeBurstFrameBuffer() { m_burstFrameBuf = std::vector<BYTE>(); }

  // ---- Main window ----
  void OnActivate(int nState, BOOL bMinimized);
  void OnPaint(HDC hdc, const RECT& rcPaint);
  // The close sequence of WM_CLOSE, in its order; the windows are destroyed at its end.
  void OnClose();
  void OnDestroy();
  void OnCopyData(const COPYDATASTRUCT* pCds);
  void OnProcessRequest();
  void OnHotKey(WPARAM wParam, LPARAM lParam);
  void OnLButtonDown(WPARAM keys, int x, int y);
  void OnLButtonUp(WPARAM keys, int x, int y);
  void OnDeviceChange(WPARAM wParam, LPARAM lParam);
  void OnWinIniChange(WPARAM wParam);
  void OnCancelMode();
  void OnClamshellOpen();
  int OnClamshellClose();
  void OnTaskManager();
  void OnSlideKey();
  void OnCameraDisableKey();
  void OnFileChangeInfo(LPARAM lParam);
  void OnVpdDisable();
  // A focus event of the events thread (its index), run on the UI thread.
  void OnAutoFocusEvent(int nIndex);
  // A suspend or resume seen by the power thread, run on the UI thread.
  void OnPowerTransition(bool bSuspend);
  void OnBacklightMessage(WPARAM wParam);
  void OnRefreshPreview();
  void OnVideoShareStatus();
  void OnIpcCheck();
  void OnReceiveRequire();
  void OnRecordFrame();
  void OnActionScreen();
  void OnBurstFinished(WPARAM wParam);
  void OnChooserFailed();
  void OnReviewFrame(WPARAM wParam);
  void OnAvEncoderMessage(UINT uMsg, WPARAM wParam);
  void OnSetForegroundWindow();
  // The main window is the foreground window.
  bool IsInFront() const;
  void Redraw();

  // ---- Keys, commands and timers ----
  int OnKeyDown(UINT nKey, int nRepeat, LPARAM lKeyData);
  int OnKeyUp(UINT nKey);
  // The arrow a key means for the way the device is held (display rotation and grip); other keys
  // unchanged.
  UINT ArrowKeyForGrip(UINT nKey) const;
  // The inverse: the key that ArrowKeyForGrip turns into nKey, so that an on-screen arrow posted
  // through it arrives as the arrow that was touched.
  UINT RemapArrowKey(UINT nKey) const;
  // Quarter turns clockwise of the picture in display memory for the OSD's grip (0 for a grip code
  // that has no layout).
  int ContentTurnForGrip() const;
  // Tells the display how the picture lies now; called when the OSD is built and after every
  // orientation change.
  void HintContentTurn() const;
  // Drops queued key, mouse and hot-key messages of hWnd (and WM_COMMAND with bWithCommands), so
  // that key repeats queued behind a refused step do not run.
  static void FlushInput(HWND hWnd, BOOL bWithCommands);
  // 0 handled, 1 refused or not a command.
  int OnCommand(UINT nId, UINT nCode, LPARAM lParam);
  int OnTimer(UINT_PTR nId);
  void CancelSelfTimer();
  // The on-screen control bar; it hides itself after 10000 ms.
  void ShowToolbar();
  void HideToolbar();
  // Focusing and its result forgotten, the focus frame hidden.
  void ResetFocusState();
  // The first profile of the capture type at menu position 0..9; the profile count when the table
  // has none (or the position is outside 0..9).
  int FindProfileByMenuIndex(int nPosition) const;
  // The 16-bit build number the settings menu shows.
  static WORD GetBuildNumber();
  // The recording-limit choices the menu offers (size entries first, then time entries).
  struct RecLimitChoice {
    int nValue;  // kilobytes for a size limit, seconds for a time limit
    bool bTime;
  };
  static std::vector<RecLimitChoice> RecordLimitChoices();
  // The chosen recording-limit entry of the current video profile (-1 off or none).
  void RebuildRecordLimitChoice(int nProfile);

  // ---- Entry points of work this device does not do yet (commands_pending.cpp): each keeps the
  // program consistent and traces that the work is not available ----
  // ---- The review's actions (review_glue.cpp, on m_review) ----
  // The viewer on the last capture (the player for a clip), or on the save folder.
  void OpenPictureViewer(bool bShowLastCapture);
  void ShowSendChoice();
  // 0 sent, else the failure.
  int SendReviewFile(UINT nTarget);
  void ShowDeleteConfirmation();
  void DeleteReviewSeries(bool bAll);
  void ReloadThemeFrame();
  void ReleaseThemeTemplates();
  void LoadTemplatesOnce();
  int TemplateCount() const;
  // A reduced copy of the last capture for sending: 0, or the failure.
  int MakeResizedCopy();
  void MenuAnimationStep();
  void StartVideoShare();
  void ShowReviewAgain();
  // Deletes the last capture's file; the path, its stored name and the capacity counter then no
  // longer name it. False (all kept) when the file could not be deleted.
  bool DeleteLastCapture();
  void ForgetLastCapture();
  CAppReviewHost m_reviewHost{*this};
  CReviewSender m_review{m_reviewHost};
  std::vector<CWString> m_astrSeriesFiles;  // the files of the reviewed burst or sports series

  // ---- GPS photo (gps_host.cpp): the position steps of m_gps ----
  // False (nothing started) during a suspend, with the menu open or outside the GPS-photo type.
  bool StartGps();
  void CloseGps();
  void GpsInitialStep();
  void GpsPositionStep();

  // ---- Capture service (capture_service_host.cpp) ----
  // The reply that ends the request of another program (nothing while none is served).
  void ReturnRequire(int nResult);
  CAppCaptureServiceHost m_serviceHost{*this};
  CCaptureService m_captureService{m_serviceHost};

  // ---- Settings menu bridge (menu_bridge.cpp) ----
  // The current settings into the menu items before the menu opens.
  void FillMenuSettings();
  // The menu items back into the settings when the menu closed.
  void ApplyMenuSettings();
  // The items that take effect at once.
  void ApplyMenuQuickSettings();
  // A menu answer other than MENU_ANSWER_SHELL to a command the menu saw first.
  void OnMenuAnswer(int nAnswer);
  // What each menu row read back right after FillMenuSettings filled it (MENU_NO_VALUE for a row
  // without a value): the apply steps take only the rows that differ from it, so a setting the
  // menu cannot show is never replaced by a row the user did not touch.
  std::array<int, MENU_ROW_COUNT> m_anMenuFillValues{};
  bool m_bMenuFilled = false;
  int m_bApplyingMenu = 0;  // set while ApplyMenuSettings runs after the menu closed

  // ---- Status display (status_display.cpp) ----
  // The series counter 6003 for the current profile's type.
  void UpdateSeriesCounter();
  // The capture-size icon 7008: mode 0 shows the current size, 1 steps to the next supported size,
  // any other mode sets nValue.
  void StepCaptureSize(int nMode, int nValue);
  // The recording mark and time painted straight into the display memory (every 500 ms).
  void FastPaintRecording();
  // The video-share choice after a recording.
  void OfferVideoShare();
  // The capture-mode icon 7013 by the current profile's type and 6016 with its name.
  void ShowCaptureModeIcon();
  // Any thread: hands UpdateSeriesCounter to the UI thread (WM_SERIES_COUNTER), so that the
  // burst and sports frame callbacks never touch the panel themselves.
  void PostSeriesCounter();
  // The series counter's frames: the running series' count, as the frame callbacks post it.
  std::atomic<int> m_nShotsTaken{0};
  int m_nReviewIndex = 0;             // the shot the series review shows
  // The picture-theme composition's shot counter and its template's frame count.
  int m_nThemeShot = 0;
  int m_nThemeFrames = 0;
  int m_bRecordMarkBlink = 0;  // toggled at each recording-timer tick
  DWORD m_dwShownRecordSeconds = 0xFFFFFFFF;  // the recording time last painted, in seconds

  // ---- Video recording (video_recording.cpp) ----
  // The driver's recording callbacks, on its thread.
  static void RecordCallback(LPBYTE pData, DWORD nLength, DWORD dwStamp);
  static void RecordLimitCallback(DWORD dwType, DWORD dwValue);
  // IRecordHost.
  BOOL SetDriverRecordParams(CameraRecordParams& params) override;
  void OnFirstRecordFrame() override;
  void OnRecordFrameCounted() override;
  // What the recording reads of the settings, the profile and the view when it starts.
  RecordSetup BuildRecordSetup();
  // The live picture is turned for the display (the driver's rotated recording).
  bool IsRecordRotated() const;
  // The video sizes a recording accepts, and the frame rate of the current one.
  void ApplyVideoSizeLimits();
  // Timer 133: the recording mark and time, the time limit, the keep-awake key.
  void RecordingDisplayStep();
  // The running recording's time in ms (capped at 359999000); 0 while no recording engine exists.
  DWORD RecordTime() const;
  CVideoRecorder m_recorder{*this};
  int m_nSavedKeepBacklight = -1;  // bKeepBacklight before the recording, -1 outside one

  // ---- Still capture (still_capture.cpp; the shot itself is m_still) ----
  // The driver's capture callback, on a driver thread.
  static void CaptureCallback(LPBYTE pFrame, DWORD nLength, DWORD nLength2);
  // Takes the shot's two frames in their order and processes each; a failure reports itself.
  void StartCaptureImage();
  // One frame of the shot (1 the review frame, 2 the full frame): the frame record, the quick view
  // and the acknowledgement, or the save. 0 or an error code.
  int StartCaptureImage2(int nFrame);
  // The still shot's save steps for the types that build their own frame record (m_still.Record()):
  // names and settles the job (0 or the naming error), encodes it (0 or the capture error; pOut
  // null writes the file, else the bytes go to pOut), and settles the result.
  int BeginSnapSave(BOOL bWriteFile);
  int EncodeImage(LPBYTE pOut) { return m_still.EncodeImage(pOut); }
  void FinishSnapSave(int nResult, BOOL bWriteFile);
  // Draws the date and time into hBitmap (24 bits, nWidth x nHeight) at m_nStampLocation.
  void DrawDateStamp(HBITMAP hBitmap, int nWidth, int nHeight, int nFontHeight, int nMarginX, int nMarginY);
  // Joins the shot's workers (the series thread and the encode thread) at normal priority, each for
  // a bounded time, and settles a threaded save. Before any new capture, mode change or exit.
  // False while a worker still runs after its bound (it is kept; what it uses is not released).
  bool WaitCaptureThreads(BOOL bWaitCursor);
  bool JoinBurstThread(DWORD nBoundMs);
  // True while the encode thread is still writing the last picture (the device's idle check).
  bool IsSavingPicture() const {
    return m_still.IsSaving() || (m_htBurstThread && WaitForSingleObject(m_htBurstThread.get(), 0) == WAIT_TIMEOUT);
  }
  // Builds the review picture of the first frame and shows it (the quick view).
  void ShowQuickView();
  // The review picture's size across (rw x rh, before it is turned for the display) and on the
  // screen (w x h).
  void ReviewPictureSize(int& rw, int& rh, int& w, int& h) const;
  // A planar picture of the review size (ReviewPictureSize) into m_reviewScreen, with the date
  // stamp when it applies and bStamp; false when it cannot be built.
  bool BuildReviewScreen(std::span<const BYTE> view, int rw, int rh, bool bStamp);
  // The kept clip's review picture from the driver's last frame into m_reviewScreen; without a
  // usable frame the review is black (false).
  bool BuildClipReviewScreen();
  // CM_REVIEW with m_reviewScreen on the display and the review timer.
  void Switch2Review();

  // ---- Burst, sports and panorama (series_capture.cpp; the series is m_series) ----
  // The driver's frame callbacks of the burst and sports sessions, on a driver thread.
  static void BurstFrameCallback(LPBYTE pFrame);
  static void SportsFrameCallback(LPBYTE pFrame, DWORD nLength);
  // OnEnterRecImage, before the still stream starts: names the series' files and settles the
  // save; 0 or the error.
  int PrepareSeries();
  // After OnEnterRecImage: the series thread.
  void StartSeries();
  // WM_BURST_FINISHED of the sports and the burst series.
  void OnFinishBurst();
  void OnFinishBurst1(WPARAM wParam);
  // The shutter key came again during a burst.
  void RequestBurstEnd();
  // The series thread joined: its files, the naming numbers, the last capture.
  void SettleSeries();
  // One panorama shot (the shutter in the panorama type).
  void CapturePanoramaShot();
  // Command 7026 after LeaveCurrentMode: the panorama ends with the shots it has.
  void PanoramaStep();
  void ResetPanorama();
  // The strip (m_panorama's picture of that size) through the still save: the review and the encode
  // thread with the action screen, else written here. 0 or the error.
  int SavePanoramaStrip(SIZE size);
  // The guide over the live picture while a panorama has shots (the 5-5-5 composition).
  void DrawPanoramaGuide(WORD* pComposed, const RECT& rcPaint);
  // The files of the last series, in order, once its thread has ended (for the series review).
  const std::vector<CWString>& SeriesFiles() const { return m_series.SavedFiles(); }
  CAppSeriesHost m_seriesHost{*this};
  CStillSeries m_series{m_seriesHost};
  bool m_bSeriesPending = false;  // a series thread ran and was not settled
  // The naming numbers before the series' names and after each of them.
  std::vector<std::array<int32_t, 4>> m_aSeriesNumbers;
  std::atomic<int64_t> m_nSeriesMemoryLeft{0};  // what the burst's encoded frames may still take
  std::vector<BYTE> m_seriesReviewFrame;        // the burst's first frame at the review size
  std::atomic<bool> m_bSeriesReviewFrame{false};
  CPanoramaStrip m_panorama;
  std::vector<uint16_t> m_panoramaScreen;  // the last panorama shot as shown (5-6-5, OSD size)

  // ---- IStillShotHost ----
  int PrepareSnapSave(StillSaveJob& job, const StillFrameRecord& rec, BOOL bWriteFile) override;
  void SnapSaveFinished(const StillSaveJob& job, int nResult) override;
  void PostSnapSaveResult(DWORD dwSerial, int nResult, int nShotOrientation) override;
  BOOL DriverEncodeJpeg(EncodeJpegParams* pParams) override;

  // ---- Boxes and OSD ----
  // The on-screen message box: caption nTitleId, the body texts and strExtra, the buttons of
  // nButtonType (BoxButtonsForType) and nResultTag kept as m_nBoxReason for its answer. Closes the
  // menu first; sets CM_MSGBOX and leaves the current mode. Refused (false, traced with its text)
  // while a box is shown outside review; in review the shown box gives way.
  bool ShowMessageBox(UINT nTitleId, UINT nBodyId, UINT nSecondBodyId, const CWString& strExtra,
                      int nButtonType, int nResultTag);
  // The choice box (no body) or option box: tag 5 lists the first four storages (values 1-4) with
  // the current one focused and the "do not ask again" check box, tags 7 and 8 only the check box.
  // Refused while a box or the menu is shown; leaves the mode only from the preview.
  bool ShowChoiceBox(UINT nTitleId, UINT nBodyId, int nButtonType, int nResultTag, bool bTransparent);
  // The error box: caption 35000, the text nTextId (and nSecondTextId when not 0) and, when not 0,
  // the code: its own message when the code is a message id, else "(code, last error)".
  void ShowOsdErrorBox(UINT nTextId, UINT nSecondTextId, int nCode);
  // A message with its own caption and the Close button.
  void ShowOsdMessage(UINT nCaptionId, UINT nTextId);
  void CloseOsdMessageBox();
  // Return in CM_MSGBOX: the box's answer.
  void OnMessageBoxResult();
  void SendItem(LONG nId, UINT uMsg, WPARAM a = 0, LPARAM b = 0);

  // ---- ICameraHost ----
  HWND MainWindow() const override { return m_hWnd; }
  CameraMode BaseMode() const override { return static_cast<CameraMode>(BaseModeBits()); }
  bool IsCameraView() const override { return (m_dwViewState & VS_CAMERA_VIEW) != 0; }
  void SetCameraView(bool bOpen) override { SetViewStateBits(VS_CAMERA_VIEW, bOpen); }
  void ClearFirstFrameReady() override { SetViewStateBits(VS_FIRST_FRAME_READY, false); }
  DWORD ViewCaptureType() const override {
    return static_cast<DWORD>(ViewStateCaptureType::Get(m_dwViewState));
  }
  bool IsFlashLight() const override { return (m_dwViewState & VS_FLASH_LIGHT) != 0; }
  bool IsFrameRateInfo() const override { return (m_dwRunFlags & RF_FRAME_RATE_INFO) != 0; }
  int ActiveCamera() const override { return RunFlagsActiveCamera::Get(m_dwRunFlags); }
  bool HasSecondCamera() const override { return (m_nSensorType & SENSOR_SECOND_CAMERA) != 0; }
  int SensorSourceRotation() const override { return m_anOrientationCode[2]; }
  std::optional<CameraProfileInfo> CurrentProfile() const override;
  DWORD FlashMode() const override { return m_dwFlashMode; }
  void SetFlashMode(DWORD dwFlashMode) override { m_dwFlashMode = dwFlashMode; }
  CameraPictureSettings PictureSettings() override;
  CameraFrameCallbacks FrameCallbacks() const override;
  void ShowCameraError(int nLastError, UINT nTextId, UINT nSecondTextId) override;
  void UpdateOsdItem(UINT nItemId, int nImage, bool bVisible) override;
  void KeepBackLight() override;
  void ReleaseBacklight() override;
  void SetAutoFocusRunning() override { SetAutoFocusBits(AF_FOCUSING); }
  void ClearAutoFocusState() override {
    ClearAutoFocusBits(AF_ENABLED | AF_FOCUSING | AF_DONE | AF_CAPTURE_PENDING | AF_HALF_PRESSED);
  }
  void PlayFocusSound() override;

  // ---- ISoundHost and the sounds ----
  HMODULE SoundLibrary() const override;
  // A built-in sound with its caller's flags, when the shutter sound (or m_bFES) is on.
  void PlayCameraSound(UINT nSoundId, DWORD dwFlags, DWORD dwLoops = 0);
  // The shutter: the user's sound file when it exists, else sound 1022; asynchronous unless
  // serving another program or saving to a card.
  void PlayShutterSound();
  // Ends what plays (the self-timer's loop).
  void StopSounds();

  // ---- IOsdHost ----
  HWND OsdWindow() const override { return m_hWnd; }
  std::array<int, 3>& OrientationCodes() override { return m_anOrientationCode; }
  int& DisplayRotation() override { return m_nDisplayRotation; }
  bool ChangeOsdOrientationEnabled() const override { return m_bChangeOsdOrientation != 0; }
  bool IsRecordingVideo() const override { return BaseModeBits() == CM_REC_VIDEO; }
  bool IsPanoramaInProgress() const override;
  bool IsReviewOpen() const override { return (m_dwCurrentMode & CM_REVIEW) != 0; }
  bool IsMessageBoxOpen() const override { return (m_dwCurrentMode & CM_MSGBOX) != 0; }
  bool IsMainWindowInFront() const override { return IsInFront(); }
  void SendOsdCommand(UINT nCommand) override { OnCommand(nCommand, 0, 0); }
  bool HasMenuManager() const override { return m_pMenu != nullptr; }
  bool HasMessageBoxManager() const override { return m_pMsgBox != nullptr; }
  void LayoutMenuForOrientation(int nWidth, int nHeight, int nGrip, int nReset) override;
  void LayoutMessageBoxForOrientation(int nWidth, int nHeight, int nGrip, int nReset) override;
  void TurnReviewPicture() override {}
  void RedrawReview() override { Redraw(); }
  // Brings the main panel in line with the state after a change of mode, profile, review, control
  // bar, box or setting; painted once for the whole batch. While the menu is open only repaints.
  void UpdateOsdInfo() override;
  bool IsSlideKeyPresent() override;
  int ReadDisplayOrientation() override;
  void CopyPictureToDisplay() override;

  // ---- IStorageHost ----
  StorageProfileInfo CurrentStorageProfile() const override;
  StorageSettings Settings() override;
  int StorageIndex() const override { return m_prefs.nStorageIndex(); }
  void SetStorageIndex(int nIndex) override { m_prefs.SetStorageIndex(nIndex); }
  std::optional<StorageRequest> ServedRequest() override { return m_captureService.ServedRequest(); }
  DWORD VideoByteRate() const override;
  void ShowStorageIcon(int nImage) override;
  void ShowCapacityCounter(LPCWSTR pszText) override;
  void HideCapacityCounter() override;
  void ShowWriteProtectWarning() override;

  // Windows.
  HINSTANCE m_hInstance = nullptr;
  HWND m_hWnd = nullptr;
  DWORD m_dwUiThreadId = 0;  // the thread that created the main window
  RECT m_rcMain{};
  HWND m_hAgentWnd = nullptr;
  RECT m_rcAgent{};
  RECT m_rcScreen{};
  RECT m_rcWorkArea{};
  HWND m_hStartMenu = nullptr;
  int m_bActive = 0;
  int m_nPendingRequest = -1;
  DWORD m_dwLastTapTick = 0;
  int m_bSlideKeyTurned = 0;

  // Start-up values.
  DWORD m_nSensorType = 0;
  DWORD m_dwRecMemLimit = 0;
  CWString m_strUserRoot;  // Software\Tarsk\Camera\4.08

  // Mode, view-state and run-flags words. The view state and the focus state are also written by
  // driver and worker threads, so each change of theirs is one atomic step.
  DWORD m_dwCurrentMode = 0;
  std::atomic<DWORD> m_dwViewState{0};
  DWORD m_dwRunFlags = 0;
  std::atomic<DWORD> m_dwAFState{0};
  int m_nLastError = 0;

  // The persisted block and what LoadSettings sets aside from it.
  PreferenceValues m_prefs;
  BYTE m_byStoredColorProperty = 0;

  // The profile table.
  std::array<CaptureProfile, MAX_CAPTURE_PROFILES> m_aProfiles{};
  int m_nProfileCount = 0;
  DWORD m_dwCaptureTypeMask = 0;       // one bit per offered capture type
  DWORD m_dwSecondCameraTypeMask = 0;  // the same for profiles with a second-camera choice
  HINSTANCE m_hMmsUtility = nullptr;   // "TarskCameraUtility.dll" once loaded
  int m_nMmsVideoSizeLimitKB = 0;      // size limit of messaging clips, for the recording controller
  CmdLineOverride m_cmdLineOverride;

  // Run-time settings.
  CWString m_strAppTitle;
  int m_nCaptureTimerMs = 0;
  int m_nSuspendTimeoutMs = 0;
  int m_nGpsInitTimeoutMs = 0;
  int m_nDisplayRotation = 0;
  int m_nBurstCount = 0;
  int m_bFES = 0;
  int m_nContinueKeyInterval = 0;
  int m_nContinueKeyInterval2 = 0;
  int m_nTextAnimationSpeed = 0;
  int m_bFirstRun = 0;
  int m_nCapKeyDelayMs = 0;
  int m_bImgAvailableCounter = 1;
  int m_bVdoAvailableCounter = 1;
  int m_bHasThemeProfile = 0;
  DWORD m_dwFlashMode = 0;
  int m_nSelfTimer = 0;
  int m_nSelfTimerLeft = 0;
  int m_nSharpnessDegree = 0;
  int m_nEncodePortrait = 0;
  int m_bChangeOsdOrientation = 0;
  std::array<int, 3> m_anOrientationCode{};
  int m_bEnableDCIM = 0;
  int m_nStampLocation = 0;
  int m_nActionScreenMs = 0;
  int m_bMirrorSecondCamera = 0;
  CWString m_strSnapSound;
  CWString m_strImagePrefix;
  CWString m_strGpsPrefix;
  CWString m_strVideoPrefix;
  CWString m_strTemplateFolder;
  CWString m_strFrameFile;
  CWString m_strStorageName;
  CWString m_strMyDocuments;
  CWString m_strExifModel;
  CWString m_strLastCapture;
  int m_nOsdWidth = 0;
  int m_nOsdHeight = 0;
  int m_bLeftToRight = 1;
  COLORREF m_crOsdMenu = 0;  // system menu colour lightened by 24 per channel
  int m_nVideoSizeMin = 0;   // video size-code limits of the recording controller
  int m_nVideoSizeMax = 0;
  int m_bTemplateSearchRunning = 0;

  // Gates and marks of the camera view and the shutter.
  int m_bStartupChecked = 0;     // the first-start check (timer 139) or the storage lookup ran
  int m_bStartMenuReturn = 0;    // the Start menu closed while the program was active
  int m_bStorageLookedUp = 0;    // ToCameraView's storage lookup ran
  int m_bFirstStartTimer = 0;    // ToCameraView started timer 139 once
  int m_bFirstStartPending = 0;  // timer 139 is set and has not run its check yet
  int m_bPowerLost = 0;
  int m_bRestartAtResume = 0;
  int m_bStopSequence = 0;        // the burst or sports sequence must stop
  int m_bBacklightWasKept = 0;    // m_bBacklightKeeped at the last suspend
  int m_bSuspendByAC = 0;
  int m_bIdleStopRunning = 0;  // timer 137 is set
  int m_bBacklightKeeped = 0;
  HANDLE m_hLCDPower = nullptr;  // the backlight's power requirement while held
  int m_bOsdAutoHide = 0;
  int m_bEnterSwallow = 0;
  DWORD m_dwLastKeyTick = 0;       // the last accepted arrow key
  int m_nBoxReason = 0;            // why the open box was shown; taken by its result
  int m_bNoBurstStopPending = 1;   // no burst stop through the Start menu is waiting
  DWORD m_dwReviewStartTick = 0;
  int m_nReviewFrame = 0;          // the frame a burst or sports review shows
  int m_nReviewFrameCount = 0;
  int m_nRecLimitChoice = -1;      // the chosen recording-limit entry, -1 off
  int m_nTemplateIndex = 0;
  int m_nPaintRetries = 0;         // re-arms of timer 125 since the last good paint
  DWORD m_dwRecordKeyTick = 0;     // the last silent key a recording sent against the idle
  DWORD m_dwLastCapKeyTick = 0;
  DWORD m_dwPreviewStartTick = 0;
  int m_nPreviewFrames = 0;

  // Off-screen display bitmaps (5-5-5): the composition, work and rotation bitmaps, made by
  // InitInstance and kept until exit; and the display frame buffer.
  std::array<HBITMAP, 3> m_ahDisplayBitmaps{};
  std::array<void*, 3> m_apDisplayBits{};
  BYTE* m_pFrameBuffer = nullptr;
  size_t m_cbFrameBuffer = 0;

  // The camera: driver binding, display memory and view rectangle, session, naming and storage.
  CCameraDriver m_driver;
  CCameraPreview m_preview;
  CCameraSession m_session;
  CStorageManager m_storage;

  // The OSD with its managers and font.
  COsdDisplay m_osd;
  std::unique_ptr<IOsdMsgBox> m_pMsgBox;
  std::unique_ptr<IOsdMenu> m_pMenu;
  HFONT m_hOsdFont = nullptr;

  // Reserved address space from which the large capture buffers are taken, and the buffers.
  CMemoryPool m_memPool;
  BYTE* m_pSaveBuf = nullptr;  // from the pool
  DWORD m_nSaveBufSize = 0;
  HBITMAP m_hPreviewBitmap = nullptr;  // 240 x 320, 5-5-5
  void* m_pPreviewBits = nullptr;
  std::array<HBITMAP, 2> m_ahViewBitmaps{};  // 24 bits: 320 x 480 and 320 x 240
  std::array<void*, 2> m_apViewBits{};
  HBITMAP m_hStampBitmap = nullptr;  // 24 bits
  void* m_pStampBits = nullptr;
  BYTE* m_pPanoramaBuf = nullptr;  // from the pool
  SIZE m_sizePanoramaStrip{};
  std::vector<BYTE*> m_apBurstBuf;  // sports frames, from the pool
  std::vector<BYTE> m_burstFrameBuf;

  // The still shot: its events, frames, job, encode thread and result (OnEnterRecImage to
  // OnLeaveRecImage, and the save after it).
  CStillShot m_still{*this};
  UniqueEvent m_hFinishBurstEvent;
  int m_bSlideOpenAtShot = 0;  // the sliding keyboard was out at the shutter
  int m_nShotOrientation = 0;  // the sensor orientation code at the shutter
  UniqueThread m_htBurstThread;
  std::atomic<int> m_bPowerKeyPressed{0};  // RF_POWER_KEY_PRESSED as the capture callback reads it
  std::vector<uint16_t> m_reviewScreen;  // the quick view: OSD width x height, RGB 5-6-5
  int m_bQuickView = 0;                  // this shot shows its review frame before it is saved

  // Threads, notifications and libraries OnCreate starts; the close sequence stops them.
  CEventsThread m_eventsThread;
  CPowerThread m_powerThread;
  VideoShareWatch m_videoShare;
  CSoundPlayer m_sound{*this};
  CRITICAL_SECTION m_csTheme{};
  bool m_bThemeLockInit = false;
  bool m_bFileNotifyRegistered = false;
  HMODULE m_hMmsCtxMenu = nullptr;
  FARPROC m_pfnDoMmsCtxMenuCommand = nullptr;
  CWString m_strMmsMenuText;
  CWString m_strMmsMenuText2;
  bool m_bMmsMenuTextEmpty = true;
  bool m_bMmsMenuText2Empty = true;
  HREGNOTIFY m_hSlideKeyNotify = nullptr;
  HREGNOTIFY m_hDisableNotify = nullptr;

  // ---- Picture-theme composition (theme_host.cpp) ----
  // One shot of the picture-theme type: the still handshake, the blend into the current window
  // and, after the last window, the save of the finished picture.
  void CaptureCompositionImage();
  // The preparation failed: the type is left and the frame box shown (LAST_ERROR_THEME).
  void OnThemeCompositionError(UINT nMessageId, const CWString& strErrorText);
  // The template list's search, started once when a picture-theme profile is first used.
  void StartThemeSearchOnce();
  // One path of a WM_FILECHANGEINFO record (SHCNE_CREATE, SHCNE_UPDATEITEM or SHCNE_DELETE) to the
  // template list; the list itself decides whether the path is in the template folder.
  void ForwardTemplateFileChange(DWORD dwAction, const CWString& strPath);
  // The finished composition to a JPEG file through the still save: 0 or the save's error.
  int SaveThemePicture();
  // m_nTemplateIndex follows the composition's selection (the search or a file notification may
  // have moved it) unless the user chose another index since it last did.
  void SyncTemplateIndex();
  int m_nSyncedTemplateIndex = 0;
  // The template over the live picture in the 5-5-5 composition (OSD_SCREEN_WIDTH pixels a row):
  // the driver shows the camera where the colour key stays, so the windows still to be shot keep
  // the key and the rest is the template's preview picture, turned upright like the camera's.
  void DrawThemeOverlay(WORD* pComposed, const RECT& rcPaint);
  bool m_bTemplateSearchStarted = false;
  CWString m_strSystemTemplateFolder;  // the templates folder the search lists
  CAppThemeHost m_themeHost{*this};
  CThemeComposition m_theme{m_themeHost};

  // The GPS-photo type's receiver and held fix; lives as long as the application object.
  CAppGpsHost m_gpsHost{*this};
  CGpsPosition m_gps{m_gpsHost};

 private:
  friend class CAppReviewHost;
  // What OnCreate started, released in reverse order; safe to call twice.
  void ReleaseCreated();
  void ReleaseDisplayBuffers();
  void CloseCaptureEvents();
  void DeleteCaptureBitmaps(DWORD dwFlags);
  bool RegisterFileNotifications();
  void DeregisterFileNotifications();
  void StartIdleStopTimer();
  void KillIdleStopTimer();
  void DisplayRefreshStep();
  void IdleStop();
  void FirstStartCheck();
  void SelectTypeCommand(UINT nType, UINT nCode);
  int SelectProfileCommand(int nIndex, UINT nCode);
  // The shell commands of OnCommand (answer 0 of the menu): 0 handled, 1 not a command; bReturn is
  // set when the command ends by pressing Return.
  int RunShellCommand(UINT nId, UINT nCode, bool& bReturn);
  void CaptureCommand();
  void StopRecordCommand();
  void LeaveReviewCommand();
  void OpenMenuCommand();
  void ExitCommand();
  void CaptureSizeCommand();
  void FlashCommand();
  void SelfTimerCommand(bool bStep, int nValue);
  void StorageCommand(UINT nCode);
  void SwitchCameraCommand();
  void BrightnessCommand(bool bUp);
  void TemplateNextCommand();
  void ReviewActionStep(bool bNext);
  void ReviewFrameStep(bool bNext);
  void VideoShareCommand();
  void HelpCommand();
  bool RecordLimitCommand(UINT nId, UINT nCode);
  bool VideoFormatCommand(UINT nId, UINT nCode);
  // The message-box result dispatch (message_box_result.cpp).
  bool DismissBoxResult(int nReason, bool bChecked);
  bool ConfirmBoxResult(int nReason, bool bChecked);
  void PaintRetryStep();
  void SelfTimerTick();
  void SameNameStep();
  void StartMenuStep();
  void BurstStopStep();
  void ContactChooserStep();
  void OsdAutoHideStep();
  void ReviewDurationStep();
  void ComposeFrame(HDC hdcComposition, const RECT& rcPaint);
  // What the panel paints with: the target, the update rectangle and the work and turn bitmaps.
  OsdDrawContext DrawContext(HDC hdcTarget, RECT* prcUpdate) const;
  void DrawFramingCrosses(HDC hdc);
  void RegisterCameraKey(bool bRegister);
  // Steps of OnKeyDown (key_input.cpp).
  bool KeyIntervalPassed(DWORD dwNow) const;
  void OnLeftRightKey(UINT nKey);
  void OnUpDownKey(UINT nKey);
  void OnReturnKey();
  void OnReturnInReview();
  void MoveBoxFocus(UINT nKey);
  bool RequestFixesCaptureType() const;
  // The steps every box request shares: the refusal while one is shown (traced, false), the
  // toolbar, the mode word and the review timer; then the result tag and the repaint.
  bool AcceptBoxRequest(bool bChoice, UINT nTitleId, UINT nBodyId, const CWString& strExtra);
  // A message box with its own buttons, leaving the current mode or not; a choice box with its
  // own options and buttons.
  bool OpenMessageBox(UINT nTitleId, UINT nBodyId, UINT nSecondBodyId, const CWString& strExtra,
                      std::span<const int> anButtons, int nResultTag, bool bLeaveMode);
  bool OpenChoiceBox(UINT nTitleId, std::span<const OsdBoxOption> aOptions, std::span<const int> anButtons,
                     int nResultTag);
  void BeginBoxShow(bool bLeaveMode);
  void FinishBoxShow(int nResultTag);
};

// The application object, constructed before WinMain and destroyed after it.
CZOCameraApp& TheApp();
// The application whose main window exists (the one the driver callbacks serve), or null.
CZOCameraApp* RunningApp();
