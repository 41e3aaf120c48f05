/*
 * Maps bytes, keys and words to the fixed names of the recorded sounds, and turns a name into its
 * .wav path. Letters get "_" plus the byte code, phonetic words "_FON" plus it, DTMF keys "dtmf_"
 * names, and number, date and time words "_" plus the word cut to eight characters. AllSoundNames
 * gathers every name into one list: letter codes 32 to 255, the prompt and sign constants, the
 * number words, the phonetic letters and the twelve DTMF keys.
 */
#include "speech/sound_names.h"

#include "platform/paths.h"

namespace speech {
namespace {

// Written as numbers and dates are spoken, accents already taken off.
const char* const kNumberWords[] = {
    "um", "dois", "tres", "quatro", "cinco", "seis", "sete", "oito", "nove",
    "dez", "onze", "doze", "treze", "quatorze", "quinze", "dezesseis", "dezeset", "dezoito",
    "dezenove", "vinte", "trinta", "quarenta", "cinquenta", "sessenta", "setenta", "oitenta",
    "noventa", "cem", "cento", "duzentos", "trezentos", "quatrocentos", "quinhentos",
    "seiscentos", "setecentos", "oitocentos", "novecentos", "mil", "milhao", "milhoes",
    "bilhao", "bilhoes", "trilhao", "trilhoes", "e", "zero", "uma", "duas",
    "hora", "horas", "minuto", "minutos", "primeiro", "de",
    "Domingo", "Segunda", "Terca", "Quarta", "Quinta", "Sexta", "Sabado",
    "Janeiro", "Fevereiro", "Marco", "Abril", "Maio", "Junho", "Julho", "Agosto",
    "Setembro", "Outubro", "Novembro", "Dezembro",
};

}  // namespace

std::string DefaultLettersFolder() { return platform::DataDir() + "/letras/"; }

std::string SoundFileName(const std::string& folder, const std::string& name) {
  return platform::WithSlash(folder, platform::FolderEnd::kSlashOnly) + name + ".wav";
}

// Codes are written in decimal, so code 65 gives "_65", and names run up to "_255".
std::string LetterSound(uint8_t code) { return "_" + std::to_string(code); }

bool HasPhoneticSound(uint8_t code) {
  if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z')) return true;
  // CP1252 letters: Š Œ Ž š œ ž Ÿ and the accented block, without × and ÷.
  switch (code) {
    case 138: case 140: case 142: case 154: case 156: case 158: case 159: return true;
    default: break;
  }
  return code >= 192 && code != 215 && code != 247;
}

std::string PhoneticSound(uint8_t code) { return "_FON" + std::to_string(code); }

std::string DtmfSound(char key) {
  if (key >= '0' && key <= '9') return std::string("dtmf_") + key;
  if (key == '#') return "dtmf_#";
  if (key == '*') return "dtmf_X";
  return "";
}

// The "_" counts toward the eight characters, so "quinhentos" becomes "_quinhentos" and is cut to
// "_quinhen"; words of seven characters or fewer keep their whole name.
std::string WordSound(const std::string& word) { return ("_" + word).substr(0, 8); }

std::vector<std::string> NumberWordSounds() {
  std::vector<std::string> out;
  for (const char* w : kNumberWords) out.push_back(WordSound(w));
  return out;
}

std::vector<std::string> AllSoundNames() {
  std::vector<std::string> out;
  // Control codes below 32 get no name, so this loop adds 224 names.
  for (int c = 32; c <= 255; ++c) out.push_back(LetterSound(static_cast<uint8_t>(c)));
  // kSoundZero is left out of this list because "_zero" already comes from the number words below,
  // and listing it here would add it twice.
  for (const char* s : {kSoundMinus, kSoundDelete, kSoundEraseToEnd, kSoundEraseToStart,
                        kSoundFieldErased, kSoundEchoOn, kSoundEchoOff, kSoundSpeed,
                        kSoundNotEqual, kSoundAtMost, kSoundAtLeast, kSoundPrompt, kSoundContinuation}) {
    out.push_back(s);
  }
  for (const std::string& w : NumberWordSounds()) out.push_back(w);  // "_zero" among them
  for (int c = 0; c <= 255; ++c)
    if (HasPhoneticSound(static_cast<uint8_t>(c))) out.push_back(PhoneticSound(static_cast<uint8_t>(c)));
  for (const char* k : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "#", "*"}) out.push_back(DtmfSound(k[0]));
  return out;
}

}  // namespace speech
