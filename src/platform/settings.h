#pragma once
#include <cstddef>
#include <string>

namespace platform {

// Private-profile reading with the Windows rules: sections and keys match
// without regard to case, the first match wins, a missing file, section or
// key gives the default, and the value is cut to size - 1 bytes. Blanks around
// keys and values are dropped; a value in matching double quotes loses them.
// A settings file larger than this is refused whole, with a message: ours is a
// few KB, and a huge one would be held parsed in memory for the whole run.
constexpr size_t kSettingsFileMax = 256 * 1024;

std::string GetProfileString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& def,
                             size_t size = 256);

// A number written in a setting. kLeading takes the digits at the start of
// the text (after blanks and a sign) and ignores what follows, as atoi does;
// kWhole wants nothing after them. `def` when there is no number; beyond the
// range of int a value is held at the nearest end.
enum class NumberText { kLeading, kWhole };
int ToInt(const std::string& text, int def = 0, NumberText form = NumberText::kLeading);

// The folder that stands in for the Windows directory: $AUDIRE_DIR, else
// $XDG_CONFIG_HOME/audire, else ~/.config/audire. No trailing slash.
std::string SettingsDir();

// The settings file AUDIRE.INI in SettingsDir(); a file name without a folder,
// as the console reads it.
std::string SettingsFile();

// The one way the program reads its settings; how a caller's reading differs
// from another's is said here.
struct SettingRead {
  std::string def{};  // the value of an absent key
  size_t size = 256;  // cut to size - 1 bytes, as GetProfileString does
  // Where AUDIRE.INI is looked for: the settings folder, and only when it has
  // none, `start_folder` (when given) and then the one shipped with the program.
  bool fallbacks = false;
  std::string start_folder{};
  // "@" at the start of the value, or before a slash, stands for the program
  // folder: AUDIRE/PGMAUDIRE of the same file, else `start_folder`. A folder
  // that itself holds "@/" is put in once and not expanded again.
  bool expand_at = false;
};
std::string ReadSetting(const std::string& section, const std::string& key, const SettingRead& how = {});

// Drops any cached file contents (tests change files under the reader).
void ResetSettingsCache();

}  // namespace platform
