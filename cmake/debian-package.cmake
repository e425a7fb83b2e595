# cpack -G DEB: a Debian package of the install tree, under /usr. Its
# dependencies are what dpkg-shlibdeps finds the installed programs and the
# emulator module linked against.
# The builder names themselves; the default's address is in the .invalid
# domain (RFC 2606), which is plainly a placeholder and never delivers mail.
set(DRVTEST_PACKAGE_MAINTAINER "drvtest maintainers <maintainers@drvtest.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")
set(DRVTEST_PACKAGE_RELEASE 1 CACHE STRING "The Debian revision of the package")

# The machine-readable copyright file from the project's LICENSE, so that the
# two never say different things: its copyright line becomes the Copyright
# field, the rest the licence paragraph (each line indented, a blank one
# written " .").
function(drvtest_debian_copyright license template output)
    file(STRINGS ${license} lines)
    set(DRVTEST_COPYRIGHT "")
    set(text "")
    foreach(line IN LISTS lines)
        if(DRVTEST_COPYRIGHT STREQUAL "" AND line MATCHES "^Copyright \\(c\\) (.+)$")
            set(DRVTEST_COPYRIGHT ${CMAKE_MATCH_1})
        elseif(NOT DRVTEST_COPYRIGHT STREQUAL "")
            if(line STREQUAL "")
                string(APPEND text " .\n")
            else()
                string(APPEND text " ${line}\n")
            endif()
        endif()
    endforeach()
    if(DRVTEST_COPYRIGHT STREQUAL "")
        message(FATAL_ERROR "${license} has no \"Copyright (c) ...\" line")
    endif()
    # The blank line after the copyright line opens the paragraph: drop it.
    string(REGEX REPLACE "^ \\.\n" "" text "${text}")
    string(REGEX REPLACE "\n$" "" DRVTEST_LICENSE_PARAGRAPH "${text}")
    configure_file(${template} ${output} @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license})
endfunction()

# What Debian asks of every package's documentation folder: the copyright
# file and the changelog, compressed reproducibly.
set(package_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
drvtest_debian_copyright(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/packaging/copyright.in
                         ${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright DESTINATION ${package_doc_dir})
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian
               @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
execute_process(COMMAND ${GZIP_PROGRAM} -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian
                OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian.gz DESTINATION ${package_doc_dir})
# What lintian is told to accept, each with its reason.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${PROJECT_NAME})

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${DRVTEST_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test bench for a fiscal cash-register driver")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${DRVTEST_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own Russian texts for the message boxes' buttons.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
# The synopsis above is put first; these paragraphs follow it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "drvtest drives a fiscal cash register through its driver, one command at a
time, and shows for every command whether the driver reported success or an
error. The whole interface is Russian.

The package holds the window (drvtest), the headless runner that plays
scenario files (drvtest-run), a cash-register emulator that stands in for the
device, the component ABI header and a small example component in C.")
include(CPack)
