#pragma once
#include <cstdint>
#include <string>

#include "tts/own_synth_db.h"

// Our own MBROLA-compatible synthesizer: phoneme lines in, 16-bit samples
// out, by TD-PSOLA over the diphone database make-voice builds. One
// synthesizer per process, as the MBROLA library has; own_synth_api.cpp puts
// the 23 entry points over these functions.
namespace tts::ownsynth {

// Where init finds our database when the path it is given is not one of ours
// (an MBROLA voice path such as /usr/share/mbrola/br4/br4): the build's or the
// installation's data folder, DataDir()/mbrola/<file name>.db, else
// DataDir()/mbrola/br4.db, the only voice we build.
std::string DatabaseFor(const std::string& path);

// 0, or a negative code when no database could be loaded.
int Init(const std::string& path);
// The same with a database already in memory (tests, fuzzing).
int InitWithDatabase(Database db);
void Close();
bool Ready();
// Forgets pending input and output, clears the last error.
void Reset();

// Takes text: complete lines are read at once, a partial line waits for its
// end. Returns the characters taken, 0 when the input queue is full (read
// first). An error is kept for LastError.
int Write(const std::string& text);
// Everything written so far is to be spoken to its end.
void Flush();
// Up to `wanted` samples; 0 when more input or a flush is needed, or when a
// flush was reached.
int Read(int16_t* out, int wanted);

int LastError();                // 0 when none
std::string LastErrorText();
void SetNoError(bool no_error); // true: unknown phonemes and diphones are bridged silently
bool NoError();
void SetFrequency(int hz);
int Frequency();
void SetVolume(float ratio);
float Volume();
// Maps phoneme names to the database's (init_rename_MBR): "old new ..." pairs.
bool Rename(const std::string& pairs, const std::string& clones);
const Database& CurrentDatabase();

// Error codes (as lastError_MBR returns them).
inline constexpr int kErrNoDatabase = -1;
inline constexpr int kErrBadDatabase = -2;
inline constexpr int kErrSyntax = -10;
inline constexpr int kErrUnknownPhoneme = -11;
inline constexpr int kErrMissingDiphone = -12;
inline constexpr int kErrNotReady = -13;
inline constexpr int kErrLineTooLong = -14;

}  // namespace tts::ownsynth
