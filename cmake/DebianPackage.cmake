# Run by CPack on its staging folder before it makes each package: for the Debian package,
# what Debian's policy asks beyond the installed files. The licence becomes the
# machine-readable copyright file, a changelog is added, and both the changelog and the man
# page are compressed with gzip -9n (no name or time stamp in the header, so the bytes do
# not depend on when the package is made). The archives keep the files as installed.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/${CPACK_QUORVEX_DOC_DIR}")
find_program(QUORVEX_GZIP gzip)
if(NOT QUORVEX_GZIP)
    message(FATAL_ERROR "The Debian package needs gzip to compress its man page and changelog")
endif()

function(compress file)
    execute_process(COMMAND ${QUORVEX_GZIP} -9nf "${file}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gzip could not compress ${file}")
    endif()
endfunction()

set(maintainer "${CPACK_PACKAGE_CONTACT}")

file(READ "${doc}/LICENSE" licence)
file(REMOVE "${doc}/LICENSE")
# The licence text after its copyright line, each line indented by one space and empty
# lines written as " .", as the format asks.
string(REGEX REPLACE "^.*Copyright [^\n]*\n\n" "" terms "${licence}")
string(REGEX REPLACE "\n+$" "" terms "${terms}")
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _ "${licence}")
file(WRITE "${doc}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}
Upstream-Contact: ${maintainer}

Files: *
Copyright: ${CMAKE_MATCH_1}
License: Expat
 ${terms}
")

# One entry, for this version; its date is the package's time stamp (SOURCE_DATE_EPOCH).
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
file(WRITE "${doc}/changelog.Debian"
"${CPACK_PACKAGE_NAME} (${version}) unstable; urgency=medium

  * Release ${CPACK_PACKAGE_VERSION}.

 -- ${maintainer}  ${date}
")
compress("${doc}/changelog.Debian")

# What lintian would report where the design itself trips a tag, each with its reason.
file(WRITE "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}"
"# The tool is linked statically on purpose, so that it runs on any x86-64 Linux whatever
# C and C++ libraries the machine has; it uses no name service and loads nothing.
${CPACK_PACKAGE_NAME}: statically-linked-binary [usr/bin/quorvex]
# The bundled sample's executables are input files that the man page's examples read: a
# PS3 executable (64-bit PowerPC) and a PS4 one, not programs of this machine to run.
${CPACK_PACKAGE_NAME}: arch-dependent-file-in-usr-share [usr/share/doc/quorvex/examples/*.elf]
${CPACK_PACKAGE_NAME}: binary-from-other-architecture [usr/share/doc/quorvex/examples/*.elf]
${CPACK_PACKAGE_NAME}: statically-linked-binary [usr/share/doc/quorvex/examples/*.elf]
# There is no public contact address yet; this one stands until there is.
${CPACK_PACKAGE_NAME}: bogus-mail-host Maintainer quorvex@localhost
${CPACK_PACKAGE_NAME}: bogus-mail-host-in-debian-changelog quorvex@localhost *
")
compress("${root}/${CPACK_QUORVEX_MAN_DIR}/man1/quorvex.1")
