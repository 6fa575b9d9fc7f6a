# SPDX-License-Identifier: GPL-3.0-or-later
# retrace_embed(FILE NAMESPACE SYMBOL OUT_VAR): FILE as a C++ byte array NAMESPACE::SYMBOL, made
# by tools/embed into ${CMAKE_BINARY_DIR}/content; OUT_VAR gets the generated source to compile.
function(retrace_embed file namespace symbol out_var)
  set(generated ${CMAKE_BINARY_DIR}/content/${namespace}_${symbol}.cpp)
  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/content
    COMMAND embed ${file} ${generated} ${namespace} ${symbol}
    DEPENDS embed ${file})
  # A generated array of bytes: nothing in it for a warning to find.
  set_source_files_properties(${generated} PROPERTIES COMPILE_OPTIONS -w)
  set(${out_var} ${generated} PARENT_SCOPE)
endfunction()

# retrace_builtin_image(BUILDER SOURCE IMAGE NAMESPACE SYMBOL OUT_VAR): a built-in show, built
# by BUILDER (show-builder, roster-builder) from SOURCE (its show.toml or roster.toml, with the
# files of its folder) into ${CMAKE_BINARY_DIR}/content/IMAGE, then embedded as
# NAMESPACE::SYMBOL; OUT_VAR gets the generated source to compile.
function(retrace_builtin_image builder source image namespace symbol out_var)
  get_filename_component(source_dir ${source} DIRECTORY)
  set(built ${CMAKE_BINARY_DIR}/content/${image})
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${source_dir}/*)
  file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${source_dir})
  add_custom_command(
    OUTPUT ${built}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/content
    COMMAND ${builder} ${source} -o ${built}
    DEPENDS ${builder} ${inputs}
    COMMENT "Building ${image} from ${shown}")
  retrace_embed(${built} ${namespace} ${symbol} generated)
  set(${out_var} ${generated} PARENT_SCOPE)
endfunction()
