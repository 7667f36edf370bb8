# SPDX-FileCopyrightText: 2026 The Varrowby developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Makes the static library of one folder, varrowby_NAME, from SOURCES: the project root is
# its include path, it is C++20 and built with our warnings. PUBLIC and PRIVATE are the
# libraries it links.
function(varrowby_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC;PRIVATE")
  add_library(varrowby_${name} STATIC ${arg_SOURCES})
  target_include_directories(varrowby_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_features(varrowby_${name} PUBLIC cxx_std_20)
  target_link_libraries(varrowby_${name} PUBLIC ${arg_PUBLIC} PRIVATE varrowby_warnings
    ${arg_PRIVATE})
endfunction()

# Makes the Qt Test executable NAME from NAME.cpp, linked with the window's library, and
# the test that runs it. A static Qt for Windows links the offscreen platform for it.
function(varrowby_qt_test name)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE varrowby_app Qt6::Test varrowby_warnings)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  add_test(NAME ${name} COMMAND ${name})
  if(CMAKE_CROSSCOMPILING)
    qt_import_plugins(${name} INCLUDE Qt6::QOffscreenIntegrationPlugin)
  endif()
endfunction()
