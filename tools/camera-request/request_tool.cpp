// The camera-request command line: builds a capture request as another program of the device
// does, sends it to the camera's agent window and waits (bounded) for the camera's reply.
#include "tools/camera-request/request_tool.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/environment.h"
#include "platform/linux/kernel/utf.h"
#include "platform/linux/window/service_start.h"
#include "platform/linux/window/wire.h"
#include "platform/winuser.h"

namespace request_tool {
namespace {

using platform::win::WireReader;
using platform::win::WireWriter;

constexpr char16_t kAgentClass[] = u"ZOCW_AGENT";
constexpr char16_t kReplyClass[] = u"CameraRequestReply";
constexpr uint32_t kRequestShort = 47000;
constexpr uint32_t kRequestLong = 47003;
constexpr uint32_t kReplyShort = 48000;
constexpr uint32_t kReplyLong = 48002;
// The count includes the terminating zero, so a text has at most 259 characters.
constexpr size_t kTextChars = 260;
// Five 32-bit values: result code, data length, format, width and height. The path follows
// directly behind them.
constexpr size_t kShortHeader = 20;
// Eight 32-bit values (32 bytes) and a folder field of 260 UTF-16 units (520 bytes) make 552.
// report() reads them in that order.
constexpr size_t kLongHeader = 552;
constexpr uint32_t kFlagAudio = 0x1;
constexpr uint32_t kFlagBytes = 0x8;
constexpr uint32_t kDefaultAllow = 14;
// Platform-clock milliseconds: the agent answers at once; the reply comes after the user's shot.
constexpr UINT kSendTimeoutMs = 10000;
constexpr DWORD kDefaultReplyWaitMs = 300000;
// Upper bound of one wait in request(), so a camera that has ended is noticed about twice a second
// instead of at the full timeout.
constexpr DWORD kCameraCheckMs = 500;

constexpr const char* kUsageText =
    "usage: camera-request [--device DIR] [--timeout MS] [--form short|long|full] [--details]\n"
    "                      [--host-path] KIND [OPTIONS]\n"
    "Asks the camera running on the device for one picture or clip through its agent window, as\n"
    "another program does, waits for the reply and prints the saved file's path.\n"
    "KIND: photo, video, theme, contact, mms, panorama, burst, sports, gps, share, or a type 0..9.\n"
    "OPTIONS:\n"
    "  --format N        file format code (2 JPEG; 8 AVI, 16 MP4, 32 3GP, 4096 3G2); default 2 for\n"
    "                    still kinds, 16 for video kinds\n"
    "  --size N          capture-size code (0: the camera's default)\n"
    "  --limit N         recording limit, seconds (with --bytes: bytes); 0 none\n"
    "  --bytes           the limit is a size in bytes\n"
    "  --no-audio        record without sound\n"
    "  --folder PATH     device folder for the file (\"\\My Documents\\...\")\n"
    "  --name NAME       file name to save under\n"
    "  --quality N       0 super fine, 1 fine, 3 basic, other normal (default 1)\n"
    "  --title TEXT      the camera's caption while it serves the request\n"
    "  --allow LIST      what the user may change: type,size,storage, none, or a number (default\n"
    "                    size,storage with bit 0x4: 14)\n"
    "  --orientation N   orientation (returned in the long reply; 1 is refused)\n"
    "  --data-type N     how the result comes back (0 the path; others are refused)\n"
    "--form: short (548 bytes: no flags, quality, title or name), long (556 bytes: sound on, limit\n"
    "in bytes, fine), full (1604 bytes, the default). --timeout: the wait for the reply in platform\n"
    "milliseconds (default 300000). --details: the reply's other fields, one \"name value\" a line\n"
    "after the path. --host-path: the saved file's host path instead of its device path.\n"
    "Exit codes: 0 saved, 1 failed or cancelled, 2 usage, 3 no camera, 4 invalid request (2, 4),\n"
    "5 the camera went to the background (6, 7), 6 refused (another request is served), 7 no\n"
    "reply in time, 8 a reply that cannot be read.\n"
    "Environment:\n";

struct KindName {
  const char* name;
  int32_t type;
};
constexpr KindName kKinds[] = {
    {"photo", 0},    {"video", 1}, {"theme", 2},  {"contact", 3}, {"mms", 4},
    {"panorama", 5}, {"burst", 6}, {"sports", 7}, {"gps", 8},     {"share", 9},
};

// Decides the default file format in build(): 16 for these types, 2 for the others. Besides video,
// mms and share count as video kinds.
bool IsVideoType(int32_t type) {
  return type == 1 || type == 4 || type == 9;
}

struct Options {
  std::string form = "full";
  DWORD timeoutMs = kDefaultReplyWaitMs;
  bool details = false;
  bool hostPath = false;
  // -1 means that no kind has been given yet; parse() relies on it to refuse a second kind and to
  // report a missing one.
  int32_t type = -1;
  // Left empty when not given, because the default depends on the kind, which may come later on
  // the command line.
  std::optional<int32_t> format;
  int32_t size = 0;
  uint32_t limit = 0;
  bool bytes = false;
  bool audio = true;
  std::u16string folder;
  std::u16string name;
  uint32_t quality = 1;
  std::u16string title;
  uint32_t allow = kDefaultAllow;
  int32_t orientation = 0;
  int32_t dataType = 0;
};

// Takes decimal, or hexadecimal behind 0x, and succeeds only when the whole text was used: "0x1F"
// gives 31. "12a" returns false although 12 has already been stored, so a caller must go by the
// result and not by value.
template <typename T>
bool ParseNumber(const std::string& text, T& value) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    first += 2;
    base = 16;
  }
  const auto r = std::from_chars(first, last, value, base);
  return !text.empty() && r.ec == std::errc() && r.ptr == last;
}

bool ParseAllow(const std::string& text, uint32_t& allow) {
  if (ParseNumber(text, allow)) return true;
  // The reset drops both the default and whatever a failed ParseNumber stored, such as the 12 of
  // "12,type".
  allow = 0;
  if (text == "none") return true;
  size_t start = 0;
  // The last item ends at text.size(), which puts start one past it and ends the loop. "type,size"
  // gives 0x3. An empty text or a trailing comma yields an empty item, which is refused.
  while (start <= text.size()) {
    const size_t end = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, end - start);
    if (item == "type")
      allow |= 0x1;
    else if (item == "size")
      allow |= 0x2;
    else if (item == "storage")
      allow |= 0x20;
    else
      return false;
    start = end + 1;
  }
  return true;
}

// What the reply window received.
struct Reply {
  bool received = false;
  uint32_t dwData = 0;
  std::vector<uint8_t> bytes;
};
// Global because ReplyWndProc is a plain callback without access to the Tool object. The window
// procedure fills it, and request() and report() read it.
Reply g_reply;

LRESULT ReplyWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // The first reply counts; a later WM_COPYDATA gets 0 and leaves the stored one untouched.
  if (uMsg == WM_COPYDATA && !g_reply.received) {
    const auto* pCds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (pCds && (pCds->dwData == kReplyShort || pCds->dwData == kReplyLong)) {
      g_reply.received = true;
      g_reply.dwData = static_cast<uint32_t>(pCds->dwData);
      const auto* p = static_cast<const uint8_t*>(pCds->lpData);
      // The bytes are copied because the sender's data is valid only while the message is being
      // handled, whereas report() reads them later.
      if (p) g_reply.bytes.assign(p, p + pCds->cbData);
      return 1;
    }
    return 0;
  }
  return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

class Tool {
 public:
  Tool(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

  int run(std::vector<std::string> args) {
    Options o;
    // parse() needs -1 for "go on" because --help ends the run with kSaved, which is a finished
    // outcome there. In build() kSaved itself means go on.
    if (const int r = parse(args, o); r >= 0) return r;
    std::vector<uint8_t> record;
    uint32_t dwData = 0;
    if (const int r = build(o, record, dwData); r != kSaved) return r;
    return request(o, record, dwData);
  }

 private:
  int usage(const std::string& message) {
    m_err << "camera-request: " << message << "\n" << kUsageText << platform::environmentHelp();
    return kUsage;
  }

  // -1 to go on, else the exit code.
  int parse(std::vector<std::string>& args, Options& o) {
    // Shared with the lambda below: taking an option's value moves the index on, so the loop never
    // sees that value as an option or a kind. This is how "--orientation -1" gets past the test
    // for a leading dash.
    size_t i = 0;
    auto value = [&](const std::string& option) -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      (void)option;
      return args[++i];
    };
    if (args.empty()) return usage("no request kind");
    for (; i < args.size(); ++i) {
      const std::string& a = args[i];
      std::optional<std::string> v;
      // False both when the value is missing and when it is not a number, so the callers give one
      // message for the two cases.
      auto need = [&](auto& target) {
        v = value(a);
        return v && ParseNumber(*v, target);
      };
      auto text = [&](std::u16string& target) {
        v = value(a);
        if (!v) return false;
        target = platform::toUtf16(*v);
        return true;
      };
      if (a == "--help" || a == "-h") {
        m_out << kUsageText << platform::environmentHelp();
        return kSaved;
      } else if (a == "--device") {
        v = value(a);
        if (!v) return usage("--device needs a folder");
        // Takes effect during parsing, so the folder is set before openWindow() opens the device.
        platform::setDeviceFolder(*v);
      } else if (a == "--timeout") {
        if (!need(o.timeoutMs)) return usage("--timeout needs milliseconds");
      } else if (a == "--form") {
        v = value(a);
        if (!v || (*v != "short" && *v != "long" && *v != "full"))
          return usage("--form is short, long or full");
        o.form = *v;
      } else if (a == "--details") {
        o.details = true;
      } else if (a == "--host-path") {
        o.hostPath = true;
      } else if (a == "--format") {
        int32_t n = 0;
        if (!need(n)) return usage("--format needs a number");
        o.format = n;
      } else if (a == "--size") {
        if (!need(o.size)) return usage("--size needs a number");
      } else if (a == "--limit") {
        if (!need(o.limit)) return usage("--limit needs a number");
      } else if (a == "--bytes") {
        o.bytes = true;
      } else if (a == "--no-audio") {
        o.audio = false;
      } else if (a == "--folder") {
        if (!text(o.folder)) return usage("--folder needs a path");
      } else if (a == "--name") {
        if (!text(o.name)) return usage("--name needs a file name");
      } else if (a == "--quality") {
        // The upper bound exists because build() stores the quality in a single byte.
        if (!need(o.quality) || o.quality > 255) return usage("--quality needs a number 0..255");
      } else if (a == "--title") {
        if (!text(o.title)) return usage("--title needs a text");
      } else if (a == "--allow") {
        v = value(a);
        if (!v || !ParseAllow(*v, o.allow)) return usage("--allow takes type,size,storage, none or a number");
      } else if (a == "--orientation") {
        if (!need(o.orientation)) return usage("--orientation needs a number");
      } else if (a == "--data-type") {
        if (!need(o.dataType)) return usage("--data-type needs a number");
      } else if (!a.empty() && a[0] == '-') {
        return usage("unknown option " + a);
      } else if (o.type >= 0) {
        return usage("one request kind only: " + a);
      } else {
        for (const KindName& k : kKinds)
          if (a == k.name) o.type = k.type;
        // Names are tried first, then a number from 0 to 9. Each failure returns at once, so an
        // out-of-range type left behind by ParseNumber is not used.
        if (o.type < 0 && (!ParseNumber(a, o.type) || o.type < 0 || o.type > 9))
          return usage("unknown request kind " + a);
      }
    }
    if (o.type < 0) return usage("no request kind");
    return -1;
  }

  // Appends a text field of 260 UTF-16 units, zero-filled behind the text.
  static void textField(std::vector<uint8_t>& bytes, const std::u16string& text) {
    for (size_t i = 0; i < kTextChars; ++i) {
      // Low byte first, the order in which report() also joins them. Since build() refuses texts
      // of 260 or more units, at least one zero always ends the field.
      const char16_t c = i < text.size() ? text[i] : u'\0';
      bytes.push_back(static_cast<uint8_t>(c & 0xFF));
      bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
  }

  int build(const Options& o, std::vector<uint8_t>& record, uint32_t& dwData) {
    for (const auto& [text, what] :
         {std::pair{&o.folder, "folder"}, std::pair{&o.name, "file name"}, std::pair{&o.title, "title"}}) {
      if (text->size() >= kTextChars) {
        m_err << "camera-request: the " << what << " is longer than the " << kTextChars - 1
              << " characters a request holds\n";
        return kUsage;
      }
    }
    const bool isShort = o.form == "short";
    // An option the form has no room for is refused here instead of being dropped. The test
    // compares with the defaults, so an explicit "--quality 1" still passes.
    if (isShort && (!o.name.empty() || !o.title.empty() || !o.audio || o.quality != 1 || o.bytes))
      return usage("the short form carries no file name, title, quality or sound and limit flags");
    if (o.form == "long" && (!o.name.empty() || !o.title.empty() || o.quality != 1))
      return usage("the long form carries no file name, title or quality");
    const int32_t format = o.format.value_or(IsVideoType(o.type) ? 16 : 2);
    WireWriter w;
    // Short is seven 32-bit values and the folder: 28 + 520 = 548. Long adds the leading size and
    // the allow word: 556. Full adds the flags (4), quality and a zero byte (2), two texts (1040)
    // and two closing zeros: 1604.
    const size_t size = isShort ? 548 : o.form == "long" ? 556 : 1604;
    if (!isShort) w.i32(static_cast<int32_t>(size));
    // Still 0 at this point. The record is built before the window exists, so bad options are
    // reported without opening the device; request() writes the real id over this field.
    w.u32(m_replyWindowId);
    w.i32(o.type);
    w.i32(format);
    w.i32(o.orientation);
    w.i32(o.size);
    w.u32(o.limit);
    w.i32(o.dataType);
    record = w.take();
    textField(record, o.folder);
    if (!isShort) {
      WireWriter tail;
      tail.u32(o.allow);
      if (o.form == "full") {
        // Gives 0x1 by default, 0x9 with --bytes, and 0x8 with --bytes and --no-audio.
        tail.u32((o.audio ? kFlagAudio : 0) | (o.bytes ? kFlagBytes : 0));
      }
      const std::vector<uint8_t> bytes = tail.take();
      record.insert(record.end(), bytes.begin(), bytes.end());
      if (o.form == "full") {
        record.push_back(static_cast<uint8_t>(o.quality));
        // Keeps the title on an even offset, 562, as suits its 16-bit units.
        record.push_back(0);
        textField(record, o.title);
        textField(record, o.name);
        record.push_back(0);
        record.push_back(0);
      }
    }
    // Guards the layout against edits: a field added or resized without adjusting the size above
    // stops here, before a record whose size field is wrong can be sent.
    if (record.size() != size) {
      m_err << "camera-request: internal error: a record of " << record.size() << " bytes\n";
      return kBadReply;
    }
    // Long and full records share one message number; the size in their first field tells them
    // apart.
    dwData = isShort ? kRequestShort : kRequestLong;
    return kSaved;
  }

  static const char* meaning(int32_t code) {
    switch (code) {
      case 0:
        return "done";
      case 1:
        return "failed or cancelled";
      case 2:
        return "the request message was not a capture request";
      case 4:
        return "the parameters are invalid";
      case 6:
        return "the camera was sent to the background";
      case 7:
        return "the camera was sent to the background during the review";
      default:
        return "unknown result";
    }
  }

  // report() calls this for nonzero codes. A code without a case of its own counts as a reply that
  // cannot be read.
  static int exitCodeOf(int32_t code) {
    switch (code) {
      case 1:
        return kFailed;
      case 2:
      case 4:
        return kInvalid;
      case 6:
      case 7:
        return kBackground;
      default:
        return kBadReply;
    }
  }

  bool openWindow() {
    std::string why;
    // Comes before the window calls below. On failure its reason is printed, and request() turns
    // the false into kNoCamera.
    if (!platform::win::openWindowService(&why)) {
      m_err << "camera-request: cannot open the device " << platform::deviceFolder().string() << ": " << why
            << "\n";
      return false;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = ReplyWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kReplyClass;
    if (!RegisterClassW(&wc)) return false;
    m_hReply = CreateWindowExW(0, kReplyClass, u"camera-request", 0, 0, 0, 0, 0, nullptr, nullptr,
                               wc.hInstance, nullptr);
    // The record has a 32-bit field for the reply window, so it carries this id and not the
    // handle.
    m_replyWindowId = HandleToWindowId(m_hReply);
    return m_hReply != nullptr;
  }

  int request(const Options& o, std::vector<uint8_t>& record, uint32_t dwData) {
    if (!openWindow()) return kNoCamera;
    // The record names the reply window, known only now.
    WireWriter id;
    id.u32(m_replyWindowId);
    // A short record starts with the window id; the others have their 4-byte size in front of it.
    const size_t at = dwData == kRequestShort ? 0 : 4;
    std::copy(id.data().begin(), id.data().end(), record.begin() + static_cast<std::ptrdiff_t>(at));

    const HWND hAgent = FindWindowW(kAgentClass, nullptr);
    if (!hAgent) {
      m_err << "camera-request: no camera runs on the device " << platform::deviceFolder().string() << "\n";
      return kNoCamera;
    }
    COPYDATASTRUCT cds{};
    cds.dwData = dwData;
    cds.cbData = static_cast<DWORD>(record.size());
    cds.lpData = record.data();
    DWORD_PTR result = 0;
    // The bounded send keeps a hanging camera from blocking the tool. The call covers only the
    // acceptance of the request; the outcome arrives as a separate message to the reply window,
    // possibly before this call returns.
    if (!SendMessageTimeoutW(hAgent, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hReply),
                             reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, kSendTimeoutMs, &result)) {
      m_err << "camera-request: the camera does not answer\n";
      return kNoCamera;
    }
    if (result == 0) {
      m_err << "camera-request: the camera refused the request (another request is being served, or the "
               "record was not accepted)\n";
      // A reply that came along with the refusal is still printed, but its exit code is discarded:
      // the tool ends with kRefused.
      if (g_reply.received) (void)report(o);
      return kRefused;
    }
    const DWORD start = GetTickCount();
    while (!g_reply.received) {
      // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it
      // gives 512.
      const DWORD elapsed = GetTickCount() - start;
      if (elapsed >= o.timeoutMs) break;
      // With a timeout of 1200 ms and no messages, the waits are about 500, 500 and 200 ms. An
      // arriving message ends a wait early.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min(o.timeoutMs - elapsed, kCameraCheckMs),
                                QS_ALLINPUT);
      MSG msg{};
      // The pump is what lets the reply in: a message sent from another program is handed to
      // ReplyWndProc inside PeekMessageW and does not show up in msg. Queued messages are
      // dispatched as usual.
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      // The received flag is tested again because the camera may reply and close at once; that
      // reply must count, not the vanished window.
      if (!g_reply.received && !IsWindow(hAgent)) {
        m_err << "camera-request: the camera ended without a reply\n";
        return kFailed;
      }
    }
    if (!g_reply.received) {
      m_err << "camera-request: no reply within " << o.timeoutMs << " ms\n";
      return kTimeout;
    }
    return report(o);
  }

  int badReply(const std::string& why) {
    m_err << "camera-request: the reply cannot be read: " << why << "\n";
    return kBadReply;
  }

  // Reads the reply from its layout: the short one (48000) or the long one (48002).
  int report(const Options& o) {
    const std::vector<uint8_t>& b = g_reply.bytes;
    const bool isShort = g_reply.dwData == kReplyShort;
    const size_t header = isShort ? kShortHeader : kLongHeader;
    // Checked before anything is read, so both layouts have their complete header from here on.
    if (b.size() < header) return badReply(std::to_string(b.size()) + " bytes");
    WireReader r(b);
    if (!isShort) (void)r.u32();
    const int32_t code = r.i32();
    if (code != 0) {
      // A failure consists of the header alone. Its result line goes to the normal output, unlike
      // the tool's own messages.
      if (b.size() != header) return badReply("a failure of " + std::to_string(b.size()) + " bytes");
      m_out << "result " << code << ": " << meaning(code) << "\n";
      return exitCodeOf(code);
    }
    const uint32_t length = r.u32();
    std::vector<std::pair<std::string, std::string>> fields;
    // Collects the values while reading and prints nothing yet, so a reply found unreadable
    // further down puts no partial result on the output.
    auto field = [&](const char* name, uint32_t v) { fields.emplace_back(name, std::to_string(v)); };
    if (isShort) {
      field("format", r.u32());
      field("width", r.u32());
      field("height", r.u32());
    } else {
      field("type", r.u32());
      field("format", r.u32());
      field("orientation", r.u32());
      field("size", r.u32());
      field("limit", r.u32());
      const uint8_t* folder = r.bytes(kTextChars * 2);
      std::u16string text;
      // Stops at the first zero or after 260 units, so a folder field without a terminator is
      // still read within its bounds.
      for (size_t i = 0; folder && i < kTextChars; ++i) {
        const char16_t c = static_cast<char16_t>(folder[2 * i] | (folder[2 * i + 1] << 8));
        if (c == 0) break;
        text += c;
      }
      fields.emplace_back("folder", platform::toUtf8(text));
    }
    // The length counts the path's bytes with its ending zero: a path of 10 characters needs 22,
    // which makes a short reply of 42 bytes. At least 2 is required so that path.back() below has
    // a unit to look at.
    if (!r.ok() || length != b.size() - header || length < 2 || length % 2 != 0)
      return badReply("a data length of " + std::to_string(length));
    std::u16string path;
    for (size_t i = header; i + 1 < b.size(); i += 2) path += static_cast<char16_t>(b[i] | (b[i + 1] << 8));
    // The first zero must be the last unit. This refuses a path without a terminator as well as
    // one with text behind an embedded zero.
    if (path.back() != 0 || path.find(u'\0') != path.size() - 1) return badReply("the path is not one text");
    path.pop_back();
    if (o.hostPath) {
      const platform::HostPath host = platform::devicePathToHost(std::u16string_view(path));
      // The path is converted before anything is printed, so a failure here leaves the output
      // empty.
      if (!host.ok()) return badReply("the path " + platform::toUtf8(path) + " is not on the device");
      m_out << host.path.string() << "\n";
    } else {
      m_out << platform::toUtf8(path) << "\n";
    }
    if (o.details)
      for (const auto& [name, value] : fields) m_out << name << " " << value << "\n";
    return kSaved;
  }

  std::ostream& m_out;
  std::ostream& m_err;
  HWND m_hReply = nullptr;
  uint32_t m_replyWindowId = 0;
};

}  // namespace

int run(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args;
  // Starts at 1 because argv[0] is the program; parse() expects options and the kind only.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  Tool tool(out, err);
  return tool.run(args);
}

}  // namespace request_tool
