# The Windows installation: nord5-config.exe and nord5-cli.exe with the Qt libraries, plugins and
# compiler runtime they need, the README and the license, all in one folder.
#   `make windows-installer`: cpack -G NSIS gives nord5-config-<version>-setup.exe (per machine,
#   under Program Files, asks for elevation, Start menu entries, an uninstaller registered with
#   Windows' installed programs, the license page, /S for a silent installation).
#   `make windows-package`: the same folder as a portable zip (packaging/windows/make-zip.sh).
install(TARGETS nord5-config nord5-cli RUNTIME DESTINATION .)
nord5_install_qt_runtime()

# Windows editors want CR LF; the license page wants a .txt.
set(NORD5_WINDOWS_DOCS ${CMAKE_BINARY_DIR}/windows-docs)
foreach(doc README.txt:${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
            LICENSE.txt:${PROJECT_SOURCE_DIR}/LICENSE)
  string(REPLACE ":" ";" pair ${doc})
  list(GET pair 0 name)
  list(GET pair 1 source)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${NORD5_WINDOWS_DOCS}/${name} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endforeach()
install(FILES ${NORD5_WINDOWS_DOCS}/README.txt ${NORD5_WINDOWS_DOCS}/LICENSE.txt DESTINATION .)

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME nord5-config)
set(CPACK_PACKAGE_VENDOR VARMELINOX)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VARMELINOX NORD5 User configurator")
set(CPACK_PACKAGE_FILE_NAME nord5-config-${PROJECT_VERSION}-setup)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "VARMELINOX NORD5 User configurator")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "VARMELINOX NORD5 User configurator")
set(CPACK_RESOURCE_FILE_LICENSE ${NORD5_WINDOWS_DOCS}/LICENSE.txt)
set(CPACK_PACKAGE_EXECUTABLES nord5-config "VARMELINOX NORD5 User configurator")
set(CPACK_NSIS_PACKAGE_NAME "VARMELINOX NORD5 User configurator")
set(CPACK_NSIS_DISPLAY_NAME "VARMELINOX NORD5 User configurator")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALLED_ICON_NAME nord5-config.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# Debian's makensis makes 32-bit installers unless told otherwise; a 64-bit program belongs in a
# 64-bit installer (which also sees the 64-bit Program Files and registry).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
if(EXISTS ${PROJECT_SOURCE_DIR}/packaging/windows/nord5-config.ico)
  set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/nord5-config.ico)
  set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/packaging/windows/nord5-config.ico)
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
