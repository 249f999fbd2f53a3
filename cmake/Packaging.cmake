# What an install tree holds beside the binaries. The release archives are
# made from install trees by scripts/pack-release.sh (stripped binaries, the
# symbols apart, the same bytes from the same commit), the Debian packages
# from debian/ by debhelper; scripts/package.sh builds and checks all of
# them.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# In docs/ as in the sources, so that the README's links hold in the install tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
if(QUORXML_BUILD_TOOLS)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/tools)
endif()
