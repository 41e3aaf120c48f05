#pragma once
// The translator on the headless console, with its own settings folder and
// the speech log in a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/screen.h"
#include "platform/settings.h"
#include "platform/speech_log.h"
#include "speech/speech_front.h"
#include "translate/network.h"
#include "translate/translator.h"

class TranslateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("serpa-translate-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    setenv("AUDIRE_DIR", dir_.c_str(), 1);
    setenv("SERPA_DATA_DIR", (std::string(SERPA_BUILD_DIR) + "/data").c_str(), 1);
    platform::ResetSettingsCache();
    console::ResetConsole();
    console::SetBackendKind(console::BackendKind::Headless);
    console::InitConsole();
    speech::ResetSpeechFront();
    speech::SetLettersFolder((dir_ / "sem-gravacoes").string());
    translate::ResetTranslator();
    log_ = dir_ / "speech.log";
    platform::SetSpeechLogFile(log_.string());
  }
  void TearDown() override {
    translate::ResetTranslator();
    platform::SetSpeechLogFile("");
    console::ResetConsole();
    std::filesystem::remove_all(dir_);
    unsetenv("AUDIRE_DIR");
    unsetenv("SERPA_DATA_DIR");
    platform::ResetSettingsCache();
  }
  // Writes AUDIRE.INI with the given lines.
  void Settings(const std::string& text) {
    std::ofstream(dir_ / "AUDIRE.INI") << text;
    platform::ResetSettingsCache();
  }
  void Service(const std::string& url) { Settings("[TRADUTOR]\nSERVICO=" + url + "\n"); }
  std::vector<std::string> Spoken() {
    std::ifstream in(log_);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("speak: ", 0) == 0) out.push_back(line.substr(7));
    return out;
  }
  void ClearSpoken() {
    platform::SetSpeechLogFile("");
    std::filesystem::remove(log_);
    platform::SetSpeechLogFile(log_.string());
  }
  std::filesystem::path dir_;
  std::filesystem::path log_;
};
