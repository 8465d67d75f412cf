# Run by CPack on the staged files before it packs them: writes the package's type into
# the staged program's marker, so that the packaged program knows how it was installed.
# A plain build keeps the marker as it is and knows it is not packaged.
string(TOLOWER "${CPACK_GENERATOR}" type)
set(program "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/tarvelo")
execute_process(COMMAND "${CPACK_TARVELO_MARK_BUNDLE}" "${program}" "${type}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not record the package type '${type}' in ${program}")
endif()
