# Installing Velk, and its Debian package.
#   cmake --install build --prefix P   bin/velk, the man page, the bash completion, the README
#   cd build && cpack -G DEB           velk_1.1_<arch>.deb, with Depends worked out by dpkg-shlibdeps
# A package is made from a build configured with -DVELK_STATIC_LIBS=OFF (.ci/package does so), so
# that the image libraries are shared ones the system keeps up to date, and Depends names them.
# Only the program is installed: the tools, tests, benchmarks and fuzzers stay in the build tree.
include(GNUInstallDirs)

set(VELK_PACKAGE_VERSION 1.1)  # what velk --version prints

install(TARGETS velk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cpack's, or cmake --install --strip) also drops the compiler's notes, which
# nothing at run time reads.
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND objcopy --remove-section=.comment --remove-section=.note
                    "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/velk" COMMAND_ERROR_IS_FATAL ANY)
  endif()
]])

# Debian keeps man pages compressed with gzip -9n (no name or time in the header, so the package
# is the same on every build).
find_program(VELK_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/velk.1.gz
  COMMAND ${VELK_GZIP} -9nc ${CMAKE_SOURCE_DIR}/man/velk.1 > ${CMAKE_BINARY_DIR}/velk.1.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/man/velk.1
  COMMENT "Compressing the man page")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND ${VELK_GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the changelog")
add_custom_target(velk_man ALL DEPENDS ${CMAKE_BINARY_DIR}/velk.1.gz ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/velk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# bash-completion loads completions/NAME when NAME is first completed.
install(FILES ${CMAKE_SOURCE_DIR}/completion/velk DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright
              ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velk)
set(CPACK_PACKAGE_VERSION ${VELK_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "Velk developers <velk@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "archives, viewing, conversion and printing of graphic files")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Velk is a full-screen terminal program for collections of pictures
(BMP, GIF, JPEG, PCX, PNG, TGA, TIFF and WebP files): it keeps them in
compressed .vlk archives, shows them in the terminal, converts between the
formats and prints on PCL, DeskJet 500C and Epson printers. Its command-line
modes list, add, extract, delete and test archive entries, and convert and
print pictures.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_STRIP_FILES ON)
include(CPack)
