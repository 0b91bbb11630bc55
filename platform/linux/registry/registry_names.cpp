// Registry names: UTF-16 / UTF-8 conversion, case folding and key-path splitting.
#include "platform/linux/registry/registry_names.h"

#include "platform/linux/kernel/utf.h"
#include "platform/registry.h"

namespace platform::registry {

// Converts names between the two encodings by decoding one code point at a time, checking it and
// re-encoding it, and gives up at the first bad unit instead of substituting a replacement
// character. Folding and comparison are passed straight to the platform helpers. Path splitting
// and the bounded read work on UTF-16 alone and call none of the converters. The functions keep no
// state between calls, so they can be called in any order.
std::optional<std::string> strictUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
        return std::nullopt;
      }
      // Each surrogate carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::optional<std::u16string> strictUtf16(std::string_view text) {
  std::u16string out;
  // UTF-16 never needs more units than UTF-8 needs bytes, so this one reservation is enough.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    uint32_t c = 0;
    size_t extra = 0;
    uint32_t minimum = 0;
    if (b0 < 0x80) {
      c = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      c = b0 & 0x1F;
      extra = 1;
      minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      c = b0 & 0x0F;
      extra = 2;
      minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      c = b0 & 0x07;
      extra = 3;
      minimum = 0x10000;
    } else {
      return std::nullopt;
    }
    // i + extra indexes the last continuation byte, so a sequence cut off by the end of the text
    // fails before the loop below reads it.
    if (i + extra >= text.size() && extra != 0) {
      return std::nullopt;
    }
    for (size_t k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) {
        return std::nullopt;
      }
      c = (c << 6) | (b & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80. F4 90 80 80 decodes to
    // 0x110000 and fails the upper limit.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      return std::nullopt;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += extra + 1;
  }
  return out;
}

std::u16string foldName(std::u16string_view name) {
  return platform::foldCase(name);
}

bool namesEqual(std::u16string_view a, std::u16string_view b) {
  return platform::equalsNoCase(a, b);
}

// On failure, components keeps the parts accepted before the bad one, so use it only after
// ERROR_SUCCESS.
LONG splitKeyPath(std::u16string_view path, std::vector<std::u16string>* components) {
  components->clear();
  // Only one separator is dropped: "\" alone becomes empty and succeeds, while "a\\" still ends in
  // an empty part and fails.
  if (!path.empty() && path.back() == u'\\') {
    path.remove_suffix(1);
  }
  if (path.empty()) {
    return ERROR_SUCCESS;
  }
  size_t start = 0;
  while (true) {
    const size_t end = path.find(u'\\', start);
    const std::u16string_view part =
        path.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
    if (part.empty()) {
      return ERROR_BAD_PATHNAME;
    }
    // The depth is tested before adding, so exactly kMaxKeyDepth components pass.
    if (part.size() > REG_MAX_KEY_NAME || components->size() >= kMaxKeyDepth) {
      return ERROR_INVALID_PARAMETER;
    }
    components->emplace_back(part);
    if (end == std::u16string_view::npos) {
      return ERROR_SUCCESS;
    }
    start = end + 1;
  }
}

std::optional<std::u16string_view> boundedText(LPCWSTR text, size_t maxChars) {
  // The bound is inclusive: maxChars characters plus their terminator are accepted, so up to
  // maxChars + 1 units may be read.
  for (size_t i = 0; i <= maxChars; ++i) {
    if (text[i] == 0) {
      // The view points into the caller's buffer and excludes the terminator.
      return std::u16string_view(text, i);
    }
  }
  return std::nullopt;
}

}  // namespace platform::registry
