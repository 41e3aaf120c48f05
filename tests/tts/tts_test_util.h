#pragma once
#include <string>

#include "platform/cp1252.h"

// Test texts are written in UTF-8 and turned into the engine's CP1252.
inline std::string Cp(const std::string& utf8) { return platform::FromUtf8(utf8); }
inline std::string Utf(const std::string& cp1252) { return platform::ToUtf8(cp1252); }
