#pragma once
#include <string>
#include <vector>

// Letter classes and case changes of code page 1252 shared by the engine's
// stages. Kept in a namespace of their own so they never meet other helpers.
namespace tts::letters {

unsigned char Upper(unsigned char c);
unsigned char Lower(unsigned char c);
std::string Upper(const std::string& s);
std::string Lower(const std::string& s);

// A to Z, a to z and the accented letters Portuguese writes
// (À Á Â Ã Ç É Ê Ì Í Ñ Ó Ô Õ Ù Ú Ü and their lower-case forms).
bool IsLetter(unsigned char c);
// B C D F G H J K L M N P Q R S T V W X Y Z Ç Ñ in either case.
bool IsConsonant(unsigned char c);
// A E I O U À Á Â Ã É Ê Ì Í Ó Ô Õ Ù Ú Ü in either case.
bool IsVowel(unsigned char c);
bool IsDigit(unsigned char c);

// Blanks and control characters cut from both ends.
std::string Trim(const std::string& s);
// A file's bytes as lines; the CR of a CR LF ending is dropped so that files
// written on Windows read the same.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace tts::letters
