# The Debian package, built from a release build with `cpack -G DEB`.
# Its dependencies are worked out from the programs' shared libraries by
# dpkg-shlibdeps, not listed by hand, but for the one plugin named below. The menus, the icon cache and the file
# types are refreshed by Debian's own triggers, so the package needs no
# maintainer scripts.
include(GNUInstallDirs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "The VELMORA developers")
set(CPACK_PACKAGE_CONTACT "The VELMORA developers <developers@velmora.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://velmora.example/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its SQLite driver as a plugin, which dpkg-shlibdeps cannot see; the
# collection cannot open without it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "patch editor for the Yamaha PSS x80 user voices")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "VELMORA edits the user voices of the Yamaha PSS-480, PSS-580, PSS-680 and
PSS-780 home keyboards: two-operator FM sounds that the keyboard sends and
takes as 72-byte MIDI System Exclusive voice dumps. It shows a voice on a
panel of sliders, keeps a library of System Exclusive messages, sends and
receives voices over ALSA or JACK MIDI, reads and writes .syx files and
makes random voices.
.
The package also holds velmora-voice, which reads and writes voices as JSON
and hex text for scripts and version control.")

# Every Debian package names its copyright and keeps a changelog; both are
# installed beside any other build's documentation as well.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_command(OUTPUT changelog.gz
  COMMAND gzip -9n -c ${CMAKE_CURRENT_LIST_DIR}/changelog > changelog.gz
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(velmora_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
