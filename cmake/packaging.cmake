# What `make install` puts where, and the Debian package `make deb` builds
# from the same rules (CPack's DEB generator).
#
#   bin/dovrel                                   the program
#   share/dovrel/help.txt, keyhelp.txt           the help texts (found by the
#                                                program as ../share/dovrel
#                                                from its own folder)
#   share/man/man1/dovrel.1.gz                   the manual page
#   share/bash-completion/completions/dovrel     completion of options and files
#   share/doc/dovrel/copyright, changelog.gz     Debian's required documents
include(GNUInstallDirs)

install(TARGETS dovrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${DOVREL_HELP_TEXTS} DESTINATION ${CMAKE_INSTALL_DATADIR}/dovrel)
install(FILES ${PROJECT_SOURCE_DIR}/data/completion/dovrel
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The manual page and the changelog are installed compressed, as Debian's
# policy asks; gzip -n keeps the archive free of time stamps and names.
find_program(DOVREL_GZIP gzip REQUIRED)
set(_docdir ${PROJECT_BINARY_DIR}/pkgdoc)
add_custom_command(
  OUTPUT ${_docdir}/dovrel.1.gz ${_docdir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_docdir}
  COMMAND ${DOVREL_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/doc/dovrel.1 > ${_docdir}/dovrel.1.gz
  COMMAND ${DOVREL_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/doc/changelog > ${_docdir}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/dovrel.1 ${PROJECT_SOURCE_DIR}/doc/changelog
  COMMENT "Compressing the manual page and the changelog")
add_custom_target(dovrel_docs ALL DEPENDS ${_docdir}/dovrel.1.gz ${_docdir}/changelog.gz)
install(FILES ${_docdir}/dovrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright ${_docdir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dovrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Dovrel developers <dovrel@dovrel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen viewer and editor for dBASE tables")
# The synopsis line comes from the summary above; this is the long text.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Dovrel shows and edits tables in the dBASE format (DBF files with DBT memo
files and NTX indexes) in a text terminal. Up to nine tables are open at
once in windows on a desktop with a menu bar, driven by keys and the mouse:
browse, edit, add, insert, delete and pack records, build and use indexes,
find records by number, condition and key, replace values in groups and
print listings. Tables can be shared with other programs of the xBase
family on a network drive; every file written stays readable by them.

Batch options export tables as CSV, TSV or JSON, verify tables and indexes,
and rebuild indexes and pack tables from scripts.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://dovrel.invalid/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Debian's policy: directories 0755, owned by root (CPack writes root:root).
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
