#pragma once
#include <string>

namespace platform {

// Inside the program text is CP1252 bytes; these are the only conversions.
// The five bytes CP1252 leaves undefined map to U+0081, U+008D, U+008F,
// U+0090 and U+009D so that every byte survives a round trip.
std::string ToUtf8(const std::string& cp1252);
// Malformed UTF-8 and characters CP1252 lacks become '?'.
std::string FromUtf8(const std::string& utf8);
// One code point to CP1252; returns -1 when CP1252 has no such character.
int CodePointToCp1252(char32_t cp);
char32_t Cp1252ToCodePoint(unsigned char b);

}  // namespace platform
