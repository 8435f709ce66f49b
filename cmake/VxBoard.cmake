# The board build (VX_BOARD): the deliverables against the board flavour of the
# seams. Programs and shared libraries link where every library they need exists
# for the board's architecture; the rest is compiled, not linked.

# vx_board_absent(<target> <include dirs...>)
# A library of the board's system image that Debian has no build of for the
# board (the chip vendor's media platform, the windowing library): only its
# headers take part, and what links it is compiled, not linked.
function(vx_board_absent target)
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE ${ARGN})
  set_property(TARGET ${target} PROPERTY VX_BOARD_ABSENT ON)
endfunction()

# The absent library that <target> links, directly or through others; "" if none.
function(_vx_absent_dependency out target)
  set(todo ${target})
  set(seen)
  while(todo)
    list(POP_FRONT todo t)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" t "${t}")
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()  # flags, plain library names, directory markers
    endif()
    list(APPEND seen ${t})
    get_target_property(absent ${t} VX_BOARD_ABSENT)
    if(absent)
      set(${out} ${t} PARENT_SCOPE)
      return()
    endif()
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${t} ${prop})
      if(libs)
        list(APPEND todo ${libs})
      endif()
    endforeach()
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(_vx_targets_below out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _vx_targets_below(more ${sub})
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# vx_board_compile_only(<folders...>)
# Each program or shared library below the folders that needs an absent library
# leaves the default build; an object library <target>_objects compiles its
# sources with the same settings in its place.
function(vx_board_compile_only)
  foreach(dir ${ARGN})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
      continue()  # not (yet) part of the build
    endif()
    _vx_targets_below(targets ${CMAKE_SOURCE_DIR}/${dir})
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
        continue()
      endif()
      _vx_absent_dependency(absent ${t})
      if(NOT absent)
        continue()
      endif()
      message(STATUS "board build: ${t} compiled, not linked (no ${absent} for the board)")
      set_target_properties(${t} PROPERTIES EXCLUDE_FROM_ALL ON)
      get_target_property(src_dir ${t} SOURCE_DIR)
      get_target_property(sources ${t} SOURCES)
      list(TRANSFORM sources PREPEND ${src_dir}/ REGEX "^[^/$]")
      add_library(${t}_objects OBJECT ${sources})
      foreach(prop INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES)
        get_target_property(value ${t} ${prop})
        if(value)
          set_property(TARGET ${t}_objects PROPERTY ${prop} "${value}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
