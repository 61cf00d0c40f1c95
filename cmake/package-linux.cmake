# The Debian package dist/tarnivex_<version>_amd64.deb (`cpack --config build/CPackConfig.cmake`,
# or scripts/stages/linux-package): what `cmake --install` puts under /usr, stripped, with
# the runtime libraries' packages found by dpkg-shlibdeps and the office and fonts added.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnivex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The project's contact is its page, as the guide's 「連絡先と新しい版」 gives it: reports go to its
# Issues, new versions to its Releases. Debian wants an address beside it: the project account's.
set(CPACK_PACKAGE_CONTACT "Tarnivex developers <tarnivex@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/tarnivex/tarnivex")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "refreshes a LibreOffice Calc portfolio workbook with quotes")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_SOURCE_DIR}/dist)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})  # cpack's staging, wherever it is run from
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis is the summary above; this is the extended text (CPack indents it).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tarnivex refreshes the Velmora portfolio workbook that is open in LibreOffice
Calc with quotes and the dollar-yen rate from the Yahoo Finance service, and
records the daily asset and per-stock history rows.

The office extension in /usr/share/tarnivex/tarnivex.oxt, installed per user
with unopkg, adds the menu that starts it and makes the office listen on the
connection the program uses.")
# Qt, libcurl and the office's URE libraries come from dpkg-shlibdeps; what the program
# needs without linking it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libreoffice-calc | libreoffice-calc-nogui, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
