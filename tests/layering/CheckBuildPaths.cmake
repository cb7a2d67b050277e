# Fails when a compile definition of the build holds an absolute path (or the source or build folder). Such a path
# makes the preprocessed text of a file differ between two clones, so the second one cannot take the first one's
# compile from the cache, and ties a program to the machine it was built on. Paths reach the tests at run time
# instead (tests/support/BuildPaths.h). scripts/package checks the packaged program itself.
#   cmake -DCOMMANDS=compile_commands.json -DSOURCE_DIR=... -DBINARY_DIR=... -P CheckBuildPaths.cmake
file(READ ${COMMANDS} commands)
# In the file a definition's quotes are escaped twice (-DNAME=\\\"value\\\"); a value has no blank in this build.
string(REGEX MATCHALL "-D[A-Za-z_][A-Za-z0-9_]*=[^ ,]*" definitions "${commands}")
list(REMOVE_DUPLICATES definitions)
list(LENGTH definitions count)
if(count EQUAL 0)
    message(FATAL_ERROR "${COMMANDS} has no definition with a value; the check reads the wrong thing")
endif()
set(faults "")
foreach(definition IN LISTS definitions)
    string(REGEX REPLACE "^-D[A-Za-z0-9_]*=" "" value "${definition}")
    string(REGEX REPLACE "[\\\\\"]" "" value "${value}")
    string(FIND "${value}" "${SOURCE_DIR}" in_source)
    string(FIND "${value}" "${BINARY_DIR}" in_build)
    if(value MATCHES "^/" OR value MATCHES "^[A-Za-z]:[/\\\\]" OR NOT in_source EQUAL -1 OR NOT in_build EQUAL -1)
        string(APPEND faults "  ${definition}\n")
    endif()
    message(STATUS "${definition}")
endforeach()
if(faults)
    message(FATAL_ERROR "compile definitions with an absolute path:\n${faults}")
endif()

message(STATUS "no absolute path in ${count} compile definitions")
