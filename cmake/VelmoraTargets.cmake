# One place for the language level, warnings and definitions every target shares.
add_library(velmora_options INTERFACE)
target_compile_features(velmora_options INTERFACE cxx_std_20)
target_compile_options(velmora_options INTERFACE -Wall -Wextra)
target_compile_definitions(velmora_options INTERFACE
    VELMORA_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    VELMORA_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    VELMORA_VERSION_PATCH=${PROJECT_VERSION_PATCH}
    VELMORA_VERSION_TWEAK=${PROJECT_VERSION_TWEAK}
    VELMORA_APPLICATION_KEY="${VELMORA_APPLICATION_KEY}")
# The source folder is compiled only into the few test and bench files that fall back on it, so
# that every other object is the same whichever checkout it was built from (compiler cache hits).
add_library(velmora_source_dir INTERFACE)
target_compile_definitions(velmora_source_dir INTERFACE VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
if(VELMORA_SANITIZE)
    target_compile_options(velmora_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(velmora_options INTERFACE -fsanitize=address,undefined)
endif()

# Precompiled headers: GoogleTest and the Qt widgets headers, which most test and window files
# include, are parsed once per kind of target (Qt, test, Qt test) instead of once per file. The
# targets of a kind are compiled with the same options, so the first one makes the header and the
# others reuse it. The core libraries have none: their files spend their time in the optimizer,
# not in headers. CMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns them off; the fuzz build has none.
set(VELMORA_PCH_QT <algorithm> <functional> <map> <memory> <string> <vector> <QApplication>
    <QCheckBox> <QDialog> <QGroupBox> <QHBoxLayout> <QHeaderView> <QLabel> <QPushButton>
    <QTabWidget> <QVBoxLayout> <QWidget>)
set(VELMORA_PCH_TEST <gtest/gtest.h> <algorithm> <filesystem> <fstream> <functional> <map>
    <memory> <sstream> <string> <thread> <vector>)
set(VELMORA_PCH_QTTEST ${VELMORA_PCH_QT} <gtest/gtest.h> <filesystem>)
function(velmora_precompile_headers target kind)
    if(VELMORA_FUZZ)
        return()
    endif()
    get_property(owner GLOBAL PROPERTY VELMORA_PCH_OWNER_${kind})
    if(owner)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
        target_precompile_headers(${target} PRIVATE ${VELMORA_PCH_${kind}})
        set_property(GLOBAL PROPERTY VELMORA_PCH_OWNER_${kind} ${target})
    endif()
endfunction()

# velmora_add_library(name SOURCES a.cpp b.cpp DEPS other libs)
function(velmora_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC velmora_options ${ARG_DEPS})
    if(ARG_DEPS MATCHES "Qt6::")
        velmora_precompile_headers(${name} QT)
    endif()
endfunction()

# Qt wants a private runtime folder (XDG_RUNTIME_DIR); without one the window tests make
# /tmp/runtime-<user> and leave it on the machine. Tests have theirs in the build folder.
set(VELMORA_TEST_RUNTIME_DIR ${CMAKE_BINARY_DIR}/test-runtime)
file(MAKE_DIRECTORY ${VELMORA_TEST_RUNTIME_DIR})
file(CHMOD ${VELMORA_TEST_RUNTIME_DIR} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# velmora_add_test(name SOURCES a_test.cpp DEPS libs [ENV VAR=value ...])
# Registers one GoogleTest program with CTest; tests run from the build folder.
function(velmora_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ENV" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE velmora_options velmora_test_support GTest::gtest GTest::gtest_main ${ARG_DEPS})
    if(ARG_DEPS MATCHES "gui")
        velmora_precompile_headers(${name} QTTEST)
    else()
        velmora_precompile_headers(${name} TEST)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        # HOME and XDG_CONFIG_HOME in the build folder: a test that forgets to choose its own
        # settings tree or import ledger still never writes into the user's.
        ENVIRONMENT "VELMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMORA_BUILD_DIR=${CMAKE_BINARY_DIR};QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;HOME=${CMAKE_BINARY_DIR}/test-home;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/.config;XDG_RUNTIME_DIR=${VELMORA_TEST_RUNTIME_DIR};${ARG_ENV}"
        TIMEOUT 600)
endfunction()
if(VELMORA_FUZZ)
    # Every library carries coverage for libFuzzer and the address and undefined-behaviour checks;
    # the fuzz programs themselves link the fuzzer's main.
    target_compile_options(velmora_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    target_link_options(velmora_options INTERFACE -fsanitize=address,undefined)
endif()
