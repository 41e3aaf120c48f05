/*
 * Checks two small helpers: ToInt, which turns setting text into an int with a default and
 * clamping, and WithSlash, which ends a folder name with exactly one separator.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/paths.h"
#include "platform/settings.h"

namespace {

using platform::NumberText;

// kLeading takes an optional sign and digits after leading blanks and ignores what follows. kWhole
// rejects any trailing text, even a blank. Text that cannot be read gives the default 99, and too
// many digits clamp to INT_MAX or INT_MIN.
TEST(SettingNumber, LeadingOrWholeDefaultAndRange) {
  struct Case {
    const char* text;
    NumberText form;
    int want;
  } cases[] = {
      {"12", NumberText::kLeading, 12},
      {" -7", NumberText::kLeading, -7},
      {"+3", NumberText::kWhole, 3},
      {"12abc", NumberText::kLeading, 12},
      {"12abc", NumberText::kWhole, 99},
      {"12 ", NumberText::kWhole, 99},
      {"abc", NumberText::kLeading, 99},
      {"", NumberText::kLeading, 99},
      {"-", NumberText::kWhole, 99},
      {"99999999999", NumberText::kLeading, INT_MAX},
      {"-99999999999999999999999", NumberText::kWhole, INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ToInt(c.text, 99, c.form), c.want) << '"' << c.text << '"';
  // Without the default argument, unreadable text gives 0.
  EXPECT_EQ(platform::ToInt("x"), 0);
}

// An empty name stays empty, and kSlashOnly adds '/' even after a trailing backslash.
TEST(FolderName, GetsOneSlashAtTheEnd) {
  using platform::FolderEnd;
  struct Case {
    const char* folder;
    FolderEnd end;
    const char* want;
  } cases[] = {
      {"", FolderEnd::kSlashOrBackslash, ""},
      {"/a/b", FolderEnd::kSlashOrBackslash, "/a/b/"},
      {"/a/b/", FolderEnd::kSlashOrBackslash, "/a/b/"},
      {"c:\\escuta\\", FolderEnd::kSlashOrBackslash, "c:\\escuta\\"},
      {"/tmp/odd\\", FolderEnd::kSlashOnly, "/tmp/odd\\/"},
      {"/a/b/", FolderEnd::kSlashOnly, "/a/b/"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::WithSlash(c.folder, c.end), c.want) << c.folder;
}

}  // namespace
