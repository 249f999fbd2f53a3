# Release archives through CPack, from the install tree of each build:
# quorxml-VERSION-win32.zip and quorxml-VERSION-win64.zip from the Windows
# builds, quorxml-VERSION-Linux.tar.gz and quorxml_VERSION_ARCH.deb from the
# native one. scripts/package.sh builds all of them into build/packages.

# What a user expects beside the binaries.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME quorxml)
set(CPACK_PACKAGE_VENDOR "The QuorXML authors")
set(CPACK_PACKAGE_CONTACT "The QuorXML authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Element trees saved as one line of XML-like text and read back by name")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/build/packages CACHE PATH
    "Where cpack puts the archives")
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win${QUORXML_WINDOWS_BITS})
else()
  set(CPACK_GENERATOR "TGZ;DEB")
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
  # The library's and the tool's shared-library needs, from dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
include(CPack)
