#pragma once
// The program's message catalog and the user's locale, taken up only when
// the first text in the user's language is asked for: a run that succeeds
// in silence never reads the locale or the catalog.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kovdan::platform::posix {

// The program's text domain; its catalogs are found beside the program's
// own folder (prefix/bin/../share/locale).
inline constexpr const char* TextDomain = "kovdan";

// The text in the user's language, or as it is where the catalog has none.
const char* CatalogText(const char* text);
const char* CatalogPluralText(const char* singular, const char* plural, unsigned long count);

// The character that begins bytes in the user's locale: its length and its
// code point, or 0 where no whole character begins there.
std::size_t UserCharacter(const char* bytes, std::size_t size, std::uint32_t& code);

// The system's text for an errno value in the user's language; empty
// where the system has none.
std::string SystemTextForUser(int code);

}  // namespace kovdan::platform::posix
