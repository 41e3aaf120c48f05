#pragma once
#include <string>
#include <vector>

// Parts of a line that a translator must not touch: quoted text ('push',
// "data.txt") and the exception class that starts a traceback's last line.
// They are swapped for placeholders that translators pass through as they
// are, and put back afterwards.
namespace translate {

std::string ProtectQuoted(const std::string& text, std::vector<std::string>& parts);
std::string RestoreQuoted(const std::string& text, const std::vector<std::string>& parts);

}  // namespace translate
