// The commands of camera-registry: get, set, delete, list, import and export on a device's registry.
#include "tools/camera-registry/registry_tool.h"

#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/environment.h"
#include "platform/linux/registry/registry_names.h"
#include "platform/linux/registry/registry_service.h"
#include "platform/linux/registry/registry_text.h"
#include "platform/registry.h"

namespace registry_tool {

namespace {

// Turns one command line into registry calls and an exit code. The arguments go to a Tool, which
// takes off an optional device folder, picks a handler by command word and argument count, and
// shuts the registry down once the handler is done. The get, set, delete and list handlers parse
// their text first, then work through a key and turn registry errors into exit codes. Import and
// export instead hand whole texts to the registry service. Results go to one stream and messages
// to the other, so a script can read the output alone.
constexpr const char* kUsageText =
    "usage: camera-registry [--device DIR] COMMAND ...\n"
    "  get KEY NAME              print a value: a DWORD in decimal, a text as it is, other data as hex "
    "bytes\n"
    "  set KEY NAME dword N      N in decimal or 0x hex\n"
    "  set KEY NAME string TEXT\n"
    "  set KEY NAME binary HEX   bytes as 01,02,03 or 010203\n"
    "  delete KEY [NAME]         a value, or without NAME the key with everything below it\n"
    "  list KEY                  the subkeys as [Name], then the values in the text form\n"
    "  import FILE               merge a file in the text form into the registry (\"-\": standard input)\n"
    "  export [KEY]              the text form of KEY, or of the whole registry\n"
    "KEY is ROOT\\path with ROOT one of HKEY_LOCAL_MACHINE (HKLM), HKEY_CURRENT_USER (HKCU),\n"
    "HKEY_CLASSES_ROOT (HKCR), HKEY_USERS (HKU). NAME \"@\" or \"\" is the key's default value.\n"
    "Exit codes: 0 ok, 1 not found, 2 usage or bad input, 3 registry error.\n"
    "Environment:\n";

// A parsed key path, split the way the Reg calls take it: a predefined root handle and the rest
// joined with backslashes. An empty subKey means the root itself.
struct Key {
  HKEY root = nullptr;
  std::u16string subKey;
};

class Tool {
 public:
  Tool(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

  // Takes its arguments by value because it consumes them from the front: first the device option,
  // then the command word. What is left is exactly the handler's own arguments.
  int run(std::vector<std::string> args) {
    // The option is recognised only as the first argument; after the command word it would count
    // as an ordinary argument. The folder is set before any handler can touch the registry.
    if (!args.empty() && args[0] == "--device") {
      if (args.size() < 2) {
        return usage("--device needs a folder");
      }
      platform::setDeviceFolder(args[1]);
      args.erase(args.begin(), args.begin() + 2);
    }
    // Asking for help is a success and prints to the output stream. Giving no command prints the
    // same text as an error, with the usage code.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
      (args.empty() ? m_err : m_out) << kUsageText << platform::environmentHelp();
      return args.empty() ? kUsage : kOk;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    int result = kUsage;
    // Each test also fixes the argument count, so the handlers are never given a missing argument.
    // A known command with a wrong count falls through to the usage message.
    if (command == "get" && args.size() == 2) {
      result = get(args[0], args[1]);
    } else if (command == "set" && args.size() == 4) {
      result = set(args[0], args[1], args[2], args[3]);
    } else if (command == "delete" && (args.size() == 1 || args.size() == 2)) {
      // A missing name and an empty name differ here: without a name the key itself is deleted,
      // while an empty name or "@" deletes only the default value.
      result = remove(args[0], args.size() == 2 ? std::optional<std::string>(args[1]) : std::nullopt);
    } else if (command == "list" && args.size() == 1) {
      result = list(args[0]);
    } else if (command == "import" && args.size() == 1) {
      result = import(args[0]);
    } else if (command == "export" && args.size() <= 1) {
      result = exportKey(args.empty() ? std::string() : args[0]);
    } else {
      return usage("unknown command or wrong number of arguments: " + command);
    }
    // By now the handler has closed the key handle it opened, so nothing still uses the registry
    // when it shuts down. The result is kept in a variable so that failures pass through here too.
    platform::shutdownRegistry();
    return result;
  }

 private:
  int usage(const std::string& message) {
    m_err << "camera-registry: " << message << "\n" << kUsageText << platform::environmentHelp();
    return kUsage;
  }

  // Maps a registry error to an exit code. Errors caused by a malformed path, name or parameter
  // count as bad input, a missing key or value has its own code, and the rest are registry errors.
  int failed(const std::string& what, LONG error) {
    if (error == ERROR_FILE_NOT_FOUND) {
      m_err << "camera-registry: " << what << ": not found\n";
      return kNotFound;
    }
    m_err << "camera-registry: " << what << ": error " << error << "\n";
    if (error == ERROR_INVALID_PARAMETER || error == ERROR_BAD_PATHNAME || error == ERROR_INVALID_NAME) {
      return kUsage;
    }
    return kRegistryError;
  }

  // Prints its own message on failure, so callers just return the usage code. A path of
  // HKEY_LOCAL_MACHINE\A\B gives the local machine root and the subKey A\B.
  std::optional<Key> parseKey(const std::string& text) {
    auto wide = platform::registry::strictUtf16(text);
    platform::registry::KeyPath path;
    if (!wide || platform::registry::parseKeyPath(*wide, &path) != ERROR_SUCCESS) {
      m_err << "camera-registry: not a key path: " << text << "\n";
      return std::nullopt;
    }
    Key key;
    // The last case takes every root not named above it, so a root added to the path parser needs
    // its own case here or it would be treated as HKEY_USERS.
    key.root = path.root == platform::registry::kRootLocalMachine  ? HKEY_LOCAL_MACHINE
               : path.root == platform::registry::kRootCurrentUser ? HKEY_CURRENT_USER
               : path.root == platform::registry::kRootClassesRoot ? HKEY_CLASSES_ROOT
                                                                   : HKEY_USERS;
    for (const std::u16string& component : path.components) {
      if (!key.subKey.empty()) {
        key.subKey += u'\\';
      }
      key.subKey += component;
    }
    return key;
  }

  // The length limit is checked after conversion, so it counts UTF-16 units and not the bytes
  // typed. Like parseKey, it reports the problem itself.
  std::optional<std::u16string> parseName(const std::string& text) {
    if (text == "@") {
      return std::u16string();
    }
    auto wide = platform::registry::strictUtf16(text);
    if (!wide || wide->size() > REG_MAX_VALUE_NAME) {
      m_err << "camera-registry: not a value name: " << text << "\n";
      return std::nullopt;
    }
    return wide;
  }

  // Pairs up digits, with high holding the first digit of a byte or -1 between bytes. For "0a1F",
  // 0 and 10 give 10, then 1 and 15 give 31. Separators may stand only between whole bytes, so
  // "1,2" is refused. Empty text gives no bytes, which is a valid empty value.
  static std::optional<std::vector<BYTE>> parseHex(const std::string& text) {
    std::vector<BYTE> bytes;
    int high = -1;
    for (char c : text) {
      if (c == ',' || c == ' ') {
        if (high >= 0) {
          return std::nullopt;  // a byte needs two digits
        }
        continue;
      }
      int digit = -1;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return std::nullopt;
      }
      if (high < 0) {
        high = digit;
      } else {
        bytes.push_back(static_cast<BYTE>(high * 16 + digit));
        high = -1;
      }
    }
    // A digit is left without its partner, as in "012".
    if (high >= 0) {
      return std::nullopt;
    }
    return bytes;
  }

  // Signs are refused up front because strtoull accepts them and would wrap a negative number into
  // an unsigned one.
  static std::optional<DWORD> parseNumber(const std::string& text) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') {
      return std::nullopt;
    }
    // The base is chosen here and not left to strtoull, so a leading zero does not mean octal:
    // "010" is ten.
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    if (hex && text.size() == 2) {
      return std::nullopt;
    }
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // otherwise be mistaken for a new one.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
    // Refuses overflow, trailing text as in "12ab", and values over 32 bits: 4294967295 passes and
    // 4294967296 does not.
    if (errno != 0 || *end != 0 || value > 0xFFFFFFFFull) {
      return std::nullopt;
    }
    return static_cast<DWORD>(value);
  }

  int get(const std::string& keyText, const std::string& nameText) {
    auto key = parseKey(keyText);
    auto name = parseName(nameText);
    if (!key || !name) {
      return kUsage;
    }
    HKEY handle = nullptr;
    LONG error = RegOpenKeyExW(key->root, key->subKey.c_str(), 0, KEY_READ, &handle);
    if (error != ERROR_SUCCESS) {
      return failed(keyText, error);
    }
    // The first query passes no buffer and only learns the size; the second fetches the data into
    // a buffer of that size.
    DWORD type = 0;
    DWORD size = 0;
    error = RegQueryValueExW(handle, name->c_str(), nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size);
    if (error == ERROR_SUCCESS) {
      error = RegQueryValueExW(handle, name->c_str(), nullptr, &type, data.data(), &size);
      data.resize(size);
    }
    RegCloseKey(handle);
    if (error != ERROR_SUCCESS) {
      return failed(keyText + " " + nameText, error);
    }
    // The bytes are little-endian: 2a 01 00 00 prints 42 + 256 = 298. The cast on the top byte
    // keeps the result unsigned, so ff ff ff ff prints 4294967295. A REG_DWORD of another length
    // is printed as hex bytes below.
    if (type == REG_DWORD && data.size() == 4) {
      m_out << (data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24)) << "\n";
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
      std::u16string text;
      // Reads two bytes per unit, ignores an odd last byte and stops at the first zero, so the
      // stored terminator is not printed.
      for (size_t i = 0; i + 1 < data.size(); i += 2) {
        const auto c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == 0) {
          break;
        }
        text.push_back(c);
      }
      m_out << platform::registry::strictUtf8(text).value_or("") << "\n";
    } else {
      static constexpr char kDigits[] = "0123456789abcdef";
      for (size_t i = 0; i < data.size(); ++i) {
        m_out << (i > 0 ? "," : "") << kDigits[data[i] >> 4] << kDigits[data[i] & 15];
      }
      m_out << "\n";
    }
    return kOk;
  }

  int set(const std::string& keyText, const std::string& nameText, const std::string& kind,
          const std::string& text) {
    auto key = parseKey(keyText);
    auto name = parseName(nameText);
    if (!key || !name) {
      return kUsage;
    }
    // The data is fully converted before the key is created, so a bad type or value leaves no new
    // key behind.
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (kind == "dword") {
      auto number = parseNumber(text);
      if (!number) {
        return usage("not a 32-bit number: " + text);
      }
      type = REG_DWORD;
      data = {static_cast<BYTE>(*number), static_cast<BYTE>(*number >> 8), static_cast<BYTE>(*number >> 16),
              static_cast<BYTE>(*number >> 24)};
    } else if (kind == "string") {
      auto wide = platform::registry::strictUtf16(text);
      if (!wide) {
        return usage("the text is not valid UTF-8");
      }
      type = REG_SZ;
      // The terminating zero is stored as part of the value, low byte first: "AB" becomes 41 00 42
      // 00 00 00.
      for (char16_t c : *wide + u'\0') {
        data.push_back(static_cast<BYTE>(c & 0xFF));
        data.push_back(static_cast<BYTE>(c >> 8));
      }
    } else if (kind == "binary") {
      auto bytes = parseHex(text);
      if (!bytes) {
        return usage("not hex bytes: " + text);
      }
      type = REG_BINARY;
      data = std::move(*bytes);
    } else {
      return usage("the type must be dword, string or binary");
    }
    HKEY handle = nullptr;
    // Creates the key when it does not exist yet, so setting a value needs no separate step. The
    // other commands only open keys.
    LONG error = RegCreateKeyExW(key->root, key->subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_WRITE, nullptr, &handle, nullptr);
    if (error != ERROR_SUCCESS) {
      return failed(keyText, error);
    }
    error = RegSetValueExW(handle, name->c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(handle);
    return error == ERROR_SUCCESS ? kOk : failed(keyText + " " + nameText, error);
  }

  int remove(const std::string& keyText, const std::optional<std::string>& nameText) {
    auto key = parseKey(keyText);
    if (!key) {
      return kUsage;
    }
    if (!nameText) {
      // An empty subKey would aim the delete at the root itself, so it is refused before any
      // registry call.
      if (key->subKey.empty()) {
        return usage("a root key cannot be deleted");
      }
      const LONG error = RegDeleteKeyW(key->root, key->subKey.c_str());
      return error == ERROR_SUCCESS ? kOk : failed(keyText, error);
    }
    auto name = parseName(*nameText);
    if (!name) {
      return kUsage;
    }
    HKEY handle = nullptr;
    LONG error = RegOpenKeyExW(key->root, key->subKey.c_str(), 0, KEY_WRITE, &handle);
    if (error != ERROR_SUCCESS) {
      return failed(keyText, error);
    }
    error = RegDeleteValueW(handle, name->c_str());
    RegCloseKey(handle);
    return error == ERROR_SUCCESS ? kOk : failed(keyText + " " + *nameText, error);
  }

  int list(const std::string& keyText) {
    auto key = parseKey(keyText);
    if (!key) {
      return kUsage;
    }
    HKEY handle = nullptr;
    LONG error = RegOpenKeyExW(key->root, key->subKey.c_str(), 0, KEY_READ, &handle);
    if (error != ERROR_SUCCESS) {
      return failed(keyText, error);
    }
    // Asks for the size of the largest value data under the key, so one buffer can serve the whole
    // value loop.
    DWORD maxValue = 0;
    error = RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &maxValue, nullptr, nullptr);
    char16_t name[REG_MAX_KEY_NAME + 1];
    for (DWORD i = 0; error == ERROR_SUCCESS; ++i) {
      // The call replaces length with the length of the name it returned, so the full capacity has
      // to be set again on each pass.
      DWORD length = std::size(name);
      error = RegEnumKeyExW(handle, i, name, &length, nullptr, nullptr, nullptr, nullptr);
      if (error == ERROR_SUCCESS) {
        m_out << "[" << platform::registry::strictUtf8(std::u16string_view(name, length)).value_or("?")
              << "]\n";
      }
    }
    std::vector<BYTE> data(maxValue);
    // Running out of subkeys is the normal end of the first loop. It is reset to success so the
    // value loop starts; a real error stays and skips it.
    error = error == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : error;
    for (DWORD i = 0; error == ERROR_SUCCESS; ++i) {
      platform::registry::Value value;
      DWORD length = std::size(name);
      DWORD size = static_cast<DWORD>(data.size());
      error = RegEnumValueW(handle, i, name, &length, nullptr, &value.type, data.data(), &size);
      if (error == ERROR_SUCCESS) {
        value.name.assign(name, length);
        // The buffer is sized for the largest value, so only the size bytes reported for this one
        // are copied.
        value.data.assign(data.begin(), data.begin() + size);
        m_out << platform::registry::formatValue(value).value_or("; (a value whose name cannot be shown)")
              << "\n";
      }
    }
    RegCloseKey(handle);
    // Success here means the enumeration ran to its end; any other code is reported, though the
    // entries before it are already printed.
    return error == ERROR_NO_MORE_ITEMS ? kOk : failed(keyText, error);
  }

  int import(const std::string& file) {
    std::string message;
    LONG error = ERROR_SUCCESS;
    if (file == "-") {
      // The stream buffer iterators take the input byte for byte, without skipping white space.
      // The extra parentheses keep the line from being read as a function declaration.
      const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
      error = platform::importRegistryText(text, &message);
    } else {
      error = platform::importRegistryFile(file, &message);
    }
    if (error == ERROR_SUCCESS) {
      return kOk;
    }
    m_err << "camera-registry: " << file << ": " << message << "\n";
    // The error code alone does not say whether the input file was missing, so the start of the
    // message decides. Changing that wording in the import function changes this exit code.
    if (error == ERROR_FILE_NOT_FOUND && message.starts_with("cannot read")) {
      return kNotFound;
    }
    return error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_NAME ? kUsage : kRegistryError;
  }

  int exportKey(const std::string& keyText) {
    std::optional<std::u16string> path = std::u16string();
    // The parse is only a check that reports a bad path early; the export receives the whole
    // converted text, and an empty one stands for the whole registry.
    if (!keyText.empty() && !parseKey(keyText)) {
      return kUsage;
    }
    path = platform::registry::strictUtf16(keyText);
    std::string text;
    const LONG error = platform::exportRegistryText(*path, &text);
    if (error != ERROR_SUCCESS) {
      return failed(keyText.empty() ? "export" : keyText, error);
    }
    m_out << text;
    return kOk;
  }

  std::ostream& m_out;
  std::ostream& m_err;
};

}  // namespace

int run(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.emplace_back(argv[i]);
  }
  return Tool(out, err).run(std::move(args));
}

}  // namespace registry_tool
