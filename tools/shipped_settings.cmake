# Writes the source file that builds the shipped data/config.json into the program, so that the
# settings a data folder of an earlier version lacks can be taken from it.
# cmake -DINPUT=<config.json> -DOUTPUT=<source> -P shipped_settings.cmake
file(READ "${INPUT}" text)
set(delimiter "vexmoro_json")
string(FIND "${text}" ")${delimiter}" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds \")${delimiter}\", which ends the text built into the program")
endif()
file(WRITE "${OUTPUT}" "// Made by tools/shipped_settings.cmake from ${INPUT} at build time.\n"
  "namespace vexmoro {\nextern const char* const kShippedConfigText;\n"
  "const char* const kShippedConfigText = R\"${delimiter}(${text})${delimiter}\";\n}  // namespace vexmoro\n")
