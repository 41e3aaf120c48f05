#pragma once
#include <string>

// Python is read by its indentation: the setting AUDIRE/INDENTACAO says it
// before a row read in review and before each line of the child's output
// whose level changed. 0 (or no key) off, 1 words ("4 espaços"), 2 a tone
// that rises one step for every 4 blanks, 3 both.
namespace review {

enum IndentMode { kIndentOff = 0, kIndentWords = 1, kIndentTone = 2, kIndentBoth = 3 };
IndentMode IndentationMode();

// Leading blanks before the text of a line, a tab counting to the next
// multiple of 8; -1 when the line holds no text.
int LeadingBlanks(const std::string& line);

// What the words say: "1 espaço", "4 espaços".
std::string IndentationWords(int blanks);

// Says the indentation of blanks as the setting asks (nothing when off).
void SayIndentation(int blanks);
// The same for a screen row; a blank row says nothing.
void SayRowIndentation(const std::string& row);

// The child's output: shows text and speaks it, each line's indentation
// first when it differs from that of the line said before. A piece from the
// pipe the prompts come on may end in one, heard as its sound when asked.
void SpeakOutput(const std::string& text, bool may_end_in_prompt = false);

// A line sent to the interpreter: the level the next one is expected at (a
// block opened by a final ':' one step deeper) comes with the continuation
// prompt's sound.
void NoteTypedLine(const std::string& line);
int ExpectedIndentation();

// Forgets the last output line's level (tests, a new child).
void ResetIndentation();

}  // namespace review
