# Manual pages written from the programs' own --help at build time
# (scripts/man-page.py), so that a page never says other than its program.
# Installed gzipped into share/man/man<section> (component "man"); the Debian
# package takes them with the rest of the install tree.
#
#     drvtest_add_man_page(<target> <section> "<one-line summary>")
#
# Only where the build can run its own programs (not when cross-compiling).
# The man_pages test installs the pages and checks each names every option
# of its program's help (scripts/check-man-pages.py).

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_target(man_pages ALL)
set(DRVTEST_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(drvtest_man_page_script ${CMAKE_CURRENT_LIST_DIR}/../scripts/man-page.py)

function(drvtest_add_man_page target section summary)
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
        set(name ${target})
    endif()
    set(page ${DRVTEST_MAN_DIR}/${name}.${section}.gz)
    add_custom_command(
        OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${DRVTEST_MAN_DIR}
        COMMAND Python3::Interpreter ${drvtest_man_page_script} --program $<TARGET_FILE:${target}> --name ${name}
                --section ${section} --summary ${summary} --version ${PROJECT_VERSION} --output ${page}
        DEPENDS ${target} ${drvtest_man_page_script}
        COMMENT "Manual page ${name}(${section}) from ${name} --help"
        VERBATIM)
    add_custom_target(man_page_${name} DEPENDS ${page})
    add_dependencies(man_pages man_page_${name})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT man)
    set_property(GLOBAL APPEND PROPERTY DRVTEST_MAN_PAGES "${name}:${section}:$<TARGET_FILE:${target}>")
endfunction()

# After every page is declared: the test that installs them and reads them.
function(drvtest_add_man_page_test)
    if(NOT DRVTEST_BUILD_TESTS)
        return()
    endif()
    get_property(pages GLOBAL PROPERTY DRVTEST_MAN_PAGES)
    add_test(NAME man_pages
             COMMAND Python3::Interpreter ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/check-man-pages.py
                     --build ${CMAKE_BINARY_DIR} --mandir ${CMAKE_INSTALL_MANDIR}
                     --cmake ${CMAKE_COMMAND} ${pages})
    set_tests_properties(man_pages PROPERTIES TIMEOUT 120 LABELS packaging)
endfunction()
