// IStorageHost: what file naming and storage need from the application object.
#pragma once

#include <cstdint>
#include <optional>

#include "base/wstring.h"
#include "platform/windef.h"

// Capture types naming and storage tell apart (the system's CAPTURE_TYPE_ numbers).
inline constexpr DWORD STORAGE_TYPE_PANORAMA = 5;
inline constexpr DWORD STORAGE_TYPE_BURST = 6;
inline constexpr DWORD STORAGE_TYPE_SPORTS = 7;
inline constexpr DWORD STORAGE_TYPE_GPS_PHOTO = 8;
inline constexpr DWORD STORAGE_TYPE_VIDEO_SHARE = 9;

// What naming and storage read of the current capture-mode profile.
struct StorageProfileInfo {
  static constexpr DWORD PROP_STILL = 0x1;
  static constexpr DWORD PROP_CHECK_FREE_SPACE = 0x8;   // the capacity counter is kept
  static constexpr DWORD PROP_PLAIN_NAMES = 0x1000000;  // name style 0 whatever nFilenameType says
  static constexpr DWORD REC_LIMIT_ON = 0x1;
  static constexpr DWORD REC_LIMIT_IS_TIME = 0x2;

  DWORD dwType = 0;  // capture type 0..9
  DWORD dwProperty = PROP_STILL;
  CWString strProfileFolder;  // szProfileFolder: the profile's own folder below the save folder
  DWORD dwRecLimit = 0;       // bit 0 limit on, bit 1 in seconds (else KiB)
  int nRecLimitSize = 0;
  int nCaptureSize = 0;  // the capture-size code (anCaptSize) for the active camera

  bool IsStill() const { return (dwProperty & PROP_STILL) != 0; }
  // A profile that is not a still profile names and stores as a video profile.
  bool IsVideo() const { return !IsStill(); }
};

// The settings naming and storage use, lent for the length of one call: the references point into
// the application object (its preferences block and members) and are written through; the values
// are copies.
struct StorageSettings {
  // Next numbers of the file names (1..999) and the dated-folder state, advanced by naming.
  int32_t& nImageFileNumber;
  int32_t& nGpsFileNumber;
  int32_t& nVideoFileNumber;
  int32_t& nImageFolderNumber;
  int32_t& nVideoFolderNumber;
  int32_t& nFolderDate;
  CWString& strStorageName;  // m_strStorageName, set when the storage changes

  CWString strImagePrefix;        // m_strImagePrefix
  CWString strGpsPrefix;          // m_strGpsPrefix
  CWString strVideoPrefix;        // m_strVideoPrefix
  bool bEnableDCIM = false;       // m_bEnableDCIM
  bool bDateFolder = false;       // m_bDateFolder
  bool bSaveTheSameName = false;  // m_bSaveTheSameName
  int nFilenameType = 0;          // name style 0..3
  char chJpegQuality = 'U';
  int nVideoFormat = 1;  // byVideoFormat
  bool bRecordAudio = false;
  int nAudioSampleRate = 8000;
  int nAudioBits = 16;  // byAudioBits
  int nAudioChannels = 1;
  int nBurstCount = 0;     // m_nBurstCount
  int nSportCount = 0;     // nSportCount
  int nPanoramaShots = 0;  // nPanoramaShots
  bool bImgAvailableCounter = true;
  bool bVdoAvailableCounter = true;
};

// The capture request being served (CM_IPC is set).
struct StorageRequest {
  CWString* pRequestFolder = nullptr;  // m_strRequestFolder of the request, written by UpdateSavePath
  CWString strFilename;                // the request's szFilename; empty: a numbered name
  DWORD dwAllowChangeParams = 0;       // bit 0x20: the user may change the storage
  static constexpr DWORD ALLOW_CHANGE_STORAGE = 0x20;
};

// Implemented by the application object. Every call comes from the thread that calls the
// CStorageManager operation: the UI thread, or the encode thread while it names a picture (the UI
// thread then waits in the still-capture mode), so the OSD calls may have to be posted.
class IStorageHost {
 public:
  virtual ~IStorageHost() = default;

  // The current profile; a plain photo profile (type 0, property 0x1) when the table has none.
  virtual StorageProfileInfo CurrentStorageProfile() const = 0;
  virtual StorageSettings Settings() = 0;
  // nStorageIndex of the preferences block.
  virtual int StorageIndex() const = 0;
  virtual void SetStorageIndex(int nIndex) = 0;
  // The request being served, nullopt when CM_IPC is clear.
  virtual std::optional<StorageRequest> ServedRequest() = 0;
  // Bytes per second of the video stream the recording settings give for the current profile
  // (EstimateRecordByteRate), without sound; 0 when it is not known.
  virtual DWORD VideoByteRate() const = 0;

  // OSD item 7011, the storage icon: 0 main memory, 1 storage card, 2 SIM card, 3 hard disk.
  virtual void ShowStorageIcon(int nImage) = 0;
  // OSD item 6000, the pictures or recording time left (an empty text when that counter is off),
  // followed by the series counter's refresh.
  virtual void ShowCapacityCounter(LPCWSTR pszText) = 0;
  // Hides OSD item 6000 (a profile that keeps no capacity counter).
  virtual void HideCapacityCounter() = 0;
  // The on-screen box of the write-protected card: caption 35000, text 30048, one button.
  virtual void ShowWriteProtectWarning() = 0;
};
