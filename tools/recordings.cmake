# The letters folder: recordings of every letter, sign, prompt, number word
# and telephone tone, made by make-voice from data/recordings/recordings.tsv
# into the build's data folder, where serpa finds it (<exe dir>/data/letras).
# make-voice remakes only the recordings whose text or voice changed.
set(SERPA_LETTERS_DIR ${SERPA_DATA_DIR}/letras)
set(SERPA_RECORDINGS_TABLE ${CMAKE_SOURCE_DIR}/data/recordings/recordings.tsv)

if(NOT (ESPEAK_NG_LIB AND ESPEAK_NG_INCLUDE))
  message(WARNING "espeak-ng was not found: the recordings cannot be made and the build will "
                  "stop there. Install libespeak-ng-dev and espeak-ng-data (scripts/install-deps).")
endif()

add_custom_command(
  OUTPUT ${SERPA_LETTERS_DIR}/.complete
  COMMAND make-voice recordings --table ${SERPA_RECORDINGS_TABLE} --out ${SERPA_LETTERS_DIR}
  DEPENDS make-voice ${SERPA_RECORDINGS_TABLE}
  COMMENT "Making the recordings of the letters folder"
  VERBATIM)
add_custom_target(recordings ALL DEPENDS ${SERPA_LETTERS_DIR}/.complete)
if(TARGET serpa)
  add_dependencies(serpa recordings)
endif()
