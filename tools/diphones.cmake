# The built-in diphone voice: make-voice renders the units of the inventory
# into <build>/data/difones/DIFONES2.IND/.DIF, beside copies of the voice's
# rule and exception files. Redone when the inventory, the notation, the rules
# or the exceptions change, or the renderer's own source.
set(DIPHONE_SRC ${CMAKE_SOURCE_DIR}/data/diphone)
set(DIPHONE_OUT ${CMAKE_BINARY_DIR}/data/difones)
set(DIPHONE_INPUTS
  ${DIPHONE_SRC}/unidades.txt ${DIPHONE_SRC}/notacao.txt
  ${DIPHONE_SRC}/regras.rgr ${DIPHONE_SRC}/portug.exc
  ${CMAKE_CURRENT_SOURCE_DIR}/make-voice/diphones.cpp)

if(SERPA_HAVE_ESPEAK)
  add_custom_command(
    OUTPUT ${DIPHONE_OUT}/DIFONES2.IND ${DIPHONE_OUT}/DIFONES2.DIF
           ${DIPHONE_OUT}/regras.rgr ${DIPHONE_OUT}/portug.exc
    COMMAND $<TARGET_FILE:make-voice> diphones
            --units ${DIPHONE_SRC}/unidades.txt --notation ${DIPHONE_SRC}/notacao.txt
            --rules ${DIPHONE_SRC}/regras.rgr --exceptions ${DIPHONE_SRC}/portug.exc
            --out ${DIPHONE_OUT} --voice DIFONES2
    DEPENDS ${DIPHONE_INPUTS}
    COMMENT "Rendering the diphone voice with espeak-ng"
    VERBATIM)
  add_custom_target(diphone_voice ALL
    DEPENDS ${DIPHONE_OUT}/DIFONES2.IND ${DIPHONE_OUT}/DIFONES2.DIF)
  # make-voice must exist before the command runs, but relinking it for other
  # data does not make the voice again.
  add_dependencies(diphone_voice make-voice)
  if(TARGET serpa)
    add_dependencies(serpa diphone_voice)
  endif()
endif()

# Coverage of the voice over the Debian word list (package wbrazilian).
add_executable(diphone_coverage ${CMAKE_CURRENT_SOURCE_DIR}/diphone_coverage.cpp)
target_link_libraries(diphone_coverage PRIVATE speech tts platform)
target_compile_options(diphone_coverage PRIVATE ${SERPA_WARNINGS})
target_compile_definitions(diphone_coverage PRIVATE SERPA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

if(NOT DEFINED BUILD_TESTING OR BUILD_TESTING)
  enable_testing()
  # Every 20th word of the list (about 14 000 words) against the inventory.
  add_test(NAME diphone_coverage
    COMMAND diphone_coverage --every 20 --min 99.5 --show 20)
  set_tests_properties(diphone_coverage PROPERTIES LABELS unit SKIP_RETURN_CODE 77
    ENVIRONMENT "SERPA_AUDIO=null")
endif()
