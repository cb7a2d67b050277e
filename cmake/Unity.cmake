# Combined compiles of the libraries (JOYRA_UNITY, top level): the sources of each library are compiled a few at a
# time as one file, so Qt's and QCoro's headers are read and their templates emitted once per group rather than once
# per source. It halves what these libraries cost in a build from scratch; CI builds this way (scripts/test).
#
# A source compiled inside a group sees the includes of the sources before it, so it could hide a missing #include:
# the weekly build (scripts/test --no-pch) compiles every source on its own.

# Sources that define a file-local helper of the same name as another source of their library; compiled on their
# own, so no grouping of the others can put two such definitions into one file.
set(JOYRA_UNITY_ALONE
    ${PROJECT_SOURCE_DIR}/src/devicepage/EditDeviceScreen.cpp
    ${PROJECT_SOURCE_DIR}/src/devicepage/NicknameDialog.cpp
    ${PROJECT_SOURCE_DIR}/src/history/HistoryPage.cpp
    ${PROJECT_SOURCE_DIR}/src/ui/AccentSlider.cpp
)

function(joyra_unity_build)
    if(NOT JOYRA_UNITY)
        return()
    endif()
    set_source_files_properties(${JOYRA_UNITY_ALONE} TARGET_DIRECTORY ${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    foreach(target IN LISTS ARGN)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
        # GCC takes a source inside a group for a header, and a coroutine frame that holds a file-local type for a
        # type with internal linkage in a header, which every other file including it would see differently. Each
        # source is in exactly one group, so there is no other file.
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endforeach()
endfunction()
