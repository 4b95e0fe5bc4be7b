# SPDX-License-Identifier: GPL-3.0-or-later
# Shared build settings, applied per target so that third-party code keeps its own flags.
function(teska_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
endfunction()

# A plain C++ library of ours (no Qt): sources relative to the calling directory.
function(teska_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  teska_set_warnings(${target})
endfunction()
