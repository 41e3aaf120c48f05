#include "platform/settings.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/cp1252.h"
#include "platform/message_box.h"
#include "platform/paths.h"

namespace platform {
namespace {

struct Entry {
  std::string section;  // upper-cased
  std::string key;      // upper-cased
  std::string value;
};

struct Cached {
  long long mtime_ns = -1;
  long long size = -1;
  bool refused = false;
  std::vector<Entry> entries;
};

struct State {
  std::mutex mutex;
  std::map<std::string, Cached> files;
} g;

std::string Upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

std::vector<Entry> Parse(const std::string& text) {
  std::istringstream in(text);
  std::vector<Entry> out;
  std::string line, section;
  bool have_section = false;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      size_t close = t.find(']');
      section = Upper(Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      have_section = true;
      continue;
    }
    if (!have_section) continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    Entry e{section, Upper(Trim(t.substr(0, eq))), Trim(t.substr(eq + 1))};
    if (e.value.size() >= 2 && e.value.front() == '"' && e.value.back() == '"')
      e.value = e.value.substr(1, e.value.size() - 2);
    out.push_back(std::move(e));
  }
  return out;
}

// Windows file names ignore case; settings files copied from there often
// arrive as audire.ini or Audire.ini.
std::string ResolveCase(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return path;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (!d) return path;
  std::string found = path;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = dir + "/" + e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

const std::vector<Entry>* Load(const std::string& requested) {
  std::string file = ResolveCase(requested);
  struct stat st;
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  long long mt = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  Cached& c = g.files[file];
  if (c.mtime_ns != mt || c.size != st.st_size) {
    c.entries.clear();
    c.mtime_ns = mt;
    c.size = st.st_size;
    c.refused = st.st_size > static_cast<off_t>(kSettingsFileMax);
    std::string text;
    if (c.refused) {
      // Told once per version of the file; its values are not used at all.
      const std::string name = file.substr(file.rfind('/') + 1);
      const std::string limit = " passa de " + std::to_string(kSettingsFileMax / 1024) + " KB e foi ignorado";
      TellUser("O arquivo de configura\xE7\xF5" "es " + FromUtf8(name) + limit,
               "O arquivo de configura\xE7\xF5" "es " + FromUtf8(file) + limit);
    } else if (ReadFile(file, text, kSettingsFileMax)) {
      c.entries = Parse(text);
    }
  }
  return c.refused ? nullptr : &c.entries;
}

}  // namespace

std::string GetProfileString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& def, size_t size) {
  std::string result = def;
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    std::string path = file;
    if (path.find('/') == std::string::npos) path = SettingsDir() + "/" + path;
    if (const auto* entries = Load(path)) {
      std::string s = Upper(section), k = Upper(key);
      for (const auto& e : *entries) {
        if (e.section == s && e.key == k) {
          result = e.value;
          break;
        }
      }
    }
  }
  if (size == 0) return std::string();
  if (result.size() > size - 1) result.resize(size - 1);
  return result;
}

int ToInt(const std::string& text, int def, NumberText form) {
  const char* begin = text.c_str();
  char* end = nullptr;
  long long n = std::strtoll(begin, &end, 10);
  if (end == begin || (form == NumberText::kWhole && *end != '\0')) return def;
  return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

namespace {

std::string SettingsFileFor(const SettingRead& how) {
  if (!how.fallbacks || FileExists(SettingsDir() + "/" + SettingsFile()) ||
      FileExists(SettingsDir() + "/audire.ini"))
    return SettingsFile();
  if (!how.start_folder.empty()) {
    std::string start = how.start_folder + "/AUDIRE.INI";
    if (FileExists(start)) return start;
  }
  // The defaults shipped with the program.
  return DataDir() + "/AUDIRE.INI";
}

std::string ProgramFolder(const std::string& file, const std::string& start_folder) {
  std::string pgm = GetProfileString(file, "AUDIRE", "PGMAUDIRE", "", 256);
  if (pgm.empty() || pgm[0] == '@') return start_folder;
  return pgm;
}

// Expansion moves forward only, so a folder that itself holds "@/" is
// inserted once and never expanded again.
std::string ExpandAt(std::string value, const std::string& file, const std::string& start_folder) {
  size_t from = 0;
  while (!value.empty()) {
    if (from == 0 && value[0] == '@') {
      std::string folder = ProgramFolder(file, start_folder);
      value = folder + value.substr(1);
      from = folder.size();
      continue;
    }
    size_t at = value.find("@\\", from);
    size_t at2 = value.find("@/", from);
    if (at2 != std::string::npos && (at == std::string::npos || at2 < at)) at = at2;
    if (at == std::string::npos) break;
    std::string folder = ProgramFolder(file, start_folder);
    value = value.substr(0, at) + folder + value.substr(at + 1);
    from = at + folder.size();
  }
  return value;
}

}  // namespace

std::string ReadSetting(const std::string& section, const std::string& key, const SettingRead& how) {
  const std::string file = SettingsFileFor(how);
  std::string value = GetProfileString(file, section, key, how.def, how.size);
  return how.expand_at ? ExpandAt(value, file, how.start_folder) : value;
}

std::string SettingsDir() {
  if (const char* d = std::getenv("AUDIRE_DIR"); d && *d) return d;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/audire";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/audire";
}

std::string SettingsFile() { return "AUDIRE.INI"; }

void ResetSettingsCache() {
  std::lock_guard<std::mutex> lock(g.mutex);
  g.files.clear();
}

}  // namespace platform
