#pragma once
#include <string>

// The translation client: one line of English in, its Brazilian Portuguese
// out. Where translations come from is the setting TRADUTOR/SERVICO: empty,
// the offline translator (Debian's apertium); a URL with %s, a web service
// answering with "translatedText". The interpreter's own messages come from
// our table first.
namespace translate {

// Opens the translator for one translation. When it cannot be reached it
// speaks why and returns false; the caller then beeps three times.
bool TranslatorOpen(const std::string& version);
// The Portuguese of text (CP1252); empty when nothing came back.
std::string TranslateText(const std::string& text);
void TranslatorClose();

// The web answer's codecs, CP1252 text in and out.
std::string Latin1ToUtf8(const std::string& text);
std::string UrlEncode(const std::string& text);
std::string PercentDecode(const std::string& text);
std::string Utf8ToLatin1(const std::string& text);
std::string UnescapeEntities(const std::string& text);
// The request sent to a service URL (http://HOST[:PORT]/PATH?...%s...) for
// text; empty when the URL is not one we can use.
std::string BuildRequest(const std::string& url, const std::string& text,
                         const std::string& version);
// The decoded value of "translatedText" cut from one body line.
std::string CutTranslation(const std::string& body);

void ResetTranslator();

}  // namespace translate
