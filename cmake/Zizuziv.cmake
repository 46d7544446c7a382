# zz_library(<name> [DEPS <targets>...])
# Builds the subsystem library <name> from every source in the calling
# directory; new files are picked up without editing any CMakeLists.txt.
# Options for element loops: they vectorise only without errno from the
# maths functions (NaN and infinity stay behaviour, so never -ffast-math);
# the cost model option is gcc's (clang builds only the fuzz target).
set(ZZ_LOOP_OPTIONS "-fno-math-errno")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND ZZ_LOOP_OPTIONS "-fvect-cost-model=dynamic")
endif()

# The Qt Widgets headers nearly every source of the widget libraries
# includes, precompiled once per library by zz_widget_headers(<target>):
# parsing them is most of such a source's compile time.
set(ZZ_WIDGET_PCH_HEADERS <QWidget> <QDialog> <QMainWindow> <QApplication> <QPainter> <QImage>
    <QPixmap> <QAction> <QMenu> <QLabel> <QLineEdit> <QPushButton> <QToolButton> <QComboBox>
    <QCheckBox> <QRadioButton> <QSpinBox> <QGroupBox> <QGridLayout> <QVBoxLayout> <QHBoxLayout>
    <QMouseEvent> <QKeyEvent> <QFileDialog> <QMessageBox> <QStatusBar> <QScrollBar> <QString>)
function(zz_widget_headers target)
  target_precompile_headers(${target} PRIVATE ${ZZ_WIDGET_PCH_HEADERS})
endfunction()

function(zz_library name)
  cmake_parse_arguments(ZZ "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} ${srcs} ${ZZ_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${name} PUBLIC ${ZZ_DEPS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON OUTPUT_NAME zz${name})
endfunction()

# zz_tests(<library> [FRESH_HOME] [DEPS <targets>...] [LABELS <labels>...] [LOCKS <names>...]
#          [FIXTURES <names>...])
# One GoogleTest program per tests/<library>/ directory, built from all of
# its sources and registered with CTest. Every test process runs with a
# TMPDIR of its own (a new folder, removed afterwards), so tests never share
# files. Tests of programs that name the same lock (a resource of the
# machine: the X server, ds9) never run at the same time. FIXTURES names
# CTest fixtures (read-only files made once per build) the tests need.
# With FRESH_HOME every test runs with a HOME, XDG_CONFIG_HOME and DAVAVE of
# its own (new empty folders), LANG=C.UTF-8 and the offscreen Qt platform;
# such a program runs one test per process, which its main enforces.
# zz_test_compile(<target>): the definitions and flags every test program
# compiles with: the Python and the helper programs found at configure time
# and, for code compiled once and run briefly, -O1 with line tables, which
# builds in about half the time of -O2 with full debug information
# (backtraces keep their file and line), while the libraries under test keep
# the build type's flags.
function(zz_test_compile target)
  zz_test_tools(${target})
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1 -g1>)
endfunction()

# zz_test_pch(<name> [<libraries>...]): the precompiled GoogleTest (and, with
# Qt5::Test, Qt) headers the test programs share, made once with the test
# programs' own flags and definitions.
function(zz_test_pch name)
  if(TARGET ${name})
    return()
  endif()
  set(src ${CMAKE_BINARY_DIR}/tests/${name}.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// The precompiled headers of the test programs are made with this file.\n")
  endif()
  add_library(${name} OBJECT ${src})
  target_link_libraries(${name} PRIVATE zz_all GTest::gtest GTest::gmock ${ARGN})
  zz_test_compile(${name})
  set(headers <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <functional> <sstream>)
  if(ARGN)
    list(APPEND headers <QtWidgets> <QtTest>)
  endif()
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# zz_test_paths(): the library of the source and build trees' paths.
function(zz_test_paths)
  if(TARGET zz_test_paths)
    return()
  endif()
  set(src ${CMAKE_BINARY_DIR}/tests/test_paths.cpp)
  file(WRITE ${src}.in
       "// Written by the build: the trees of this clone.\n"
       "namespace zz {\n"
       "extern const char *const testSourceDir = \"${CMAKE_SOURCE_DIR}\";\n"
       "extern const char *const testBinaryDir = \"${CMAKE_BINARY_DIR}\";\n"
       "} // namespace zz\n")
  configure_file(${src}.in ${src} COPYONLY)
  add_library(zz_test_paths STATIC ${src})
endfunction()

function(zz_tests lib)
  cmake_parse_arguments(ZZ "FRESH_HOME" "" "DEPS;LABELS;LOCKS;FIXTURES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    return()
  endif()
  set(main GTest::gtest_main)
  if(ZZ_FRESH_HOME)
    list(APPEND srcs ${CMAKE_SOURCE_DIR}/tests/common/gui_harness.h ${CMAKE_SOURCE_DIR}/tests/common/url_catcher.h
         ${CMAKE_SOURCE_DIR}/tests/common/one_test_main.cpp)
    set(main)
  endif()
  set(exe test_${lib})
  add_executable(${exe} ${srcs} ${ZZ_SANITIZER_SOURCES})
  target_link_libraries(${exe} PRIVATE zz_all ${ZZ_DEPS} GTest::gtest GTest::gmock ${main})
  # Tests that drive the console tool need it built first.
  if(TARGET davave-console)
    add_dependencies(${exe} davave-console)
  endif()
  target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests/common)
  # The two trees, the one part of the test programs that differs between
  # clones (test_paths.h).
  zz_test_paths()
  target_link_libraries(${exe} PRIVATE zz_test_paths)
  zz_test_compile(${exe})
  set_target_properties(${exe} PROPERTIES AUTOMOC ON)
  # Most of a test source's compile time is spent in the headers of
  # GoogleTest and Qt: every test program compiles on one precompiled copy
  # of them, and the widget tests' sources are compiled a batch at a time.
  if(ZZ_FRESH_HOME)
    zz_test_pch(zz_test_pch_widgets Qt5::Test)
    target_precompile_headers(${exe} REUSE_FROM zz_test_pch_widgets)
    set_target_properties(${exe} PROPERTIES UNITY_BUILD ${ZZ_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 8)
    # A batch includes its sources, so gcc takes each test fixture in an
    # anonymous namespace for one declared in a header.
    target_compile_options(${exe} PRIVATE -Wno-subobject-linkage)
  else()
    zz_test_pch(zz_test_pch_plain)
    target_precompile_headers(${exe} REUSE_FROM zz_test_pch_plain)
  endif()
  if(ZZ_FRESH_HOME)
    target_link_libraries(${exe} PRIVATE Qt5::Test)
    set_target_properties(${exe} PROPERTIES
      CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/common/fresh-home)
  else()
    set_target_properties(${exe} PROPERTIES
      CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/common/private-tmp)
  endif()
  set(labels ${lib} ${ZZ_LABELS})
  set(large_labels ${lib} large ${ZZ_LABELS})
  if(ZZ_FRESH_HOME)
    # Run as a whole binary, the program must refuse at once and say why.
    add_test(NAME ${lib}.WholeBinaryRefusesWithTheOneTestRule
             COMMAND ${CMAKE_SOURCE_DIR}/tests/common/fresh-home
                     ${CMAKE_SOURCE_DIR}/tests/common/expect-one-test-rule $<TARGET_FILE:${exe}>)
    set_tests_properties(${lib}.WholeBinaryRefusesWithTheOneTestRule PROPERTIES
                         LABELS "${labels}" TIMEOUT 60 ENVIRONMENT "${ZZ_TEST_ENVIRONMENT}")
  endif()
  # Suites whose name starts with "Large" need several GB of memory: they
  # carry the label "large", which the default test run leaves out. The
  # discovery writes each property value as one word, so the list-valued
  # ones (labels, locks, fixtures) are set by a file CTest reads after the
  # discovered tests.
  set(large_suites "Large*:*/Large*")
  gtest_discover_tests(${exe} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} TEST_PREFIX "${lib}."
                       TEST_FILTER "-${large_suites}" TEST_LIST ${exe}_default
                       PROPERTIES TIMEOUT 300 DISCOVERY_TIMEOUT 60)
  gtest_discover_tests(${exe} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} TEST_PREFIX "${lib}."
                       TEST_FILTER "${large_suites}" TEST_LIST ${exe}_large
                       PROPERTIES TIMEOUT 1200 DISCOVERY_TIMEOUT 60)
  # Every test names the configure-time tools in its environment too.
  set(shared " ENVIRONMENT \"${ZZ_TEST_ENVIRONMENT}\"")
  if(ZZ_LOCKS)
    string(APPEND shared " RESOURCE_LOCK \"${ZZ_LOCKS}\"")
  endif()
  if(ZZ_FIXTURES)
    string(APPEND shared " FIXTURES_REQUIRED \"${ZZ_FIXTURES}\"")
  endif()
  set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_properties.cmake)
  file(WRITE ${properties_file}
       "foreach(t IN LISTS ${exe}_default)\n"
       "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${labels}\"${shared})\n"
       "endforeach()\n"
       "foreach(t IN LISTS ${exe}_large)\n"
       "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${large_labels}\"${shared})\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
endfunction()
