# The programs the tests (and the benchmark programs) start, found once at
# configure time and named in the configure output, so that a run never
# depends on what comes first on the search path when the tests run (a
# version manager's python3 shim, another fitsverify).
#
# Each one is passed on twice from the same list: as a compile definition
# of every test program (ZZ_PYTHON3, ZZ_FITSVERIFY, ...: a string literal
# with the full path) and as an environment variable of the same name of
# every test, for the shell and Python helpers the tests run.

# The Python interpreter with the modules the tests compare against. The
# system interpreter is preferred; another one is taken only when it lacks a
# module the other has.
set(zz_test_python_modules numpy astropy scipy PIL)
function(zz_python_missing python out)
  set(missing)
  foreach(m ${zz_test_python_modules})
    execute_process(COMMAND ${python} -c "import ${m}" RESULT_VARIABLE r OUTPUT_QUIET ERROR_QUIET)
    if(NOT r EQUAL 0)
      list(APPEND missing ${m})
    endif()
  endforeach()
  set(${out} "${missing}" PARENT_SCOPE)
endfunction()

if(NOT ZZ_TEST_PYTHON)
  set(candidates)
  if(EXISTS /usr/bin/python3)
    list(APPEND candidates /usr/bin/python3)
  endif()
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(Python3_EXECUTABLE)
    list(APPEND candidates ${Python3_EXECUTABLE})
  endif()
  set(best)
  set(best_missing ${zz_test_python_modules})
  foreach(c ${candidates})
    zz_python_missing(${c} missing)
    list(LENGTH missing n)
    list(LENGTH best_missing best_n)
    if(NOT best OR n LESS best_n)
      set(best ${c})
      set(best_missing ${missing})
    endif()
  endforeach()
  if(NOT best)
    set(best python3)
  endif()
  set(ZZ_TEST_PYTHON ${best} CACHE FILEPATH "The Python the tests run (with numpy and astropy)")
endif()
zz_python_missing(${ZZ_TEST_PYTHON} zz_missing)
if(zz_missing)
  message(STATUS "Tests: Python ${ZZ_TEST_PYTHON} (without ${zz_missing}: the tests that need them fail)")
else()
  message(STATUS "Tests: Python ${ZZ_TEST_PYTHON}")
endif()

set(ZZ_TEST_TOOLS PYTHON3=${ZZ_TEST_PYTHON})

# zz_test_tool(<NAME> <program>): the full path of <program> as ZZ_<NAME>.
# A program that is not installed keeps its bare name: the tests that need it
# say that it could not be run.
function(zz_test_tool name program)
  find_program(ZZ_TOOL_${name} NAMES ${program} DOC "The ${program} the tests run")
  if(ZZ_TOOL_${name})
    set(path ${ZZ_TOOL_${name}})
  else()
    set(path ${program})
  endif()
  set(ZZ_TEST_TOOLS ${ZZ_TEST_TOOLS} ${name}=${path} PARENT_SCOPE)
  list(APPEND zz_tool_report "${program} ${path}")
  set(zz_tool_report ${zz_tool_report} PARENT_SCOPE)
endfunction()

set(zz_tool_report)
zz_test_tool(FITSVERIFY fitsverify)
zz_test_tool(GDL gdl)
zz_test_tool(XVFB Xvfb)
zz_test_tool(XVFB_RUN xvfb-run)
zz_test_tool(XAUTH xauth)
zz_test_tool(XDPYINFO xdpyinfo)
zz_test_tool(XDOTOOL xdotool)
zz_test_tool(XWD xwd)
zz_test_tool(XPROP xprop)
zz_test_tool(XWININFO xwininfo)
zz_test_tool(GS gs)
string(REPLACE ";" ", " zz_tool_report "${zz_tool_report}")
message(STATUS "Tests: tools ${zz_tool_report}")

# zz_test_tools(<target>): the tools as compile definitions of <target>.
function(zz_test_tools target)
  foreach(t ${ZZ_TEST_TOOLS})
    string(FIND "${t}" "=" eq)
    string(SUBSTRING "${t}" 0 ${eq} name)
    math(EXPR at "${eq} + 1")
    string(SUBSTRING "${t}" ${at} -1 path)
    target_compile_definitions(${target} PRIVATE ZZ_${name}="${path}")
  endforeach()
endfunction()

# The tools as the value of a test's ENVIRONMENT property.
set(ZZ_TEST_ENVIRONMENT)
foreach(t ${ZZ_TEST_TOOLS})
  list(APPEND ZZ_TEST_ENVIRONMENT ZZ_${t})
endforeach()
# In the sanitizer build the programs the tests start print no list of the
# suppressed platform leaks when they end: the tests read what they print.
if(ZZ_SANITIZE)
  list(APPEND ZZ_TEST_ENVIRONMENT LSAN_OPTIONS=print_suppressions=0)
endif()
