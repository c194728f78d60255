#include "platform/text_case.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace tarvex {

namespace {

// The Unicode tables, independent of the user's locale settings.
locale_t unicodeLocale() {
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

// Decodes one character at `at`; a malformed sequence decodes as nothing
// (length 0) so the caller copies that byte as it is.
char32_t decode(std::string_view text, std::size_t at, std::size_t& length) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  length = 0;
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  std::size_t count = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (count == 0 || at + count > text.size()) return 0;
  char32_t value = lead & (0x7F >> count);
  for (std::size_t i = 1; i < count; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  bool overlong = (count == 3 && value < 0x800) || (count == 4 && value < 0x10000);
  if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  length = count;
  return value;
}

void encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t changeCase(char32_t c, bool upper) {
  // ASCII first: an all-ASCII text never opens the locale (and its alias file).
  locale_t locale = c < 0x80 ? static_cast<locale_t>(0) : unicodeLocale();
  if (!locale) {
    if (upper && c >= 'a' && c <= 'z') return c - 32;
    if (!upper && c >= 'A' && c <= 'Z') return c + 32;
    return c;
  }
  wint_t w = static_cast<wint_t>(c);
  return static_cast<char32_t>(upper ? towupper_l(w, locale) : towlower_l(w, locale));
}

// Upper case for the first `upperCount` characters, lower case after them.
std::string convert(std::string_view text, std::size_t upperCount) {
  std::string out;
  out.reserve(text.size());
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length;
    char32_t c = decode(text, at, length);
    if (length == 0) {
      out += text[at++];
      continue;
    }
    encode(changeCase(c, characters < upperCount), out);
    ++characters;
    at += length;
  }
  return out;
}

}  // namespace

std::string toUpperText(std::string_view text) { return convert(text, SIZE_MAX); }
std::string toLowerText(std::string_view text) { return convert(text, 0); }
std::string toTitleText(std::string_view text) { return convert(text, 1); }

}  // namespace tarvex
