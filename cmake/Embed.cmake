# Build-time embedding of files into the program.
#
# tarvelo_embed_texts(<target> OUTPUT <file.cpp> NAMESPACE <ns> HEADER <include> FILES <symbol>=<file>...)
#   Each file becomes `const std::string_view <symbol>` in namespace <ns>.
# tarvelo_embed_assets(<target> DIR <dir> OUTPUT <file.cpp> [FUNCTION <name>])
#   Every file under <dir> is compressed with Brotli at build time and listed in the
#   asset table of context/embedded_assets.h, returned by the function <name> in
#   tarvelo::context (default `embedded_assets`).

set(TARVELO_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/embed_files.cmake")

function(tarvelo_embed_texts target)
  cmake_parse_arguments(ARG "" "NAMESPACE;HEADER;OUTPUT" "FILES" ${ARGN})
  set(entries "")
  set(depends "")
  foreach(item IN LISTS ARG_FILES)
    string(REPLACE "=" ";" pair "${item}")
    list(GET pair 0 symbol)
    list(GET pair 1 file)
    get_filename_component(file "${file}" ABSOLUTE)
    list(APPEND entries "${symbol}|${file}")
    list(APPEND depends "${file}")
  endforeach()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${ARG_OUTPUT}")
  string(REPLACE ";" "," entries_arg "${entries}")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DMODE=text "-DOUT=${out}" "-DNAMESPACE=${ARG_NAMESPACE}"
            "-DHEADER=${ARG_HEADER}" "-DENTRIES=${entries_arg}" -P "${TARVELO_EMBED_SCRIPT}"
    DEPENDS ${depends} "${TARVELO_EMBED_SCRIPT}"
    COMMENT "Embedding ${ARG_OUTPUT}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()

function(tarvelo_embed_assets target)
  cmake_parse_arguments(ARG "" "DIR;OUTPUT;FUNCTION" "" ${ARGN})
  if(NOT ARG_FUNCTION)
    set(ARG_FUNCTION embedded_assets)
  endif()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE "${ARG_DIR}" "${ARG_DIR}/*")
  list(SORT files)
  set(entries "")
  set(depends "")
  foreach(rel IN LISTS files)
    set(src "${ARG_DIR}/${rel}")
    set(compressed "${CMAKE_CURRENT_BINARY_DIR}/assets/${rel}.br")
    get_filename_component(compressed_dir "${compressed}" DIRECTORY)
    add_custom_command(
      OUTPUT "${compressed}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${compressed_dir}"
      COMMAND "${BROTLI_TOOL}" --force --best --no-copy-stat -o "${compressed}" "${src}"
      DEPENDS "${src}"
      COMMENT "Compressing asset ${rel}"
      VERBATIM)
    list(APPEND entries "/${rel}|${compressed}")
    list(APPEND depends "${compressed}")
  endforeach()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${ARG_OUTPUT}")
  string(REPLACE ";" "," entries_arg "${entries}")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DMODE=assets "-DOUT=${out}" "-DENTRIES=${entries_arg}" "-DFUNCTION=${ARG_FUNCTION}"
            -P "${TARVELO_EMBED_SCRIPT}"
    DEPENDS ${depends} "${TARVELO_EMBED_SCRIPT}"
    COMMENT "Embedding assets"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
