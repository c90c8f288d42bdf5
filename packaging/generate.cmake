# cmake -DDEFAULTS=program -DMAKER_IN= -DMAKER= -DTEXT= -P generate.cmake
# Runs the defaults program, keeps its text, and makes the settings file
# maker with it.
execute_process(COMMAND ${DEFAULTS} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT text MATCHES "^(-?[0-9]+\n)+$")
  message(FATAL_ERROR "no defaults from ${DEFAULTS} (status ${rc})")
endif()
file(WRITE ${TEXT} "${text}")
string(STRIP "${text}" VLX_DEFAULT_SETTINGS)
string(REPLACE "\n" " " VLX_DEFAULT_SETTINGS "${VLX_DEFAULT_SETTINGS}")
configure_file(${MAKER_IN} ${MAKER} @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
