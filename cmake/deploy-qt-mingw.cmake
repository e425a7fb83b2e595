# Deployment of a Qt program cross-built (or built) with MinGW: the install
# step puts beside the program the DLLs it needs (Qt's and the compiler's
# runtime, found by scanning its imports), the windows platform and
# windowsvista style plugins, Qt's Russian translations and a qt.conf that
# makes the folder Qt's prefix. With `cmake --install --strip` the copied
# DLLs are stripped too.
#
#     drvtest_deploy_qt_runtime(<target> DESTINATION <folder>)
#
# In the build folder the same DLLs and plugins (and the offscreen platform,
# for the tests) are copied beside each Qt program as it is built, so that it
# runs from there:
#
#     drvtest_run_from_build_folder(<target>)

include_guard(GLOBAL)

# Where Qt's own Russian texts are: the Qt kit's translations, or Debian's
# qt6-translations-l10n, whose .qm files serve any platform.
set(drvtest_default_translations ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS})
if(NOT EXISTS ${drvtest_default_translations}/qtbase_ru.qm)
    set(drvtest_default_translations /usr/share/qt6/translations)
endif()
set(DRVTEST_QT_TRANSLATIONS ${drvtest_default_translations} CACHE PATH
    "Folder with Qt's translations (qtbase_ru.qm) to ship with the program")

# The folders of the compiler's runtime DLLs, and the DLLs themselves.
function(drvtest_compiler_runtime folders_out dlls_out)
    set(folders)
    set(dlls)
    foreach(dll libstdc++-6.dll libwinpthread-1.dll libgcc_s_seh-1.dll libgcc_s_dw2-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                        OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(IS_ABSOLUTE "${found}" AND EXISTS "${found}")
            get_filename_component(found ${found} REALPATH)
            get_filename_component(folder ${found} DIRECTORY)
            list(APPEND folders ${folder})
            list(APPEND dlls ${found})
        endif()
    endforeach()
    if(NOT dlls MATCHES "libstdc\\+\\+-6.dll")
        message(FATAL_ERROR "the compiler (${CMAKE_CXX_COMPILER}) does not know where libstdc++-6.dll is")
    endif()
    list(REMOVE_DUPLICATES folders)
    set(${folders_out} ${folders} PARENT_SCOPE)
    set(${dlls_out} ${dlls} PARENT_SCOPE)
endfunction()

function(drvtest_run_from_build_folder target)
    set_target_properties(${target} PROPERTIES DRVTEST_SHARED_RUNTIME ON)
    drvtest_compiler_runtime(folders runtime_dlls)
    set(folder $<TARGET_FILE_DIR:${target}>)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/platforms ${folder}/styles
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_RUNTIME_DLLS:${target}> ${runtime_dlls} ${folder}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
                $<TARGET_FILE:Qt6::QOffscreenIntegrationPlugin> ${folder}/platforms
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> ${folder}/styles
        COMMAND_EXPAND_LISTS VERBATIM)
endfunction()

function(drvtest_deploy_qt_runtime target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESTINATION" "")
    if(NOT EXISTS ${DRVTEST_QT_TRANSLATIONS}/qtbase_ru.qm)
        message(FATAL_ERROR "Qt's Russian translation ${DRVTEST_QT_TRANSLATIONS}/qtbase_ru.qm is missing: "
                            "install qt6-translations-l10n or set DRVTEST_QT_TRANSLATIONS")
    endif()
    find_program(DRVTEST_OBJDUMP NAMES ${CMAKE_OBJDUMP} objdump REQUIRED)

    set(destination ${arg_DESTINATION})
    install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION ${destination}/platforms)
    install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION ${destination}/styles)
    install(FILES ${DRVTEST_QT_TRANSLATIONS}/qtbase_ru.qm DESTINATION ${destination}/translations)
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/deploy/qt.conf CONTENT
"[Paths]
Prefix=.
Plugins=.
Translations=translations
")
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/deploy/qt.conf DESTINATION ${destination})

    # The DLLs the program and its plugins import, found beside the program
    # in the build folder, where drvtest_run_from_build_folder copied them
    # from Qt's and the compiler's folders. What is not found there is the
    # system's; a Qt or runtime library among those would leave the program
    # unable to start.
    install(CODE "
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND \"${DRVTEST_OBJDUMP}\")
        file(GET_RUNTIME_DEPENDENCIES
            EXECUTABLES \"$<TARGET_FILE:${target}>\"
            MODULES \"$<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>\" \"$<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>\"
            DIRECTORIES \"$<TARGET_FILE_DIR:${target}>\"
            PRE_EXCLUDE_REGEXES \"^api-ms-\" \"^ext-ms-\"
            RESOLVED_DEPENDENCIES_VAR resolved
            UNRESOLVED_DEPENDENCIES_VAR unresolved)
        # The scan folds names to lower case; the files keep theirs.
        file(GLOB present \"$<TARGET_FILE_DIR:${target}>/*.dll\")
        set(missing)
        foreach(name IN LISTS unresolved)
            set(found FALSE)
            foreach(file IN LISTS present)
                get_filename_component(file_name \"\${file}\" NAME)
                string(TOLOWER \"\${file_name}\" file_name)
                if(file_name STREQUAL name)
                    list(APPEND resolved \"\${file}\")
                    set(found TRUE)
                endif()
            endforeach()
            if(NOT found)
                list(APPEND missing \"\${name}\")
            endif()
        endforeach()
        set(unresolved \${missing})
        list(FILTER unresolved INCLUDE REGEX \"^([Qq][Tt]6|lib)\")
        if(unresolved)
            message(FATAL_ERROR \"${target} needs \${unresolved}, not found beside it in the build folder\")
        endif()
        set(destination \"\${CMAKE_INSTALL_PREFIX}/${destination}\")
        file(INSTALL \${resolved} DESTINATION \"\${destination}\" FOLLOW_SYMLINK_CHAIN)
        if(CMAKE_INSTALL_DO_STRIP)
            file(GLOB_RECURSE copied \"\${destination}/*.dll\")
            foreach(file IN LISTS copied)
                execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${file}\" COMMAND_ERROR_IS_FATAL ANY)
            endforeach()
        endif()
    ")
endfunction()
