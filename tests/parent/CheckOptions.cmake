# Configures the parent project beside this file with our sanitizers on, and checks in its
# compile_commands.json that our own sources get our warnings and sanitizers and the parent's
# source gets neither.
#   cmake -DSOURCE=<repository> -DBINARY=<build folder> -DGENERATOR=<generator> -DCXX=<compiler>
#         -DAPP=<ON|OFF> -P CheckOptions.cmake
file(REMOVE_RECURSE "${BINARY}")
# Flags from the environment would land on the parent's target and read as ours.
unset(ENV{CXXFLAGS})
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}/tests/parent" -B "${BINARY}" -G "${GENERATOR}"
          "-DCMAKE_CXX_COMPILER=${CXX}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
          -DQUARNEL_SANITIZE=ON "-DQUARNEL_BUILD_APP=${APP}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The parent project does not configure:\n${output}")
endif()

file(READ "${BINARY}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
set(ours "")
set(theirs "")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON file GET "${commands}" ${index} file)
  string(JSON command GET "${commands}" ${index} command)
  if(file MATCHES "/tests/parent/main\\.cpp$")
    set(theirs "${command}")
  elseif(file MATCHES "/platform/Classes\\.cpp$")
    set(ours "${command}")
  endif()
endforeach()
if(ours STREQUAL "" OR theirs STREQUAL "")
  message(FATAL_ERROR "compile_commands.json lacks platform/Classes.cpp or the parent's main.cpp")
endif()

# Ours carry them, so their absence below means they stayed inside, not that they were never set.
foreach(flag -Wall -Wextra -Wpedantic -fsanitize=address,undefined)
  string(FIND " ${ours} " " ${flag} " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "platform/Classes.cpp is compiled without ${flag}:\n${ours}")
  endif()
endforeach()
if(theirs MATCHES "( |^)(-W[^l ][^ ]*|-f(no-)?sanitize[^ ]*|-fno-omit-frame-pointer)( |$)")
  message(FATAL_ERROR "The parent's own target got our option ${CMAKE_MATCH_2}:\n${theirs}")
endif()
message(STATUS "The parent's target compiles with its own options only:\n${theirs}")
