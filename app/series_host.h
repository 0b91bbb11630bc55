// The application's side of a burst or sports series: what CStillSeries asks of the program.
#pragma once

#include <span>
#include <vector>

#include "camera/still_series.h"
#include "platform/windef.h"

class CZOCameraApp;

// A member of the application object; each call says its thread in ISeriesHost.
class CAppSeriesHost final : public ISeriesHost {
 public:
  explicit CAppSeriesHost(CZOCameraApp& app) : m_app(app) {}

  bool IsSeriesInFront() override;
  void PlaySeriesSound() override;
  void PostSeriesCounter() override;
  int EncodeBurstFrame(LPBYTE pFrame, std::vector<BYTE>& out) override;
  void KeepFirstBurstFrame(LPBYTE pFrame) override;
  bool ReserveSeriesMemory(size_t nBytes) override;
  void EndSeriesStream() override;
  int SaveSportsFrame(std::span<BYTE> frame, const CWString& strPath) override;
  int WriteSeriesFile(const CWString& strPath, std::span<const BYTE> bytes) override;
  bool SeriesFolderExists(const CWString& strPath) override;
  void PostSeriesFinished(WPARAM wParam) override;
  void PostSeriesPowerOff() override;

  // Settled on the UI thread before the stream starts, read by the series' threads.
  SIZE m_sizePicture{};  // the picture size of every frame
  SIZE m_sizeReview{};   // the series review's picture, across

 private:
  CZOCameraApp& m_app;
};
