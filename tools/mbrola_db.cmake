# The diphone database of our own MBROLA-compatible synthesizer: make-voice
# speaks every pair of the engine's diphone list with espeak-ng into
# <build>/data/mbrola/br4.db, where the synthesizer looks when no MBROLA voice
# of ours is named. Redone when the list, the phoneme table or the builder's
# own source change.
set(MBROLA_DB_OUT ${CMAKE_BINARY_DIR}/data/mbrola/br4.db)
set(MBROLA_DB_INPUTS
  ${CMAKE_SOURCE_DIR}/data/sabia/portug.dfn
  ${CMAKE_SOURCE_DIR}/data/mbrola/br4_espeak.tsv
  ${CMAKE_CURRENT_SOURCE_DIR}/make-voice/mbrola_db.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/make-voice/espeak_render.cpp
  ${CMAKE_SOURCE_DIR}/src/tts/own_synth_db.cpp)

if(SERPA_HAVE_ESPEAK)
  add_custom_command(
    OUTPUT ${MBROLA_DB_OUT}
    COMMAND $<TARGET_FILE:make-voice> mbrola-db
            --pairs ${CMAKE_SOURCE_DIR}/data/sabia/portug.dfn
            --map ${CMAKE_SOURCE_DIR}/data/mbrola/br4_espeak.tsv
            --out ${MBROLA_DB_OUT}
    DEPENDS ${MBROLA_DB_INPUTS}
    COMMENT "Building the diphone database of the built-in MBROLA-compatible synthesizer"
    VERBATIM)
  add_custom_target(mbrola_db ALL DEPENDS ${MBROLA_DB_OUT})
  add_dependencies(mbrola_db make-voice)
  foreach(prog serpa sabia)
    if(TARGET ${prog})
      add_dependencies(${prog} mbrola_db)
    endif()
  endforeach()
endif()

# How much of what the engine says on the Debian word list the database covers.
add_executable(own_synth_coverage ${CMAKE_CURRENT_SOURCE_DIR}/own_synth_coverage.cpp)
target_link_libraries(own_synth_coverage PRIVATE tts platform)
target_compile_options(own_synth_coverage PRIVATE ${SERPA_WARNINGS})
target_compile_definitions(own_synth_coverage PRIVATE SERPA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  SERPA_BUILD_DIR="${CMAKE_BINARY_DIR}")
if(SERPA_HAVE_ESPEAK AND (NOT DEFINED BUILD_TESTING OR BUILD_TESTING))
  add_test(NAME own_synth_coverage
    COMMAND own_synth_coverage --db ${MBROLA_DB_OUT} --every 10 --min 98)
  set_tests_properties(own_synth_coverage PROPERTIES LABELS unit SKIP_RETURN_CODE 77
    ENVIRONMENT "SERPA_AUDIO=null")
endif()
