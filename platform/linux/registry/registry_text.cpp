// The readable text form of the registry: parsing into a store and writing a store's keys out.
#include "platform/linux/registry/registry_text.h"

#include <array>
#include <cstdio>
#include <optional>

#include "platform/linux/registry/registry_names.h"
#include "platform/registry.h"

namespace platform::registry {

namespace {

// Ties a root's id to the two spellings accepted on input; the long one is used for output.
struct RootEntry {
  KeyId id;
  const char* name;
  const char* shortName;
};

// The order here is the order in which exportAllText writes the roots.
constexpr std::array<RootEntry, 4> kRoots = {{
    {.id = kRootLocalMachine, .name = "HKEY_LOCAL_MACHINE", .shortName = "HKLM"},
    {.id = kRootCurrentUser, .name = "HKEY_CURRENT_USER", .shortName = "HKCU"},
    {.id = kRootClassesRoot, .name = "HKEY_CLASSES_ROOT", .shortName = "HKCR"},
    {.id = kRootUsers, .name = "HKEY_USERS", .shortName = "HKU"},
}};

// Folds only a to z, which is enough for the root names; other characters must match exactly.
bool asciiEqualNoCase(std::u16string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i];
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended, which would
    // turn 0xE9 into 0xFFE9.
    char16_t y = static_cast<unsigned char>(b[i]);
    if (x >= u'a' && x <= u'z') {
      x = static_cast<char16_t>(x - 0x20);
    }
    if (y >= u'a' && y <= u'z') {
      y = static_cast<char16_t>(y - 0x20);
    }
    if (x != y) {
      return false;
    }
  }
  return true;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t';
}

// Carriage returns count as blank, so text with CRLF line ends reads the same as text with LF. The
// result is a view into the caller's text.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (isSpace(s.front()) || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (isSpace(s.back()) || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Returns -1 for anything that is not a hex digit, which callers use as the test.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The rest of a line after an item: nothing or a comment.
bool onlyComment(std::string_view rest) {
  rest = trim(rest);
  return rest.empty() || rest.front() == ';';
}

// Reads a quoted text starting at s[0] == '"'; advances s past the closing quote.
std::optional<std::string> readQuoted(std::string_view* s, std::string* message) {
  std::string out;
  size_t i = 1;
  // For example, "a\"b"=1 yields a"b and leaves =1 in s. On failure s stays where it was, so the
  // caller must give up on the line.
  while (i < s->size()) {
    const char c = (*s)[i];
    if (c == '"') {
      s->remove_prefix(i + 1);
      return out;
    }
    if (c == '\\') {
      // The length is tested before looking at the next character, so a backslash at the very end
      // is reported as a bad escape.
      if (i + 1 >= s->size() || ((*s)[i + 1] != '"' && (*s)[i + 1] != '\\')) {
        *message = "unknown escape in quoted text (only \\\" and \\\\)";
        return std::nullopt;
      }
      out.push_back((*s)[i + 1]);
      i += 2;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  *message = "missing closing quote";
  return std::nullopt;
}

// Reads pairs separated by commas, with blanks allowed around a pair but not inside it: "0a, ff ;
// note" gives the bytes 0x0A and 0xFF.
std::optional<std::vector<BYTE>> readHexBytes(std::string_view s, std::string* message) {
  std::vector<BYTE> out;
  s = trim(s);
  const size_t comment = s.find(';');
  if (comment != std::string_view::npos) {
    s = trim(s.substr(0, comment));
  }
  // No digits at all is valid and means a value with empty data.
  if (s.empty()) {
    return out;
  }
  while (true) {
    s = trim(s);
    if (s.size() < 2 || hexDigit(s[0]) < 0 || hexDigit(s[1]) < 0) {
      *message = "expected two hex digits per byte";
      return std::nullopt;
    }
    out.push_back(static_cast<BYTE>(hexDigit(s[0]) * 16 + hexDigit(s[1])));
    s = trim(s.substr(2));
    if (s.empty()) {
      return out;
    }
    if (s.front() != ',') {
      *message = "expected ',' between bytes";
      return std::nullopt;
    }
    // Once a comma is consumed another byte must follow, so a trailing comma fails at the top of
    // the loop.
    s.remove_prefix(1);
  }
}

// When remove is set the line deletes the value, and type and data have no meaning.
struct ParsedValue {
  bool remove = false;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// The start of the data selects the form: - deletes, a quote begins text, and dword:, hex: or
// hex(type): give numbers or raw bytes. The prefixes are matched in lower case only.
std::optional<ParsedValue> readValueData(std::string_view s, std::string* message) {
  ParsedValue value;
  s = trim(s);
  if (s.empty()) {
    *message = "missing value data after '='";
    return std::nullopt;
  }
  if (s.front() == '-') {
    if (!onlyComment(s.substr(1))) {
      *message = "unexpected text after '-'";
      return std::nullopt;
    }
    value.remove = true;
    return value;
  }
  if (s.front() == '"') {
    auto text = readQuoted(&s, message);
    if (!text) {
      return std::nullopt;
    }
    if (!onlyComment(s)) {
      *message = "unexpected text after the quoted value";
      return std::nullopt;
    }
    auto wide = strictUtf16(*text);
    if (!wide) {
      *message = "text is not valid UTF-8";
      return std::nullopt;
    }
    value.type = REG_SZ;
    // The extra unit is the terminator, already zero from resize. "Hi" becomes six bytes: 48 00 69
    // 00 00 00.
    value.data.resize((wide->size() + 1) * 2);
    for (size_t i = 0; i < wide->size(); ++i) {
      value.data[2 * i] = static_cast<BYTE>((*wide)[i] & 0xFF);
      value.data[2 * i + 1] = static_cast<BYTE>((*wide)[i] >> 8);
    }
    return value;
  }
  if (s.starts_with("dword:")) {
    s.remove_prefix(6);
    DWORD number = 0;
    size_t digits = 0;
    // Counts every digit, even beyond eight. The shift then drops high bits, but such a number is
    // rejected right after the loop.
    while (digits < s.size() && hexDigit(s[digits]) >= 0) {
      number = (number << 4) | static_cast<DWORD>(hexDigit(s[digits]));
      ++digits;
    }
    if (digits == 0 || digits > 8 || !onlyComment(s.substr(digits))) {
      *message = "dword needs 1 to 8 hex digits";
      return std::nullopt;
    }
    value.type = REG_DWORD;
    // Stored low byte first: dword:1f gives 1f 00 00 00.
    value.data = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8), static_cast<BYTE>(number >> 16),
                  static_cast<BYTE>(number >> 24)};
    return value;
  }
  if (s.starts_with("hex:")) {
    value.type = REG_BINARY;
    s.remove_prefix(4);
  } else if (s.starts_with("hex(")) {
    s.remove_prefix(4);
    const size_t close = s.find("):");
    // close is also the number of type digits: in hex(2): it is 1 and the type becomes 2. Up to
    // eight digits fit a DWORD.
    if (close == std::string_view::npos || close == 0 || close > 8) {
      *message = "hex(type) needs 1 to 8 hex digits and '):'";
      return std::nullopt;
    }
    DWORD type = 0;
    for (size_t i = 0; i < close; ++i) {
      if (hexDigit(s[i]) < 0) {
        *message = "hex(type) needs 1 to 8 hex digits and '):'";
        return std::nullopt;
      }
      type = (type << 4) | static_cast<DWORD>(hexDigit(s[i]));
    }
    value.type = type;
    s.remove_prefix(close + 2);
  } else {
    *message = "value data must be \"text\", dword:, hex:, hex(type): or -";
    return std::nullopt;
  }
  auto bytes = readHexBytes(s, message);
  if (!bytes) {
    return std::nullopt;
  }
  // setValue has the same limit; testing it here gives the error a readable message.
  if (bytes->size() > kMaxValueBytes) {
    *message = "value data too large";
    return std::nullopt;
  }
  value.data = std::move(*bytes);
  return value;
}

// Applies the text line by line to the store. A [key] line selects the current key and the value
// lines after it write there. It stops at the first failure and relies on importText's transaction
// to undo what was already applied.
class Importer {
 public:
  Importer(Store& store, TextError* error) : m_store(store), m_error(error) {}

  LONG run(std::string_view text) {
    // A UTF-8 byte order mark would otherwise become part of the first line and hide its opening
    // bracket.
    if (text.starts_with("\xEF\xBB\xBF")) {
      text.remove_prefix(3);
    }
    size_t lineNumber = 0;
    while (!text.empty()) {
      std::string line = takeLine(&text);
      ++lineNumber;
      // valueLine moves lineNumber forward over continuation lines, so the starting line is kept
      // for the error report.
      const size_t first = lineNumber;
      std::string_view item = trim(line);
      if (item.empty() || item.front() == ';') {
        continue;
      }
      if (item.front() == '[') {
        const LONG r = keyLine(item);
        if (r != ERROR_SUCCESS) {
          return failAt(first, r);
        }
        continue;
      }
      const LONG r = valueLine(item, &text, &lineNumber);
      if (r != ERROR_SUCCESS) {
        return failAt(first, r);
      }
    }
    return ERROR_SUCCESS;
  }

 private:
  static std::string takeLine(std::string_view* text) {
    // Without a newline the rest of the text is the last line. The newline is dropped; a carriage
    // return stays for trim to remove.
    const size_t end = text->find('\n');
    std::string line(text->substr(0, end));
    text->remove_prefix(end == std::string_view::npos ? text->size() : end + 1);
    return line;
  }

  LONG failAt(size_t line, LONG code) {
    m_error->line = line;
    // A message set by bad() is kept; failures coming from the store have none and get the error
    // number.
    if (m_error->message.empty()) {
      m_error->message = "cannot apply (error " + std::to_string(code) + ")";
    }
    return code == ERROR_SUCCESS ? static_cast<LONG>(ERROR_INVALID_PARAMETER) : code;
  }

  // Records the message only; run() adds the line number through failAt.
  LONG bad(const std::string& message) {
    m_error->message = message;
    return ERROR_INVALID_PARAMETER;
  }

  LONG keyLine(std::string_view item) {
    // The item is trimmed and starts with '[', so passing this test means it has at least two
    // characters and the substr below cannot underflow. A comment after the bracket is refused.
    if (item.back() != ']') {
      return bad("a key line must end with ']'");
    }
    std::string_view inner = item.substr(1, item.size() - 2);
    bool remove = false;
    if (!inner.empty() && inner.front() == '-') {
      remove = true;
      inner.remove_prefix(1);
    }
    auto wide = strictUtf16(inner);
    if (!wide) {
      return bad("key path is not valid UTF-8");
    }
    KeyPath path;
    if (parseKeyPath(*wide, &path) != ERROR_SUCCESS) {
      return bad("unknown root or malformed key path");
    }
    if (remove) {
      // The deleted key may be the current one or its ancestor, so values that follow need a new
      // [key] line first.
      m_hasKey = false;
      KeyId key = 0;
      LONG r = m_store.findKey(path.root, path.components, &key);
      // Deleting a key that is already absent counts as done, so the same text can be imported
      // twice.
      if (r == ERROR_FILE_NOT_FOUND) {
        return ERROR_SUCCESS;
      }
      if (r == ERROR_SUCCESS) {
        r = path.components.empty() ? bad("a root key cannot be deleted") : m_store.deleteKey(key);
      }
      return r;
    }
    bool created = false;
    // Missing parents are created too, and an existing key is simply selected with its values
    // kept.
    const LONG r = m_store.createKey(path.root, path.components, &m_key, &created);
    m_hasKey = r == ERROR_SUCCESS;
    return r;
  }

  LONG valueLine(std::string_view item, std::string_view* text, size_t* lineNumber) {
    if (!m_hasKey) {
      return bad("a value line needs a [key] line before it");
    }
    std::string name;
    // The name stays empty here, which is how the store holds the key's default value; formatValue
    // writes it back as '@'.
    if (item.front() == '@') {
      item.remove_prefix(1);
    } else if (item.front() == '"') {
      std::string message;
      auto quoted = readQuoted(&item, &message);
      if (!quoted) {
        return bad(message);
      }
      name = std::move(*quoted);
    } else {
      return bad("expected a [key], a \"name\"=value or a ; comment");
    }
    item = trim(item);
    if (item.empty() || item.front() != '=') {
      return bad("expected '=' after the value name");
    }
    std::string data(trim(item.substr(1)));
    // Hex data may continue over lines ending in a backslash.
    if (data.starts_with("hex")) {
      while (!data.empty() && data.back() == '\\' && !text->empty()) {
        data.pop_back();
        data += trim(takeLine(text));
        ++*lineNumber;
      }
    }
    std::string message;
    auto value = readValueData(data, &message);
    if (!value) {
      return bad(message);
    }
    auto wideName = strictUtf16(name);
    if (!wideName) {
      return bad("value name is not valid UTF-8");
    }
    // Measured in UTF-16 units after conversion, not in the bytes of the file.
    if (wideName->size() > REG_MAX_VALUE_NAME) {
      return bad("value name longer than 255 characters");
    }
    if (value->remove) {
      const LONG r = m_store.deleteValue(m_key, *wideName);
      // As with keys, removing a value that is not there is no error.
      return r == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : r;
    }
    return m_store.setValue(m_key, *wideName, value->type, value->data);
  }

  // Both the store and the error record belong to the caller of importText and must outlive the
  // importer.
  Store& m_store;
  TextError* m_error;
  // Meaningful only while m_hasKey is true.
  KeyId m_key = 0;
  bool m_hasKey = false;
};

// --- export -----------------------------------------------------------------------------------

bool hasControl(std::u16string_view name) {
  for (char16_t c : name) {
    // The quoted form has no escape for control characters, and a newline would split the line, so
    // such text cannot be written in quotes.
    if (c < 0x20 || c == 0x7F) {
      return true;
    }
  }
  return false;
}

void appendQuoted(std::string* out, const std::string& text) {
  out->push_back('"');
  for (char c : text) {
    // These are the two characters that readQuoted unescapes, so quoted text survives a round
    // trip.
    if (c == '"' || c == '\\') {
      out->push_back('\\');
    }
    out->push_back(c);
  }
  out->push_back('"');
}

// A REG_SZ that "text" gives back byte for byte: UTF-16 with exactly one terminator, at the end.
std::optional<std::string> quotableText(const Value& value) {
  if (value.type != REG_SZ || value.data.size() < 2 || value.data.size() % 2 != 0) {
    return std::nullopt;
  }
  std::u16string text;
  for (size_t i = 0; i + 1 < value.data.size(); i += 2) {
    // Low byte first, the reverse of what readValueData writes.
    text.push_back(static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8)));
  }
  // The size test above guarantees at least one unit, so back() is valid. Text without a
  // terminator is left to the hex form, since quoting would add one on import.
  if (text.back() != 0) {
    return std::nullopt;
  }
  text.pop_back();
  if (text.find(u'\0') != std::u16string::npos || hasControl(text)) {
    return std::nullopt;
  }
  // Text that does not convert to UTF-8 gives no result either, and formatValue then writes its
  // bytes as hex.
  return strictUtf8(text);
}

// Wraps only after a comma, so the output never ends in a backslash. With the prefix "@=hex:" the
// column starts at 6 and reaches 78 after 24 bytes, which breaks the line; continuation lines
// start at 2 and hold 25 bytes.
void appendHex(std::string* out, const std::vector<BYTE>& data, size_t prefixLength) {
  size_t column = prefixLength;
  char digits[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(digits, sizeof digits, "%02x", data[i]);
    out->append(digits);
    column += 2;
    if (i + 1 < data.size()) {
      out->push_back(',');
      ++column;
      if (column >= 76) {
        out->append("\\\n  ");
        column = 2;
      }
    }
  }
}

LONG appendValue(std::string* out, const Value& value) {
  auto line = formatValue(value);
  // Only the name can make a value unwritable, as its data can always fall back to hex. One such
  // name ends the whole export.
  if (!line) {
    return ERROR_INVALID_NAME;
  }
  out->append(*line);
  out->push_back('\n');
  return ERROR_SUCCESS;
}

// Writes the key, then its subtree depth first, so a parent's heading precedes those of its
// children. The caller holds a snapshot, which keeps the many reads consistent.
LONG appendKey(Store& store, KeyId key, const std::string& path, bool isRoot, std::string* out) {
  std::vector<Value> values;
  LONG r = store.values(key, &values);
  if (r != ERROR_SUCCESS) {
    return r;
  }
  // Roots always exist, so an empty one needs no heading; any other key gets one even without
  // values, or it would be lost on import.
  if (!isRoot || !values.empty()) {
    out->append("[" + path + "]\n");
    for (const Value& value : values) {
      r = appendValue(out, value);
      if (r != ERROR_SUCCESS) {
        return r;
      }
    }
    out->push_back('\n');
  }
  // The list is complete before the recursion starts, because deeper calls run the same cached
  // statement.
  std::vector<SubKey> children;
  r = store.subKeys(key, &children);
  if (r != ERROR_SUCCESS) {
    return r;
  }
  for (const SubKey& child : children) {
    auto name = strictUtf8(child.name);
    if (!name || hasControl(child.name)) {
      return ERROR_INVALID_NAME;
    }
    r = appendKey(store, child.id, path + "\\" + *name, false, out);
    if (r != ERROR_SUCCESS) {
      return r;
    }
  }
  return ERROR_SUCCESS;
}

}  // namespace

// Gives one value without a trailing newline, in the form the importer reads. Long hex data may
// still span several lines.
std::optional<std::string> formatValue(const Value& value) {
  if (hasControl(value.name)) {
    return std::nullopt;
  }
  std::string out;
  if (value.name.empty()) {
    out.push_back('@');
  } else {
    auto name = strictUtf8(value.name);
    if (!name) {
      return std::nullopt;
    }
    appendQuoted(&out, *name);
  }
  out.push_back('=');
  if (auto text = quotableText(value)) {
    // A REG_DWORD of another length goes out as hex with its type, which keeps its exact bytes.
    // The bytes 1f 00 00 00 become dword:0000001f.
    appendQuoted(&out, *text);
  } else if (value.type == REG_DWORD && value.data.size() == 4) {
    char digits[16];
    const DWORD number = static_cast<DWORD>(value.data[0]) | (static_cast<DWORD>(value.data[1]) << 8) |
                         (static_cast<DWORD>(value.data[2]) << 16) |
                         (static_cast<DWORD>(value.data[3]) << 24);
    std::snprintf(digits, sizeof digits, "dword:%08x", number);
    out.append(digits);
  } else {
    if (value.type == REG_BINARY) {
      out.append("hex:");
    } else {
      char prefix[24];
      std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
      out.append(prefix);
    }
    // out.size() includes the name and the equals sign, so the first line wraps according to its
    // real width in bytes.
    appendHex(&out, value.data, out.size());
  }
  return out;
}

const char* rootName(KeyId root) {
  for (const RootEntry& entry : kRoots) {
    if (entry.id == root) {
      return entry.name;
    }
  }
  // An id that is not a root gives an empty string, never null.
  return "";
}

// Splits at the first backslash: hklm\Software\Foo gives kRootLocalMachine and passes Software\Foo
// to splitKeyPath.
LONG parseKeyPath(std::u16string_view fullPath, KeyPath* path) {
  const size_t slash = fullPath.find(u'\\');
  const std::u16string_view rootPart = fullPath.substr(0, slash);
  // Zero marks "not found", since root ids start at 1.
  path->root = 0;
  for (const RootEntry& entry : kRoots) {
    if (asciiEqualNoCase(rootPart, entry.name) || asciiEqualNoCase(rootPart, entry.shortName)) {
      path->root = entry.id;
    }
  }
  if (path->root == 0) {
    return ERROR_BAD_PATHNAME;
  }
  const std::u16string_view rest =
      slash == std::u16string_view::npos ? std::u16string_view() : fullPath.substr(slash + 1);
  // A root followed by a lone backslash means the root itself.
  if (slash != std::u16string_view::npos && rest.empty()) {
    path->components.clear();
    return ERROR_SUCCESS;
  }
  const LONG r = splitKeyPath(rest, &path->components);
  // Whatever splitKeyPath objects to is reported as a malformed path, so callers have a single
  // error to handle.
  return r == ERROR_SUCCESS ? ERROR_SUCCESS : static_cast<LONG>(ERROR_BAD_PATHNAME);
}

LONG importText(Store& store, std::string_view text, TextError* error) {
  *error = {};
  Importer importer(store, error);
  // All or nothing: a failure at any line rolls back the lines before it, and error tells which
  // line it was. Called within a caller's transaction, it undoes only its own part.
  return store.transaction([&]() { return importer.run(text); });
}

LONG exportText(Store& store, const KeyPath& path, std::string* text) {
  // The text is complete only when ERROR_SUCCESS is returned, since keys are appended as they are
  // read.
  text->clear();
  // One state of the file, even while other processes write.
  return store.snapshot([&]() -> LONG {
    KeyId key = 0;
    std::vector<std::u16string> stored;
    LONG r = store.findKey(path.root, path.components, &key, &stored);
    if (r != ERROR_SUCCESS) {
      return r;
    }
    // The heading is built from the root's long name and the stored components, so asking for
    // hkcu\foo may print HKEY_CURRENT_USER\Foo.
    std::string name = rootName(path.root);
    for (const std::u16string& component : stored) {
      auto part = strictUtf8(component);
      if (!part) {
        return ERROR_INVALID_NAME;
      }
      name += "\\" + *part;
    }
    return appendKey(store, key, name, path.components.empty(), text);
  });
}

LONG exportAllText(Store& store, std::string* text) {
  text->clear();
  // One snapshot spans all the roots, so they show the same moment.
  return store.snapshot([&]() -> LONG {
    for (const RootEntry& entry : kRoots) {
      const LONG r = appendKey(store, entry.id, entry.name, true, text);
      if (r != ERROR_SUCCESS) {
        return r;
      }
    }
    return ERROR_SUCCESS;
  });
}

}  // namespace platform::registry
