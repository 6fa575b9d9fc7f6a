# SPDX-License-Identifier: GPL-3.0-or-later
# The browser build, configured with emscripten's emcmake: intro.html and roster.html, each
# with its .js and .wasm, in RETRACE_WEB_DIR. The same libraries as the native build, with the
# native hosts, the tools, the tests and the libraries only they need left out.
#
# The built-in content and the text font are made by build tools that run on this machine
# (embed, show-builder, roster-builder, text-font-builder). RETRACE_BUILD_TOOLS names the
# build-tools/ folder of a native build that has them (make web passes its own); without it a
# native build of the tools is made first, in native-tools/.
set(RETRACE_WEB_DIR ${CMAKE_BINARY_DIR}/web CACHE PATH "where the pages go")
set(RETRACE_BUILD_TOOLS "" CACHE PATH "a native build's build-tools/ folder, with the tools this build runs")

# The programs end by exceptions (the exit to DOS, a host that stops the run). SIMD and bulk
# memory (in every current browser) make the intro's page 1.6 times as fast: the block copies
# and fills of display memory become vector loops and memory.copy instead of byte loops and
# calls out to the page.
set(RETRACE_WASM_FEATURES -msimd128 -mbulk-memory)
add_compile_options(-O3 -fexceptions ${RETRACE_WASM_FEATURES})

set(build_tools embed show-builder roster-builder text-font-builder)
if(RETRACE_BUILD_TOOLS)
  set(build_tools_dir ${RETRACE_BUILD_TOOLS})
  add_custom_target(retrace_build_tools)
else()
  include(ExternalProject)
  set(native_dir ${CMAKE_BINARY_DIR}/native-tools)
  set(build_tools_dir ${native_dir}/build-tools)
  list(TRANSFORM build_tools PREPEND ${build_tools_dir}/ OUTPUT_VARIABLE tool_files)
  ExternalProject_Add(retrace_build_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${native_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DRETRACE_TESTS=OFF -DRETRACE_WINDOW=OFF -DRETRACE_VIDEO=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${native_dir} --target ${build_tools}
    BUILD_BYPRODUCTS ${tool_files}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endif()
foreach(tool IN LISTS build_tools)
  add_executable(${tool} IMPORTED GLOBAL)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${build_tools_dir}/${tool})
endforeach()

add_subdirectory(io)
add_subdirectory(hw)
add_subdirectory(host)  # the shared host parts and host/browser, before the pages that use them
add_subdirectory(intro)
add_subdirectory(roster)
# The steps that run the tools come after the tools.
foreach(library retrace_pc intro_builtin_image roster_builtin_assets)
  add_dependencies(${library} retrace_build_tools)
endforeach()
