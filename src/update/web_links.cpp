#include "update/web_links.h"

#include "core/program.h"
#include "core/settings.h"

namespace tarvex {

namespace {

constexpr size_t kSearchTermCharacters = 12;

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// The first `count` characters of UTF-8 text (a continuation byte never
// starts a character).
std::string_view firstCharacters(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t seen = 0; i < text.size(); ++i) {
    bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts && seen++ == count) break;
  }
  return text.substr(0, i);
}

}  // namespace

std::string vendorPageAddress(std::string_view path) {
  std::string_view site = kVendorWebAddress;
  while (!site.empty() && site.back() == '/') site.remove_suffix(1);
  return std::string(site) + std::string(path);
}

std::string productPageAddress() { return vendorPageAddress("/tarvex/"); }
std::string uninstallPageAddress() { return vendorPageAddress("/tarvex/uninstall.html"); }
std::string supportMailAddress() { return "mailto:" + std::string(kSupportEmailAddress); }

std::string feedbackMailAddress() {
  return supportMailAddress() + "?subject=" + percentEncode(programTitle() + " Feedback");
}

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string converterSearchTerm(std::string_view typed) {
  std::string term;
  for (char c : firstCharacters(typed, kSearchTermCharacters)) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) term += c;
  }
  return term;
}

std::string converterSearchAddress(std::string_view source, std::string_view target) {
  std::string from = converterSearchTerm(source), to = converterSearchTerm(target);
  if (from.empty() || to.empty()) return {};
  return vendorPageAddress("/find/" + percentEncode(from) + "-" + percentEncode(to) + "/");
}

}  // namespace tarvex
