# cmake -DDEFAULTS=program -DMAKER_IN= -DMAKER= -DTEXT= -P generate.cmake
# Runs the defaults program, keeps its text, and makes the settings file
# maker with it and with the text of an empty touch map.
execute_process(COMMAND ${DEFAULTS} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT text MATCHES "^(-?[0-9]+\n)+$")
  message(FATAL_ERROR "no defaults from ${DEFAULTS} (status ${rc})")
endif()
file(WRITE ${TEXT} "${text}")
string(STRIP "${text}" VLX_DEFAULT_SETTINGS)
string(REPLACE "\n" " " VLX_DEFAULT_SETTINGS "${VLX_DEFAULT_SETTINGS}")
# the empty touch map is comment lines: each goes to printf in single quotes
execute_process(COMMAND ${DEFAULTS} --touch-map OUTPUT_VARIABLE map RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT map MATCHES "^(#[^'\n]*\n)+$")
  message(FATAL_ERROR "no empty touch map from ${DEFAULTS} (status ${rc})")
endif()
string(STRIP "${map}" map)
string(REPLACE "\n" "' '" VLX_EMPTY_TOUCH_MAP "'${map}'")
configure_file(${MAKER_IN} ${MAKER} @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
