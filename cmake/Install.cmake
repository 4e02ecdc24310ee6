# What cmake --install puts where: the tool, its man page and README, and the CMake
# package with the imported executable Quorvex::quorvex and the build steps that run it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUORVEX_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvex)
set(QUORVEX_CMAKE_DIR ${PROJECT_SOURCE_DIR}/base/tools/cli/Quorvex/cmake)

install(TARGETS quorvex EXPORT QuorvexTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/quorvex.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvex)

# The shell completion scripts where bash-completion, zsh and fish look for them.
if(QUORVEX_COMPLETIONS_DIR)
    install(FILES ${QUORVEX_COMPLETIONS_DIR}/quorvex
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
    install(FILES ${QUORVEX_COMPLETIONS_DIR}/_quorvex
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/site-functions)
    install(FILES ${QUORVEX_COMPLETIONS_DIR}/quorvex.fish
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d)
endif()

install(EXPORT QuorvexTargets NAMESPACE Quorvex:: DESTINATION ${QUORVEX_PACKAGE_DIR})
configure_package_config_file(${QUORVEX_CMAKE_DIR}/QuorvexConfig.cmake.in
    ${PROJECT_BINARY_DIR}/QuorvexConfig.cmake INSTALL_DESTINATION ${QUORVEX_PACKAGE_DIR})
# The package holds a program that runs on the build machine, so a consumer of any
# pointer size may use it.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorvexConfigVersion.cmake
    COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/QuorvexConfig.cmake
              ${PROJECT_BINARY_DIR}/QuorvexConfigVersion.cmake
              ${QUORVEX_CMAKE_DIR}/QuorvexRecords.cmake
        DESTINATION ${QUORVEX_PACKAGE_DIR})

# Packages of the same files: on Linux an archive to unpack anywhere and a Debian package,
# for Windows a .zip archive.
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VENDOR "Quorvex")
set(CPACK_PACKAGE_CONTACT "Quorvex developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Writes check records of the functions of a console game executable")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
find_program(QUORVEX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUORVEX_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(CPACK_GENERATOR TGZ DEB)
elseif(WIN32)
    # quorvex.exe is linked statically, so an archive to unpack anywhere is all it needs.
    set(CPACK_GENERATOR ZIP)
endif()
include(CPack)
