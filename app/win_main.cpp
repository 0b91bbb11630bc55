// Program entry: the start-up gates, single instance, window classes and windows, message loop.
#include "app/win_main.h"

#include <string>

#include "app/app_defs.h"
#include "app/app_string_ids.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "app/settings_store.h"
#include "app/zo_camera_app.h"
#include "base/error.h"
#include "base/registry_path.h"
#include "base/wstring.h"
#include "osd/osd_surfaces.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/winuser.h"
#include "platform/wstdio.h"

namespace {

// Used when the registry value is missing or reads 0xFFFF. It has to be nonzero, since WinMain
// takes 0 as a device without a camera and ends.
constexpr DWORD kDefaultSensorType = 4100;
// A limit outside this range is not clamped to the nearer end but replaced by the minimum: 6000000
// gives 524288, not 5242880.
constexpr DWORD kMinRecMemLimit = 524288;
constexpr DWORD kMaxRecMemLimit = 5242880;

// The first instance's main window takes the hand-over; the reply is 0 in every case.
void ForwardToFirstInstance(LPCWSTR lpCmdLine) {
  HWND hFirst = FindWindowW(kMainWindowClass, nullptr);
  // The mutex exists before the window does, so a first instance that is still starting gets no
  // hand-over.
  if (!hFirst) return;
  std::u16string strArgument;
  int nMode = ParseCommandLine(lpCmdLine ? lpCmdLine : u"", &strArgument, nullptr, nullptr, nullptr, nullptr);
  const bool bForeground = GetForegroundWindow() == hFirst;
  // With the first instance already in front, the parsed mode is replaced by the command mode; the
  // argument text is still sent along.
  if (bForeground) nMode = CAPTURE_COMMAND_MODE;
  if ((nMode >= 0 && nMode < CAPTURE_TYPE_COUNT) || nMode == CAPTURE_COMMAND_MODE) {
    COPYDATASTRUCT cds{};
    cds.dwData = static_cast<ULONG_PTR>(nMode);
    // The size is in bytes and includes the terminator: three characters give (3 + 1) * 2 = 8.
    cds.cbData = static_cast<DWORD>((strArgument.size() + 1) * sizeof(char16_t));
    cds.lpData = const_cast<char16_t*>(strArgument.c_str());
    NKDbgPrintfW(u"Send WM_COPYDATA to 1st instance, nMode = %d", nMode);
    // Sent, not posted: the call returns only after the receiver has handled the message, so the
    // local string stays valid while it is read.
    SendMessageW(hFirst, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  } else if (!bForeground) {
    NKDbgPrintfW(u"SetForegroundWindow(1st instance)");
    SendMessageW(hFirst, WM_SET_FOREGROUND_WINDOW, 0, 0);
  }
}

// 0 means the device has no camera; an unreadable value is taken as the default sensor.
DWORD ReadSensorType() {
  DWORD dwSensor = 0;
  if (!RegReadDword(u"Drivers\\BuiltIn\\Camera\\SensorType", &dwSensor, HKEY_LOCAL_MACHINE)) return kDefaultSensorType;
  if (dwSensor == 0xFFFF) {
    NKDbgPrintfW(u"[Cam-AP] : fail, can't read the correct sensor value");
    return kDefaultSensorType;
  }
  return dwSensor;
}

// The composition, work and rotation bitmaps of the OSD, all 5-5-5.
bool CreateDisplayBitmaps(CZOCameraApp& app) {
  constexpr SIZE kSizes[3] = {{240, 320}, {320, 120}, {120, 320}};
  for (size_t i = 0; i < 3; ++i) {
    LONG nPadding = 0;
    if (!CreateDibBuffer(kSizes[i].cx, kSizes[i].cy, app.m_ahDisplayBitmaps[i], app.m_apDisplayBits[i], nPadding, 15,
                         TRUE)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The command line replaces the current profile's format, size and audio for this run; the
// replaced values are kept so a capture request and SaveSettings can put them back.
void ApplyCommandLine(CZOCameraApp& app, LPCWSTR lpCmdLine) {
  const CommandLineRequest request = ParseCommandLine(lpCmdLine ? lpCmdLine : u"");
  CmdLineOverride& ovr = app.m_cmdLineOverride;
  PreferenceValues& p = app.m_prefs;
  // Noted before the search below can select another profile.
  if (request.bIpc) ovr.nProfileIndex = p.nProfileIndex();
  if (request.nMode >= 0 && request.nMode < CAPTURE_TYPE_COUNT) {
    // The first profile of the requested type wins; without a match the selected index stays.
    for (int i = 0; i < app.ProfileCount(); ++i) {
      if (app.m_aProfiles[static_cast<size_t>(i)].dwType == static_cast<DWORD>(request.nMode)) {
        p.SetProfileIndex(i);
        break;
      }
    }
  }
  // Fetched after the index may have changed, so the replacements below land in the newly selected
  // profile.
  CaptureProfile* pProfile = app.CurrentCaptureProfile();
  if (!pProfile) return;
  if (request.nCaptureFormat != 0) {
    NKDbgPrintfW(u"[Cam-AP] : Real capture format  :%u", request.nCaptureFormat);
    // Only the first replacement stores the old value. Were a second call to store it again, the
    // override itself would be kept as the original.
    if (!ovr.bFormatReplaced) ovr.nCaptureFormat = pProfile->nCaptureFormat;
    ovr.bFormatReplaced = true;
    pProfile->nCaptureFormat = static_cast<int>(request.nCaptureFormat);
    if (IsVideoCaptureType(pProfile->dwType)) {
      // Video profiles carry the choice twice: a request of 32 puts 32 in nCaptureFormat and index
      // 2 in byVideoFormat. An unlisted value changes only the former.
      switch (request.nCaptureFormat) {
        case 8: p.byVideoFormat = 0; break;
        case 16: p.byVideoFormat = 1; break;
        case 32: p.byVideoFormat = 2; break;
        case 4096: p.byVideoFormat = 3; break;
        default: break;  // 2 leaves the video format as it is
      }
    }
  }
  if (request.nResolution != 0) {
    NKDbgPrintfW(u"[Cam-AP] : Real resolution :%u", request.nResolution);
    // Sizes are held per camera slot, and only the active slot is replaced.
    const size_t slot = static_cast<size_t>(app.ActiveCameraSlot());
    if (!ovr.bSizeReplaced) ovr.nCaptureSize = pProfile->anCaptSize[slot];
    ovr.bSizeReplaced = true;
    pProfile->anCaptSize[slot] = static_cast<int>(request.nResolution);
  }
  if (request.nAudio != 0) {
    NKDbgPrintfW(u"[Cam-AP] : Real recording audio : %u", request.nAudio);
    if (!ovr.bAudioReplaced) ovr.bRecordAudio = p.bRecordAudio() ? 1 : 0;
    ovr.bAudioReplaced = true;
    // 0 means no request and was excluded above, 1 turns audio off, and any other value turns it
    // on.
    p.SetRecordAudio(request.nAudio != 1);
  }
  // Records which profile the kept values belong to, even when nothing was replaced.
  ovr.nReplacedProfile = p.nProfileIndex();
}

// CDS_TEST with only the orientation field set reports the present orientation and changes
// nothing. The results do not follow the angle: 180 degrees gives 4 and 270 gives 3. A failure or
// unknown value gives 0.
int ReadDisplayOrientation() {
  DEVMODEW dm{};
  dm.dmSize = sizeof(dm);
  dm.dmFields = DM_DISPLAYORIENTATION;
  if (ChangeDisplaySettingsEx(nullptr, &dm, nullptr, CDS_TEST, nullptr) != DISP_CHANGE_SUCCESSFUL) return 0;
  switch (dm.dmDisplayOrientation) {
    case DMDO_0: return 1;
    case DMDO_90: return 2;
    case DMDO_180: return 4;
    case DMDO_270: return 3;
    default: return 0;
  }
}

int IsSlideKeyPresent() {
  DWORD dwValue = 0;
  return RegReadDword(u"SYSTEM\\GDI\\ROTATION\\SlideKey", &dwValue, HKEY_LOCAL_MACHINE) && dwValue != 0 ? 1 : 0;
}

void MoveToFullScreen(HWND hWnd) {
  SHFullScreen(hWnd, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON);
  SHSipPreference(hWnd, SIP_FORCEDOWN);
  if (HWND hSip = FindWindowW(nullptr, u"MS_SIPBUTTON")) ShowWindow(hSip, SW_HIDE);
  // Uses the full screen size, not the work area, so the window also covers the space of the
  // taskbar hidden above.
  MoveWindow(hWnd, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), FALSE);
}

// Without the AR key the answer is 0 and no process is examined. With it, an existing Detect key
// gives 1 at once; otherwise the process list is searched. A match creates Detect as a
// non-volatile key, so later starts also get 1 after the process has ended, for as long as both
// keys exist.
int DetectTestHarness() {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"ControlPanel\\AR", 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
    NKDbgPrintfW(u"[CamGFunc](%lu)AR return", GetTickCount());
    return 0;
  }
  RegCloseKey(hKey);
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"ControlPanel\\Detect", 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
    RegCloseKey(hKey);
    NKDbgPrintfW(u"[CamGFunc](%lu)DT return ", GetTickCount());
    return 1;
  }
  HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (hSnapshot == INVALID_HANDLE_VALUE) {
    NKDbgPrintfW(u"[CamGFunc](%lu)CTH32S fail)", GetTickCount());
    return 0;
  }
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the structure size is filled in beforehand.
  entry.dwSize = sizeof(entry);
  for (BOOL bMore = Process32FirstW(hSnapshot, &entry); bMore; bMore = Process32NextW(hSnapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, u"Hopper.exe") == 0) {
      DWORD dwDisposition = 0;
      if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"ControlPanel\\Detect", 0, nullptr, REG_OPTION_NON_VOLATILE, 0,
                          nullptr, &hKey, &dwDisposition) == ERROR_SUCCESS)
        RegCloseKey(hKey);
      NKDbgPrintfW(u"[CamGFunc](%lu)DT WREG", GetTickCount());
      CloseToolhelp32Snapshot(hSnapshot);
      return 1;
    }
  }
  CloseToolhelp32Snapshot(hSnapshot);
  return 0;
}

int RegisterWindowClasses(CZOCameraApp& app, HINSTANCE hInstance, HINSTANCE hPrevInstance) {
  DWORD dwLimit = 0;
  if (!RegReadDword(u"SOFTWARE\\Tarsk\\Camera\\Common\\ProMemLimit4Recording", &dwLimit, HKEY_LOCAL_MACHINE) ||
      dwLimit < kMinRecMemLimit || dwLimit > kMaxRecMemLimit)
    dwLimit = kMinRecMemLimit;
  app.m_dwRecMemLimit = dwLimit;
  // The memory limit is stored before this return because it is needed whether or not the classes
  // are registered here.
  if (hPrevInstance) return 0;

  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWndProc;
  wc.hInstance = hInstance;
  wc.hIcon = nullptr;  // icon 1100: the simulated shell shows no program icons
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
  wc.lpszClassName = kMainWindowClass;
  const ATOM atomMain = RegisterClassW(&wc);
  // The same structure serves both classes; only the procedure and name differ, so the agent class
  // inherits style and background.
  wc.lpfnWndProc = AgentWndProc;
  wc.lpszClassName = kAgentWindowClass;
  const ATOM atomAgent = RegisterClassW(&wc);
  if (atomMain == 0 || atomAgent == 0) {
    app.SetCameraDisabled(true);
    ShowErrorBox(nullptr, IDS_START_FAILED_LINE1, IDS_START_FAILED_LINE2, MB_ICONWARNING, 0, 0, 0, nullptr);
    return START_REGISTER_FAILED;
  }
  return 0;
}

int InitInstance(CZOCameraApp& app, LPCWSTR lpCmdLine, int nCmdShow) {
  (void)nCmdShow;
  app.m_strUserRoot.Format(u"%s\\%s\\%s\\%d.%02d", u"Software", u"Tarsk", u"Camera", 4, 8);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &app.m_rcWorkArea, 0);
  app.m_rcMain = app.m_rcWorkArea;
  app.m_rcScreen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};

  LoadSettings(app);
  // This is the only instance now: a temporary capture file is a write a crash cut short.
  app.m_storage.RemoveInterruptedCaptures();
  ApplyCommandLine(app, lpCmdLine);
  if (const CaptureProfile* pProfile = app.CurrentCaptureProfile()) app.SetViewCaptureType(pProfile->dwType);

  if (!CreateDisplayBitmaps(app)) {
    NKDbgPrintfW(u"[Cam-AP] : InitInstance, display bitmaps failed");
    return 0;
  }
  app.m_cbFrameBuffer = static_cast<size_t>(app.m_nOsdWidth) * static_cast<size_t>(app.m_nOsdHeight) * 2;
  app.m_pFrameBuffer = new (std::nothrow) BYTE[app.m_cbFrameBuffer];
  if (!app.m_pFrameBuffer) {
    NKDbgPrintfW(u"[Cam-AP] : InitInstance, frame buffer failed");
    return 0;
  }

  const int cxScreen = app.m_rcScreen.right;
  const int cyScreen = app.m_rcScreen.bottom;
  app.m_hAgentWnd = CreateWindowExW(0, kAgentWindowClass, u"", WS_DISABLED, 0, cyScreen, cxScreen, 20, nullptr,
                                    nullptr, app.m_hInstance, &app);
  if (!app.m_hAgentWnd) {
    NKDbgPrintfW(u"[Cam-AP] : InitInstance, agent window failed");
    return 0;
  }
  SetWindowPos(app.m_hAgentWnd, HWND_BOTTOM, 0, cyScreen, cxScreen, 20, SWP_NOACTIVATE);
  GetWindowRect(app.m_hAgentWnd, &app.m_rcAgent);

  LPCWSTR pszTitle = app.m_strAppTitle.IsEmpty() ? u"Camera" : static_cast<LPCWSTR>(app.m_strAppTitle);
  HWND hWnd = CreateWindowExW(0, kMainWindowClass, pszTitle, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, app.m_hInstance, &app);
  if (!hWnd) {
    NKDbgPrintfW(u"[Cam-AP] : InitInstance, main window failed");
    return 0;
  }
  GetWindowRect(hWnd, &app.m_rcMain);
  ShowWindow(hWnd, SW_SHOW);

  if (HasActionScreenSwitch(lpCmdLine ? lpCmdLine : u"")) {
    NKDbgPrintfW(u"Post WM_ACTIONSCREEN");
    PostMessageW(hWnd, WM_ACTIONSCREEN, 0, 0);
  }
  return 1;
}

// Runs the gates in order: sensor, single instance, harness check, policy, window classes,
// windows. Most gates end with 0, a failed InitInstance with START_INIT_FAILED, and a normal run
// with the code from WM_QUIT.
int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow) {
  CZOCameraApp& app = TheApp();
  LPCWSTR pszCmdLine = lpCmdLine ? lpCmdLine : u"";
  NKDbgPrintfW(u"Enter WinMain(), lpCmdLine = %s", pszCmdLine);

  const DWORD dwSensor = ReadSensorType();
  if (dwSensor == 0) {
    NKDbgPrintfW(u"[Cam-AP] : None camera SKU");
    return 0;
  }
  app.m_nSensorType = dwSensor;
  NKDbgPrintfW(u"[Cam-AP] : Camera sensor type : 0x%x", app.m_nSensorType);

  HANDLE hMutex = CreateMutexW(nullptr, FALSE, kInstanceMutexName);
  if (!hMutex) return 0;
  // CreateMutexW also succeeds when the mutex exists, so only the last error tells the two apart;
  // it must be read before another call can overwrite it.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(hMutex);
    ForwardToFirstInstance(pszCmdLine);
    return 0;
  }

  // From here on the mutex is ours; a gate that stops the start leaves it to process clean-up.
  if (DetectTestHarness() == 1) return 0;

  app.m_hInstance = hInstance;
  InitErrorReporting(hInstance, hInstance, IDS_APP_CAPTION, 0);

  DWORD dwPolicy = 0;
  RegReadDword(u"System\\Pictures\\Camera\\OEM\\DisablingConditions\\CSPValue", &dwPolicy, HKEY_LOCAL_MACHINE);
  // Only the value 1 stops the start. The result of the read is not checked, which is why dwPolicy
  // begins at 0.
  if (dwPolicy == 1) {
    CWString strText(MAKEINTRESOURCEW(IDS_CAMERA_DISABLED_BY_POLICY));
    CWString strCaption(MAKEINTRESOURCEW(IDS_APP_CAPTION));
    MessageBoxW(nullptr, strText, strCaption, MB_TOPMOST | MB_SETFOREGROUND);
    return 0;
  }

  if (RegisterWindowClasses(app, hInstance, hPrevInstance) != 0) {
    CloseHandle(hMutex);
    return 0;
  }
  if (!InitInstance(app, pszCmdLine, nCmdShow)) {
    CloseHandle(hMutex);
    return START_INIT_FAILED;
  }

  MSG msg{};
  // Comparing with 1 also ends the loop on -1, the error result, which a plain nonzero test would
  // take for a message.
  while (GetMessageW(&msg, nullptr, 0, 0) == 1) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

  // Saved while the mutex is still held, so a new start cannot become the first instance and load
  // settings that are only half written.
  SaveSettings(app);
  CloseHandle(hMutex);
  return static_cast<int>(msg.wParam);
}
