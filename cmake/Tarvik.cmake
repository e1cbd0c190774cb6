# Build helpers shared by every folder. Sources are picked up by glob so that adding a unit never means
# editing a list; CONFIGURE_DEPENDS makes the build notice new files.

set(TARVIK_PCH_HEADERS
    <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant> <QtCore/QDateTime>
    <QtCore/QList> <QtCore/QHash> <QtCore/QMap> <QtCore/QByteArray> <QtCore/QPointer>
    <QtGui/QColor> <QtGui/QFont> <QtGui/QPainter> <QtWidgets/QWidget>
    <QtSql/QSqlDatabase> <QtSql/QSqlQuery>
    <memory> <functional> <vector> <string> <optional>)

function(tarvik_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# The moc step of a build folder only knows the headers it saw last time, so a header or a test source added
# since (a pull, a rebase) would get no moc output and fail to link. When the globbed list changes, the step's
# stamp is removed at configure time, so the build runs it again; its outputs are restat, so only what moc
# really changed recompiles.
function(tarvik_moc_follows_sources target)
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen_sources.txt)
    string(JOIN "\n" text ${ARGN})
    set(old "")
    if(EXISTS ${list_file})
        file(READ ${list_file} old)
    endif()
    if(NOT old STREQUAL text)
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
        file(WRITE ${list_file} "${text}")
    endif()
endfunction()

function(tarvik_collect_sources out)
    set(srcs)
    foreach(dir IN LISTS ARGN)
        file(GLOB found CONFIGURE_DEPENDS
            ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h ${CMAKE_SOURCE_DIR}/${dir}/*.qrc)
        list(APPEND srcs ${found})
    endforeach()
    set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# tarvik_share_precompiled_headers(<target> <owner property> <header>...)
# A precompiled header is some 170 MB; one per target filled a small build disk. The first target of a kind
# (libraries, tests) builds it and the others of that kind reuse it: they are compiled with the same options, and
# the definitions that differ between them (a version, a data folder) appear in none of these headers. The owner
# is the lowest target of its kind, which the others link anyway, so reusing adds no wait.
function(tarvik_share_precompiled_headers target owner_property)
    get_property(owner GLOBAL PROPERTY ${owner_property})
    if(owner)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
        target_precompile_headers(${target} PRIVATE ${ARGN})
        set_property(GLOBAL PROPERTY ${owner_property} ${target})
    endif()
endfunction()

# tarvik_unity_build(<target>)
# Most of a unit's compile time goes to the headers it shares with its neighbours and to the inline code and
# templates they expand; compiling a folder's units a few at a time as one unit pays that once per batch, which
# more than halves a clean build on a small machine. TARVIK_UNITY_BUILD=OFF compiles unit by unit, as an
# incremental build of one changed file prefers.
option(TARVIK_UNITY_BUILD "Compile each folder's units a few at a time as one unit" ON)
# Units whose file-local names another unit of their folder also uses are compiled alone (paths from the root).
set(TARVIK_UNITY_ALONE
    data/BulkInsert.cpp data/dmuRDMRecalc.cpp data/dmuRDMState.cpp)
function(tarvik_unity_build target)
    if(TARVIK_UNITY_BUILD)
        set(alone)
        foreach(unit IN LISTS TARVIK_UNITY_ALONE)
            list(APPEND alone ${CMAKE_SOURCE_DIR}/${unit})
        endforeach()
        get_target_property(sources ${target} SOURCES)
        foreach(source IN LISTS sources)
            if(source IN_LIST alone)
                set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endforeach()
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        # A unit included into a batch counts as a header to the compiler, which then warns of every test fixture
        # that its own anonymous namespace holds.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# tarvik_add_library(<name> DIRS <folder>... DEPS <target>...)
# A folder with no source yet gives an interface library, so that the layers above can link it already.
function(tarvik_add_library name)
    cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
    tarvik_collect_sources(srcs ${A_DIRS})
    list(FILTER srcs INCLUDE REGEX "\\.cpp$")
    set(dirs)
    foreach(dir IN LISTS A_DIRS)
        list(APPEND dirs ${CMAKE_SOURCE_DIR}/${dir})
    endforeach()
    if(srcs)
        tarvik_collect_sources(all ${A_DIRS})
        add_library(${name} STATIC ${all})
        tarvik_moc_follows_sources(${name} ${all})
        target_include_directories(${name} PUBLIC ${dirs})
        target_link_libraries(${name} PUBLIC ${A_DEPS})
        tarvik_share_precompiled_headers(${name} TARVIK_PCH_LIBRARY ${TARVIK_PCH_HEADERS})
        tarvik_set_warnings(${name})
        tarvik_unity_build(${name})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${dirs})
        target_link_libraries(${name} INTERFACE ${A_DEPS})
    endif()
endfunction()

# tarvik_add_test_program(<folder> LIBS <target>... LABELS <label> <gtest filter> [<label> <filter>]...)
# One program per folder, built once the folder holds a test source. Each label gets the test suites its
# filter matches (positive patterns, then optionally "-" and those a narrower label takes): by convention a
# suite's name starts with its label's prefix, and a parameterised suite is instantiated under that prefix too
# (INSTANTIATE_TEST_SUITE_P(Database, ...)).
# Whatever no filter matches still runs, labelled with the folder's name, so no test is ever lost.
function(tarvik_add_test_program folder)
    cmake_parse_arguments(A "" "" "LIBS;LABELS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    list(FILTER srcs INCLUDE REGEX "\\.(cpp|h|qrc)$")
    if(NOT srcs MATCHES "\\.cpp")
        return()
    endif()
    set(target test_${folder})
    add_executable(${target} ${srcs})
    tarvik_moc_follows_sources(${target} ${srcs})
    target_link_libraries(${target} PRIVATE tarvik_testsupport ${A_LIBS})
    # Every test starts its program anew. A position-independent program spent over half a second of each start
    # relocating its own pointers, which over the suite's thousands of starts took longer than the tests
    # themselves on a small machine; a test program has no use for being loaded at another address.
    target_link_options(${target} PRIVATE -no-pie)
    tarvik_share_precompiled_headers(${target} TARVIK_PCH_TEST ${TARVIK_PCH_HEADERS} <gtest/gtest.h>)
    tarvik_unity_build(${target})
    target_compile_definitions(${target} PRIVATE
        TARVIK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data" TARVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    tarvik_set_warnings(${target})

    set(common DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set(claimed "")
    list(LENGTH A_LABELS n)
    set(i 0)
    while(i LESS n)
        list(GET A_LABELS ${i} label)
        math(EXPR j "${i} + 1")
        list(GET A_LABELS ${j} filter)
        gtest_discover_tests(${target} ${common} TEST_FILTER "${filter}" TEST_LIST ${target}_${label}
            PROPERTIES LABELS "${label}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
        # A filter may leave out what a narrower label claims ("Hardening*-Hardening6*"); the rest leaves out only
        # its positive patterns, so that a test is never listed twice nor lost.
        string(REGEX REPLACE "-.*$" "" positive "${filter}")
        if(claimed)
            string(APPEND claimed ":${positive}")
        else()
            set(claimed "${positive}")
        endif()
        math(EXPR i "${i} + 2")
    endwhile()
    if(claimed)
        set(rest "-${claimed}")
    else()
        set(rest "*")
    endif()
    gtest_discover_tests(${target} ${common} TEST_FILTER "${rest}" TEST_LIST ${target}_rest
        PROPERTIES LABELS "${folder}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
