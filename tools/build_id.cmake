# Writes the header that names the commit the program is built from: run at every build, it
# rewrites the header only when the text changes, so only what includes it is compiled again.
# cmake -DSOURCE_DIR=<checkout> -DOUTPUT=<header> -P build_id.cmake
set(commit "")
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(NOT failed AND head)
  set(commit "${head}")
  execute_process(COMMAND git -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                  OUTPUT_VARIABLE changes ERROR_QUIET)
  if(changes)
    string(APPEND commit ", with local changes")
  endif()
endif()
set(text "// Made by tools/build_id.cmake at build time.\n#define VEXMORO_COMMIT \"${commit}\"\n")
set(before "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" before)
endif()
if(NOT before STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
