// CStorageManager: where pictures and clips go and what they are called — the storage list, the
// save folder, the capture file name, the free-name check and the pictures and time left.
#pragma once

#include <cstdint>
#include <optional>

#include "base/wstring.h"
#include "camera/storage_host.h"
#include "camera/storage_list.h"
#include "platform/windef.h"

// UpdateSavePath steps.
inline constexpr int SAVE_PATH_NEXT_STORAGE = 1;  // the storage key
inline constexpr int SAVE_PATH_CURRENT = 0;       // recompute; only the icon while a request is served
inline constexpr int SAVE_PATH_FOR_REQUEST = -1;  // recompute, also while a request is served

// BuildCaptureFileName results besides 0.
inline constexpr int NAMING_ERR_NO_FREE_NAME = 30005;
inline constexpr int NAMING_ERR_NO_FOLDER = 30032;

inline constexpr UINT IDS_STORAGE_WRITE_PROTECTED = 30048;
// Free space the counters keep in reserve.
inline constexpr uint64_t PICTURE_RESERVE_BYTES = 512000;
inline constexpr uint64_t RECORD_RESERVE_BYTES = 1024000;
inline constexpr int MAX_PICTURES_LEFT = 99999999;
inline constexpr int MAX_RECORD_SECONDS_LEFT = 359999;  // 99:59:59

// The fixed names of the repeated-capture mode.
inline constexpr LPCWSTR SAME_NAME_PICTURE = u"CrazyCapture.jpg";
inline constexpr LPCWSTR SAME_NAME_VIDEO = u"CrazyCapture.mp4";

// Owned by the application object for the program's lifetime; the host is borrowed for as long.
// Not thread-safe: the UI thread calls it, and the encode thread names its picture while the UI
// thread waits in the still-capture mode.
class CStorageManager final {
 public:
  explicit CStorageManager(IStorageHost& host) : m_host(host) {}
  CStorageManager(const CStorageManager&) = delete;
  CStorageManager& operator=(const CStorageManager&) = delete;

  // Recomputes m_strSavePath for the current storage and profile (a step above 0 first moves to the
  // next storage, see the SAVE_PATH_ steps) and shows the storage icon. A write-protected card is
  // never kept: the key moves on to the next storage, any other step goes back to main memory; the
  // warning box comes once per run.
  void UpdateSavePath(int nStep);

  // TRUE when at least one free name exists for the next capture of the current profile. For the
  // burst and sports types it counts up to the shots wanted into m_nBurstNamesFound and sets
  // m_bBurstNamesShort when fewer were free.
  [[nodiscard]] BOOL CheckFileNamesAvailable();

  // Names the next file of the current profile in nStyle (nFilenameType) and nFormat (a file format
  // code), advances the profile's counter and stores the path in m_strCaptureFileName and
  // strPath; strPrefix gets the prefix the name was made with. 0, NAMING_ERR_NO_FREE_NAME (also for
  // a requested name that is not a plain file name) or NAMING_ERR_NO_FOLDER. Names made together
  // (a series) pass one pstrFolderMade: the folder is made once, and again only when it changes.
  [[nodiscard]] int BuildCaptureFileName(CWString& strPath, CWString& strPrefix, int nStyle, int nFormat,
                                         CWString* pstrFolderMade = nullptr);

  // Recomputes m_nPicturesLeft or m_nRecordSecondsLeft from the free space of the save folder and
  // shows it, for profiles that check the free space; hides the counter for the others.
  void UpdateCapacityCounter();

  // Removes what a write cut short by a crash left under a temporary capture name, in every
  // storage's save folders: the documents folder and the DCIM folder with the profile, dated and
  // video-share folders below them. Call before the first capture, with the single-instance mutex
  // held, so no other instance is writing one.
  void RemoveInterruptedCaptures();

  // The format code of the current profile: ".jpg" for still profiles, byVideoFormat's for video.
  [[nodiscard]] int CurrentFormatCode();

  // The list as the last UpdateSavePath built it.
  [[nodiscard]] const StorageList& Storages() const { return m_aStorageList; }

  CWString m_strSavePath;           // the folder new files go to
  BOOL m_bDcimActive = FALSE;       // the DCIM folder and DCIM names are in force
  CWString m_strCaptureFileName;    // full path of the file being written
  int m_nPicturesLeft = 0;          // pictures that still fit
  int m_nRecordSecondsLeft = 0;     // seconds of video that still fit
  int m_nBurstNamesFound = 0;       // free names found at the shutter for a burst or sports run
  BOOL m_bBurstNamesShort = FALSE;  // ... and fewer than wanted
  BOOL m_bWriteProtectWarned = FALSE;

 private:
  struct NamingPlan;

  NamingPlan PlanNames(StorageSettings& settings, const StorageProfileInfo& profile,
                       const std::optional<StorageRequest>& request, int nStyle) const;
  CWString StorageBasePath(int nIndex, const StorageSettings& settings, const StorageProfileInfo& profile,
                           const CWString& strDocuments);
  void SelectStorage(int nIndex, StorageSettings& settings);
  int StorageIcon(int nIndex) const;

  IStorageHost& m_host;
  StorageList m_aStorageList;
};
