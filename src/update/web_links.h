// The vendor's web pages and addresses that the program hands to the desktop's
// opener. Typed text is filtered and percent-encoded before it becomes part of
// an address, so nothing typed can change what is opened.
#pragma once

#include <string>
#include <string_view>

namespace tarvex {

inline constexpr std::string_view kSupportEmailAddress = "support@velmora.example";

// The web site address (kVendorWebAddress without its final "/") + path.
std::string vendorPageAddress(std::string_view path);
std::string productPageAddress();    // "/tarvex/": Visit Homepage, a new version
std::string uninstallPageAddress();  // "/tarvex/uninstall.html"
// "mailto:" + the support address.
std::string supportMailAddress();
// "mailto:" + the support address + "?subject=" + the encoded
// ProgramTitle + " Feedback".
std::string feedbackMailAddress();

// Every byte outside A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex).
std::string percentEncode(std::string_view text);

// One field of the converter search: lower-cased, cut to its first 12
// characters, then only the letters a-z and digits kept.
std::string converterSearchTerm(std::string_view typed);

// The site + "/find/" + source + "-" + target + "/" from the typed fields,
// or "" when either term is empty.
std::string converterSearchAddress(std::string_view source, std::string_view target);

}  // namespace tarvex
