# What cmake --install puts where: the tool, its man page, README, licence and the bundled
# sample, and the CMake package with the imported executable Quorvex::quorvex and the build
# steps that run it. The packages CPack makes hold the same files.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUORVEX_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvex)
set(QUORVEX_CMAKE_DIR ${PROJECT_SOURCE_DIR}/base/tools/cli/Quorvex/cmake)
set(QUORVEX_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvex)

if(QUORVEX_STATIC_TOOL)
    set(QUORVEX_INSTALLED_TOOL quorvex_static)
else()
    set(QUORVEX_INSTALLED_TOOL quorvex)
endif()
install(TARGETS ${QUORVEX_INSTALLED_TOOL} EXPORT QuorvexTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/quorvex.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The README's links lead to the developer guide and the sample, installed beside it in
# the same places.
install(FILES README.md LICENSE DESTINATION ${QUORVEX_DOC_DIR})
install(FILES docs/DEVELOPING.md DESTINATION ${QUORVEX_DOC_DIR}/docs)
install(DIRECTORY examples/ DESTINATION ${QUORVEX_DOC_DIR}/examples)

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
# No real address yet; see the README's notes on the packages.
set(CPACK_PACKAGE_CONTACT "Quorvex developers <quorvex@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Writes check records of the functions of a console game executable")
# The extended description of the .deb, in lines short enough for its control file.
set(CPACK_PACKAGE_DESCRIPTION [=[
Quorvex runs on game build machines. It hashes the code bytes of the
listed functions of a console game executable (a 64-bit ELF file of
either byte order) exactly as they lie in the file, and writes one
obfuscated check record per function, ready to paste into the game's
downloadable tunables data, where the game verifies its own code with
them at run time. It also writes decoy records, decodes a records file
and verifies one against the executable about to ship.
.
A CMake package with build steps and a CTest gate comes with it.]=])
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

# Debian's policy for the .deb: a revision after the version, the licence as a
# machine-readable copyright file, a changelog, the man page compressed (the Debian steps
# are done on CPack's staging folder by DebianPackage.cmake, before the package is made).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# bash loads the installed completion script only through that package's loader.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
if(QUORVEX_STATIC_TOOL)
    # Linked statically: the package depends on nothing.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
    find_program(QUORVEX_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(QUORVEX_DPKG_SHLIBDEPS)
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    else()
        set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
    endif()
endif()
set(CPACK_QUORVEX_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_QUORVEX_DOC_DIR ${QUORVEX_DOC_DIR})
set(CPACK_QUORVEX_MAN_DIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageTime.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianPackage.cmake)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(CPACK_GENERATOR TGZ DEB)
elseif(WIN32)
    # quorvex.exe is linked statically, so an archive to unpack anywhere is all it needs.
    set(CPACK_GENERATOR ZIP)
endif()
include(CPack)
