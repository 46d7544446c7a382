# Imported targets for the system libraries the program calls.
find_package(PkgConfig REQUIRED)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Test)
# Qt's test library gives its users the build folder as a definition (for
# QFINDTESTDATA, which nothing here uses): left out, so that the test
# sources compile the same in every clone and a shared compiler cache
# serves them all.
get_target_property(zz_qt_test_definitions Qt5::Test INTERFACE_COMPILE_DEFINITIONS)
if(zz_qt_test_definitions)
  list(FILTER zz_qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_BUILDDIR=")
  set_target_properties(Qt5::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${zz_qt_test_definitions}")
endif()
find_package(GSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

# FFTW version 2 ships no pkg-config file.
find_path(FFTW2_INCLUDE_DIR fftw.h REQUIRED)
find_library(FFTW2_LIB fftw REQUIRED)
find_library(RFFTW2_LIB rfftw REQUIRED)
add_library(zz::fftw2 INTERFACE IMPORTED)
set_target_properties(zz::fftw2 PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${FFTW2_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${RFFTW2_LIB};${FFTW2_LIB};m")

# SLEEF: vectorised elementary functions with a 1-ulp bound (the array
# maths of single-precision data).
pkg_check_modules(SLEEF REQUIRED IMPORTED_TARGET sleef)
add_library(zz::sleef ALIAS PkgConfig::SLEEF)

# PGPLOT's C binding, provided by giza.
find_path(CPGPLOT_INCLUDE_DIR cpgplot.h REQUIRED)
find_library(CPGPLOT_LIB cpgplot REQUIRED)
add_library(zz::cpgplot INTERFACE IMPORTED)
set_target_properties(zz::cpgplot PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${CPGPLOT_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${CPGPLOT_LIB}")

# XPA client library.
find_path(XPA_INCLUDE_DIR xpa.h PATH_SUFFIXES xpa REQUIRED)
find_library(XPA_LIB xpa REQUIRED)
add_library(zz::xpa INTERFACE IMPORTED)
set_target_properties(zz::xpa PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${XPA_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${XPA_LIB}")

# VTK is only needed by the volume view; look for it lazily there.

# giza's own interface (device sizes in pixels) beside its PGPLOT binding.
find_library(GIZA_LIB giza REQUIRED)
add_library(zz::giza INTERFACE IMPORTED)
set_target_properties(zz::giza PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${CPGPLOT_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${GIZA_LIB}")

# cairo (the surfaces giza draws on) and giflib (GIF files of plots).
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
add_library(zz::cairo ALIAS PkgConfig::CAIRO)
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
find_library(GIF_LIB gif REQUIRED)
add_library(zz::gif INTERFACE IMPORTED)
set_target_properties(zz::gif PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${GIF_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${GIF_LIB}")
