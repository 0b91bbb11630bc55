// The GPS intermediate driver over the simulated receiver, and the device-control command "gps"
// that sets the receiver's state in the device folder.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gpsapi.h"
#include "platform/kernel.h"
#include "platform/linux/dummy/gps_receiver.h"
#include "platform/linux/window/control.h"
#include "support/temp_device.h"

namespace {

// Drives the simulated receiver through the "gps" control command and checks what the GPS driver
// calls then report. Each test gets a new TempDevice, and the receiver's state kept there is what
// links the two sides: a command goes in through Gps(), and the driver is asked afterwards through
// Read() or directly. No position is pushed to an open handle, so a test sets the state first and
// reads after it.
class GpsApi : public ::testing::Test {
 protected:
  // A fatal failure here keeps gtest from running the test body, so no test works on a device
  // folder that was not made. SetUp runs before each test, so registering the commands again in
  // one process has to be harmless.
  void SetUp() override {
    ASSERT_TRUE(m_device.ok());
    platform::registerGpsCommands();
  }
  // The arguments come by value so that the command word can go in front: Gps({"lost"}) runs "gps
  // lost", and Gps({}) runs "gps" alone, which reports the state and sets nothing.
  static platform::ControlResult Gps(std::vector<std::string> args) {
    args.insert(args.begin(), "gps");
    return platform::runControlCommand(args);
  }
  // Version and size are filled in first because the driver refuses a record without them. The
  // record starts zeroed on each call, so any number found in it came from the driver and not from
  // an earlier read.
  static GPS_POSITION Read(HANDLE h, DWORD* pResult) {
    GPS_POSITION p{};
    p.dwVersion = GPS_VERSION_1;
    p.dwSize = sizeof p;
    *pResult = GPSGetPosition(h, &p, 5000, 0);
    return p;
  }

  TempDevice m_device;
};

TEST_F(GpsApi, ThePositionFollowsTheReceiverFromSearchToFixToLost) {
  EXPECT_EQ(Gps({}).text, "state search") << "a new device has a receiver without a fix";
  HANDLE h = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
  ASSERT_NE(h, nullptr);
  DWORD dwResult = 0;
  GPS_POSITION p = Read(h, &dwResult);
  ASSERT_EQ(dwResult, ERROR_SUCCESS);
  // The mask 0x7 takes the bits for UTC time, latitude and longitude. Without a fix only the time
  // bit may be set.
  EXPECT_EQ(p.dwValidFields & 0x7, GPS_VALID_UTC_TIME);

  const auto fix = Gps({"fix", "-33.8568", "151.2153", "58"});
  ASSERT_EQ(fix.status, platform::kControlOk) << fix.text;
  EXPECT_EQ(fix.text, "state fix\nlatitude -33.8568\nlongitude 151.2153\naltitude 58");
  p = Read(h, &dwResult);
  ASSERT_EQ(dwResult, ERROR_SUCCESS);
  EXPECT_EQ(p.dwValidFields & 0x7, 0x7u);
  EXPECT_TRUE(p.dwValidFields & GPS_VALID_ALTITUDE_WRT_SEA_LEVEL);
  // Compared exactly: the text of the command has to reach the record as the same double that the
  // literal here gives.
  EXPECT_EQ(p.dblLatitude, -33.8568);
  EXPECT_EQ(p.dblLongitude, 151.2153);
  EXPECT_EQ(p.flAltitudeWRTSeaLevel, 58.0f);
  // The clock is read a little later than the position, so only the year is compared.
  SYSTEMTIME now{};
  GetSystemTime(&now);
  EXPECT_EQ(p.stUTCTime.wYear, now.wYear) << "UTC time from the device's clock";

  ASSERT_EQ(Gps({"lost"}).status, platform::kControlOk);
  p = Read(h, &dwResult);
  ASSERT_EQ(dwResult, ERROR_SUCCESS);
  EXPECT_EQ(p.dwValidFields & 0x7, GPS_VALID_UTC_TIME);
  EXPECT_EQ(p.dblLatitude, -33.8568) << "stale numbers stay; only the valid bits tell";
  EXPECT_EQ(GPSCloseDevice(h), ERROR_SUCCESS);
  EXPECT_EQ(GPSCloseDevice(h), ERROR_INVALID_HANDLE);
}

TEST_F(GpsApi, RecordsAndHandlesAreCheckedAsStrictlyAsOnTheDevice) {
  HANDLE h = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
  ASSERT_NE(h, nullptr);
  struct Row {
    const char* name;
    DWORD dwVersion, dwSize, dwFlags;
  };
  // Each row spoils one value of an otherwise valid request, so a refusal can only come from that
  // value.
  const Row rows[] = {
      {"an older, shorter record", GPS_VERSION_1, 200, 0},
      {"a size of 0", GPS_VERSION_1, 0, 0},
      {"version 2", 2, sizeof(GPS_POSITION), 0},
      {"flags", GPS_VERSION_1, sizeof(GPS_POSITION), 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GPS_POSITION p{};
    p.dwVersion = r.dwVersion;
    p.dwSize = r.dwSize;
    EXPECT_EQ(GPSGetPosition(h, &p, 5000, r.dwFlags), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(GPSGetPosition(h, nullptr, 5000, 0), ERROR_INVALID_PARAMETER);
  // This record is valid, which leaves the handle as the only reason to refuse.
  GPS_POSITION p{};
  p.dwVersion = GPS_VERSION_1;
  p.dwSize = sizeof p;
  EXPECT_EQ(GPSGetPosition(reinterpret_cast<HANDLE>(0x7FF0), &p, 5000, 0), ERROR_INVALID_HANDLE);
  // An event handle is no GPS device.
  HANDLE hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(GPSGetPosition(hEvent, &p, 5000, 0), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GPSCloseDevice(hEvent), ERROR_INVALID_HANDLE);
  CloseHandle(hEvent);
  // Events to signal are not offered by this driver, and it says so.
  HANDLE hData = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(GPSOpenDevice(hData, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  CloseHandle(hData);
  EXPECT_EQ(GPSCloseDevice(h), ERROR_SUCCESS);

  GPS_DEVICE d{};
  d.dwVersion = GPS_VERSION_1;
  d.dwSize = sizeof d - 1;
  EXPECT_EQ(GPSGetDeviceState(&d), ERROR_INVALID_PARAMETER);
}

TEST_F(GpsApi, TheDeviceStateSaysWhetherThereIsAReceiverAndWhetherItIsOn) {
  struct Row {
    const char* command;
    DWORD dwResult;
    DWORD dwService;
    bool bOpens;
  };
  const Row rows[] = {
      {"none", ERROR_DEVICE_NOT_CONNECTED, 0, false},
      {"off", ERROR_SUCCESS, SERVICE_STATE_OFF, false},
      {"search", ERROR_SUCCESS, SERVICE_STATE_ON, true},
      {"lost", ERROR_SUCCESS, SERVICE_STATE_ON, true},
  };
  // The rows share one device, so each command also has to replace the state the row before it
  // left.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    ASSERT_EQ(Gps({r.command}).status, platform::kControlOk);
    GPS_DEVICE d{};
    d.dwVersion = GPS_VERSION_1;
    d.dwSize = sizeof d;
    ASSERT_EQ(GPSGetDeviceState(&d), r.dwResult);
    if (r.dwResult == ERROR_SUCCESS) {
      EXPECT_EQ(d.dwServiceState, r.dwService);
      EXPECT_NE(d.szGPSMultiplexPrefix[0], 0);
    }
    HANDLE h = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
    // A receiver that is off is still there: the state query succeeds, but opening gives no
    // handle.
    EXPECT_EQ(h != nullptr, r.bOpens);
    if (h) {
      EXPECT_EQ(GPSCloseDevice(h), ERROR_SUCCESS);
    }
  }
}

TEST_F(GpsApi, TheCommandRefusesWhatNoReceiverReportsAndKeepsItsStateInTheDevice) {
  // Latitude 91 and longitude -180.5 lie just outside their ranges. "nan" compares false with both
  // bounds, so a test for "too small or too large" alone would let it pass.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{{"fix", "91", "0"},
                                                                                   {"fix", "0", "-180.5"},
                                                                                   {"fix", "nan", "0"},
                                                                                   {"fix", "1"},
                                                                                   {"fix", "1", "2", "high"},
                                                                                   {"wander"},
                                                                                   {"none", "now"}}) {
    // "wander" has no second word, so the size is checked before bad[1] is read.
    SCOPED_TRACE(bad[0] + (bad.size() > 1 ? " " + bad[1] : ""));
    EXPECT_EQ(Gps(bad).status, platform::kControlUsage);
  }
  EXPECT_EQ(Gps({}).text, "state search") << "a refused command changes nothing";

  ASSERT_EQ(Gps({"fix", "48.8584", "2.2945"}).status, platform::kControlOk);
  // Read past the command, straight from the device folder, to show that the state was really
  // stored.
  std::ifstream file(m_device.root() / "state" / "gps");
  std::string first;
  std::getline(file, first);
  EXPECT_EQ(first, "state fix") << "other programs of the device read the same file";
}

}  // namespace
