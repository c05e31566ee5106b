# The Debian package (make deb): both programs, their manual pages and the
# README, with the run-time libraries found by dpkg-shlibdeps. Manual pages
# and the changelog go in compressed, as Debian's policy has them.
find_program(GZIP gzip REQUIRED)
set(QUARTOLE_DOCS ${CMAKE_BINARY_DIR}/docs)
set(COMPRESSED)
foreach(source doc/quartole.1 doc/quartole-csv.1 packaging/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${QUARTOLE_DOCS}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUARTOLE_DOCS}
    COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/${source} > ${QUARTOLE_DOCS}/${name}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND COMPRESSED ${QUARTOLE_DOCS}/${name}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${COMPRESSED})

install(FILES ${QUARTOLE_DOCS}/quartole.1.gz ${QUARTOLE_DOCS}/quartole-csv.1.gz
  DESTINATION share/man/man1)
install(FILES README.md packaging/copyright ${QUARTOLE_DOCS}/changelog.gz
  DESTINATION share/doc/quartole)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quartole)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Quartole maintainers <maintainers@users.noreply.c-seed-d5029a80.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "menu-driven flat-file database manager for text terminals")
set(CPACK_PACKAGE_DESCRIPTION
  "Quartole keeps a database of up to ten fixed-width fields in two plain\n\
files, worked on from an 80x25 menu: define the fields, add records through\n\
a form, browse and edit them, sort the record file in place and print a\n\
paged report. quartole-csv moves the records to and from CSV.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
