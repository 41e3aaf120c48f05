#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The file chooser: a name typed in a talking field, or picked from a
// talking list of the matching files drawn at the cursor.
//
// Names and folders given to and returned by these functions are the
// system's own bytes (usually UTF-8), so that any file can be chosen; what is
// shown and spoken is the name in CP1252, with '?' for what it lacks. "/"
// separates folders and a leading "~" is the home folder.
namespace files {

// Attribute bits of a listed entry.
enum FileAttr : int {
  kAttrReadOnly = 1,
  kAttrHidden = 2,     // a name beginning with "."
  kAttrSystem = 4,     // neither an ordinary file nor a folder (pipes, devices, sockets)
  kAttrVolume = 8,     // never set here
  kAttrFolder = 16,
  kAttrOrdinary = 32,  // an ordinary file
};

// One listed file.
struct TMySearchRec {
  int64_t time = 0;   // modification, seconds since the epoch
  uint64_t size = 0;  // bytes
  int attr = 0;       // FileAttr bits
  std::string name;   // as on disk
  uint8_t mark = 0;   // 0 or 1
};

// What ChooseFromList returns besides an index.
constexpr int kNoneChosen = -1;
constexpr int kTabPressed = -2;
// What FileList returns when the list was left with Tab.
inline const char kTabResult[] = "@TAB@";

// Sort orders of SortFiles.
enum SortOrder : int { kByName = 0, kByExtension = 1, kBySize = 2, kByTime = 3 };

// Edits a name at the cursor; Enter on a plain name returns it, a name with
// "*" (or leaving the field with a key other than Enter or Esc) lists the
// matching files in a window of `rows` rows from the cursor. "" when the user
// gave up. An empty field lists `pattern`.
std::string ChooseFile(int rows, const std::string& pattern);

// Lists the files that `mask` (with an optional folder) matches in the
// window from (left, top) to (right, bottom) and lets the user pick one.
// Returns the name (with the listing folder's full path when it is not the
// current folder), "" for none, or kTabResult. The screen under the window
// and the current folder are as before when it returns.
std::string FileList(int left, int top, int right, int order, int filter, const std::string& mask, int bottom);

// The entries of the current folder that match `mask` with "*" (when it
// holds a ".") or "*.*" added, kept by the attribute filter, marks cleared.
std::vector<TMySearchRec> FindFiles(const std::string& mask, int filter);

// Whether `name` matches the mask: "*" any run, "?" any one character,
// case ignored, a final ".*" also matching a name without a ".".
bool MaskMatches(const std::string& mask, const std::string& name);

// The sort key of a name (CP1252): letters upper-cased, accented letters
// folded to their base letter.
std::string NameKey(const std::string& name);
void SortFiles(std::vector<TMySearchRec>& list, int order);

// How a name on disk is shown and spoken: CP1252, '?' for what it lacks and
// for control characters.
std::string DisplayName(const std::string& name);

// The key loop over the list that FileList has set up, from entry `index`:
// the chosen index, kNoneChosen, or kTabPressed.
int ChooseFromList(int index);

// The key that ended the chooser's field or list (an extended key as its
// code).
uint8_t LastKey();

void ResetFileChooser();

}  // namespace files
