#pragma once
#include <string>

namespace platform {

// The speech log: one line per speech primitive (text spoken, letter,
// recording, click, beep, stop), written to $SERPA_SPEECH_LOG or the file
// given to SetSpeechLogFile. Lines are "kind: detail", detail in UTF-8.
// Kinds used: "speak", "letter", "recording", "image", "buffer", "click",
// "beep", "stop", "voice", "tone" (the indentation tone).
void SpeechLog(const std::string& kind, const std::string& cp1252_detail);
// Empty path turns the log off. Overrides the environment variable.
void SetSpeechLogFile(const std::string& path);
bool SpeechLogEnabled();

}  // namespace platform
