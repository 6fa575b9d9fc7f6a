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
