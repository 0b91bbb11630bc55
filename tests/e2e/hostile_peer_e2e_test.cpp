// A program of the same user that writes hostile records to the camera's socket cannot knock it
// over: every message the platform lets cross arrives with its parameters as numbers, with data
// rebuilt from the record, or not at all, and the camera still answers and ends normally.
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/app_defs.h"
#include "e2e_fixture.h"
#include "platform/dbt.h"
#include "platform/shell.h"
#include "platform/winuser.h"
#include "platform/linux/window/ipc.h"
#include "platform/linux/window/remote_messages.h"
#include "platform/linux/window/window_table.h"

namespace {

using platform::win::RemoteCrossing;
using platform::win::ipc::Kind;
using platform::win::ipc::MessageRecord;
using platform::win::ipc::MessageReply;
using std::chrono::seconds;

// Plays the sending side of the platform's message channel inside the test process: it looks up
// the camera's process and main window in the device's window table, then sends hand-made records
// straight to them. One test sweeps message numbers with extreme parameters, the other sends
// records with attached bytes of chosen sizes. Both compare the reply status of each delivery,
// then check that the camera still runs, becomes idle and closes. FindCamera has to succeed before
// the first Deliver, which takes its destination from the fields it fills.
constexpr uint64_t kHostile[] = {0, 1, 0xDEADBEEF, 0xFFFFFFFF, 0x7FFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF};
// wParam values the camera's handlers act on before they look at lParam: the card events.
constexpr uint64_t kActedOn[] = {DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE};

// The camera's private messages: all numbers, as its handlers use them.
constexpr UINT kPrivate[] = {
    WM_PROCESS_REQUEST, WM_IPC_CHECK,        ZOM_RECEIVE_REQUIRE, WM_RECORD_FRAME,   WM_TASK_MANAGER,
    WM_CLAMSHELL_OPEN,  WM_CLAMSHELL_CLOSE,  WM_ACTIONSCREEN,     WM_BURST_FINISHED, WM_VPD_DISABLE,
    WM_CHOOSER_FAILED,  WM_BACKLIGHT,        WM_SET_FOREGROUND_WINDOW, WM_REFRESH_PREVIEW, WM_REVIEW_FRAME,
    SLIDE_KEY,          WM_VIDEOSHARE_STATUS, Camera_DISABLE_KEY, WM_AV_ENCODER_ERROR, WM_AV_ENCODER_DONE,
    WM_SERIES_COUNTER,  WM_SNAP_SAVE_FAILED,
};

class HostilePeerE2e : public E2eTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, as the lines below build on the fixture's environment and
    // folder.
    E2eTest::SetUp();
    // Device time-outs shrink with the faster clock: an idle limit of 60000 device milliseconds is
    // about six real seconds.
    m_env["CAMERA_CLOCK_SPEED"] = "10";
    // The window table and the channel are used from this process too, so it must point at the
    // same device folder as the camera it starts.
    platform::setDeviceFolder(m_dir);
  }

  // The camera's process and main window, from the device's window table.
  bool FindCamera() {
    for (const auto& r : platform::win::window_table::snapshot().windows) {
      if (r.topLevel() && r.className == u"ZOCSP20_Main") {
        m_pid = r.pid;
        m_window = r.id;
        return true;
      }
    }
    return false;
  }

  // Takes the record by value, so the target and time-out are set on a copy and the caller's
  // record stays as it was.
  MessageReply Deliver(Kind kind, MessageRecord record) {
    record.target = m_window;
    record.timeoutMs = 20000;
    return platform::win::ipc::sendMessage(m_pid, kind, record);
  }

  // The number sets a sender tries for wParam and lParam: each hostile value alone and in both,
  // and every hostile lParam behind a wParam a handler acts on.
  static std::vector<std::pair<uint64_t, uint64_t>> HostilePairs() {
    // The set drops repeats: for v = 0 the first three inserts are all {0, 0}. The six hostile
    // values give 6 + 5 + 5 = 16 pairs, and the two card events add 12, so each message is tried
    // with 28 pairs in three kinds, 84 deliveries.
    std::set<std::pair<uint64_t, uint64_t>> pairs;
    for (uint64_t v : kHostile) {
      pairs.insert({v, v});
      pairs.insert({v, 0});
      pairs.insert({0, v});
      for (uint64_t w : kActedOn) pairs.insert({w, v});
    }
    return {pairs.begin(), pairs.end()};
  }

  int32_t m_pid = 0;
  DWORD m_window = 0;
};

TEST_F(HostilePeerE2e, EveryMessageWithHostileNumbersLeavesTheCameraRunning) {
  ChildProcess& camera = StartAndWaitIdle();
  ASSERT_TRUE(FindCamera());
  // Every row of the crossing table at both ends, and every private message of the camera. WM_CLOSE
  // is left out: ending the camera is what it asks for.
  std::set<UINT> messages(std::begin(kPrivate), std::end(kPrivate));
  // A row covers a range of messages; only its two ends are tried, which is where an off-by-one in
  // the range test would show.
  for (const auto& rule : platform::win::remoteMessageRules()) {
    messages.insert(rule.first);
    messages.insert(rule.last);
  }
  // Numbers added by hand beside the table's rows; the last two lie above the 16-bit range of
  // window messages.
  for (UINT unnamed : {0x0004u, 0x0009u, 0x00FFu, 0x03FEu, 0x10000u, 0xFFFFFFFFu}) messages.insert(unnamed);
  // Must follow the inserts, since a row of the table may have added it.
  messages.erase(WM_CLOSE);

  for (const UINT msg : messages) {
    // The expected outcome comes from the platform's own classification, so this checks that the
    // rules are enforced, not that each row is the right choice.
    const RemoteCrossing crossing = platform::win::remoteCrossing(msg);
    for (const auto& [wParam, lParam] : HostilePairs()) {
      for (const Kind kind : {Kind::kPost, Kind::kSend, Kind::kNotify}) {
        SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << msg << " kind " << static_cast<int>(kind)
                                        << " wParam 0x" << wParam << " lParam 0x" << lParam);
        MessageRecord record;
        record.msg = msg;
        record.wParam = wParam;
        // The bits are kept and only the sign changes: 0xFFFFFFFFFFFFFFFF travels as -1.
        record.lParam = static_cast<int64_t>(lParam);
        const MessageReply reply = Deliver(kind, record);
        if (crossing == RemoteCrossing::kRefused) {
          EXPECT_EQ(reply.status, ERROR_INVALID_MESSAGE);
        } else if (msg == WM_COPYDATA) {
          EXPECT_EQ(reply.status, ERROR_INVALID_PARAMETER) << "a WM_COPYDATA without its data";
        } else {
          // Fatal, unlike the two checks above: once an accepted message fails to arrive, the
          // camera may be gone and each later delivery would only repeat the failure.
          ASSERT_EQ(reply.status, NO_ERROR) << Trace();
        }
      }
    }
  }
  // A wait of zero only asks: -1 means the process has not ended.
  ASSERT_EQ(camera.wait(std::chrono::milliseconds(0)), -1) << camera.output() << Trace();
  const ProcessResult idle = Device({"idle", "--timeout", "60000"});
  EXPECT_EQ(idle.exitCode, 0) << idle.output;
  // WM_NULL asks for nothing, so NO_ERROR shows that the window still answers over the same
  // channel.
  MessageRecord ping;
  ping.msg = WM_NULL;
  EXPECT_EQ(Deliver(Kind::kSend, ping).status, NO_ERROR);
  Close(camera);
}

TEST_F(HostilePeerE2e, RecordsThatTravelWithAMessageAreCheckedBeforeTheCameraSeesThem) {
  ChildProcess& camera = StartAndWaitIdle();
  ASSERT_TRUE(FindCamera());
  // Builds a record whose claimed size may differ from its real length. Size and type go in as
  // little-endian 32-bit numbers at offsets 0 and 4; the rest is 'A', so a name in it has no
  // terminating zero. deviceRecord(400, 20, port) claims 400 (bytes 0x90, 0x01, 0, 0) but carries
  // only 20.
  auto deviceRecord = [](uint32_t sizeField, size_t bytes, uint32_t type) {
    std::vector<uint8_t> data(bytes, 'A');
    for (size_t i = 0; i < 4 && i < bytes; ++i) data[i] = static_cast<uint8_t>(sizeField >> (8 * i));
    for (size_t i = 0; i < 4 && i + 4 < bytes; ++i) data[i + 4] = static_cast<uint8_t>(type >> (8 * i));
    return data;
  };
  struct Case {
    const char* name;
    UINT msg;
    Kind kind;
    uint64_t dwData;
    std::vector<uint8_t> data;
    bool hasData;
    DWORD status;
  };
  const uint32_t port = DBT_DEVTYP_PORT;
  // The device-change rows sit on both sides of the limits: 12 and 512 bytes pass, 11 and 513 do
  // not. Attached data passes only with kSend; the same 12-byte record posted or sent as a notice
  // is turned down. NO_ERROR means the message was delivered, not that the camera found its
  // content usable.
  const Case cases[] = {
      {"device change, no record", WM_DEVICECHANGE, Kind::kSend, 0, {}, true, NO_ERROR},
      {"device change, header only", WM_DEVICECHANGE, Kind::kSend, 0, deviceRecord(12, 12, port), true, NO_ERROR},
      {"device change, a name without its end", WM_DEVICECHANGE, Kind::kSend, 0, deviceRecord(512, 512, port), true,
       NO_ERROR},
      {"device change, shorter than a header", WM_DEVICECHANGE, Kind::kSend, 0, deviceRecord(11, 11, port), true,
       ERROR_INVALID_PARAMETER},
      {"device change, size field beyond the bytes", WM_DEVICECHANGE, Kind::kSend, 0, deviceRecord(400, 20, port),
       true, ERROR_INVALID_PARAMETER},
      {"device change, size field all ones", WM_DEVICECHANGE, Kind::kSend, 0, deviceRecord(0xFFFFFFFF, 40, port),
       true, ERROR_INVALID_PARAMETER},
      {"device change, above the bound", WM_DEVICECHANGE, Kind::kSend, 0, deviceRecord(513, 513, port), true,
       ERROR_INVALID_PARAMETER},
      {"device change record posted", WM_DEVICECHANGE, Kind::kPost, 0, deviceRecord(12, 12, port), true,
       ERROR_INVALID_PARAMETER},
      {"device change record as a notice", WM_DEVICECHANGE, Kind::kNotify, 0, deviceRecord(12, 12, port), true,
       ERROR_INVALID_PARAMETER},
      {"data on a message of numbers", WM_COMMAND, Kind::kSend, 0, {1, 2, 3, 4}, true, ERROR_INVALID_PARAMETER},
      {"data on a refused message", WM_FILECHANGEINFO, Kind::kSend, 0, std::vector<uint8_t>(40, 0), true,
       ERROR_INVALID_MESSAGE},
      {"copy data posted", WM_COPYDATA, Kind::kPost, 204, {0x41, 0}, true, ERROR_INVALID_PARAMETER},
      {"copy data, command line of one odd byte", WM_COPYDATA, Kind::kSend, 204, {0x41}, true, NO_ERROR},
      {"copy data, command line without its end", WM_COPYDATA, Kind::kSend, 204, std::vector<uint8_t>(64, 0x2F), true,
       NO_ERROR},
      {"copy data, notes at the limit", WM_COPYDATA, Kind::kSend, 7, std::vector<uint8_t>(528, 0xFF), true,
       NO_ERROR},
      {"copy data, unknown kind", WM_COPYDATA, Kind::kSend, 0xDEADBEEF, std::vector<uint8_t>(3, 0), true, NO_ERROR},
      {"copy data, picture of the wrong size", WM_COPYDATA, Kind::kSend, 205, std::vector<uint8_t>(101, 0x80), true,
       NO_ERROR},
      {"copy data, empty picture", WM_COPYDATA, Kind::kSend, 205, {}, true, NO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageRecord record;
    record.msg = c.msg;
    // The arrival event is one the handlers act on, so the attached record matters; the other
    // messages need no wParam here.
    record.wParam = c.msg == WM_DEVICECHANGE ? DBT_DEVICEARRIVAL : 0;
    record.lParam = static_cast<int64_t>(0xDEADBEEF);  // never read as a pointer
    record.hasData = c.hasData;
    record.dwData = c.dwData;
    record.data = c.data;
    // Not fatal, so one wrong status does not hide the results of the remaining rows.
    EXPECT_EQ(Deliver(c.kind, record).status, c.status);
  }
  // A good reply status alone would not show a camera that ended afterwards, so its process is
  // checked again after the last row.
  ASSERT_EQ(camera.wait(std::chrono::milliseconds(0)), -1) << camera.output() << Trace();
  const ProcessResult idle = Device({"idle", "--timeout", "60000"});
  EXPECT_EQ(idle.exitCode, 0) << idle.output;
  Close(camera);
}

}  // namespace
