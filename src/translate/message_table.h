#pragma once
#include <string>

// The interpreter's own frequent lines with their Portuguese, from our table
// data/translate/python.tsv: one "English<TAB>Portuguese" template per line,
// UTF-8, '#' starts a comment. {1}..{9} are slots: in the English they match
// any non-empty text, in the Portuguese they give it back unchanged.
namespace translate {

// Replaces the table with the one in `utf8_text`; returns the templates kept.
// Lines that do not make a template are skipped.
int LoadMessageTable(const std::string& utf8_text);
// The Portuguese of line (CP1252, blanks around it ignored) when a template
// matches it; the table is read from the data folder on first use.
bool TableTranslate(const std::string& line, std::string& out);
void ResetMessageTable();

}  // namespace translate
