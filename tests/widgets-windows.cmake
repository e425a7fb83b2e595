# The widget tests on Windows: the bench's window against the scripted
# component served as a registered COM server (DrvTest.Scripted stands for
# the driver's ProgID, see widget_support.h), in the COM tests' prefix and
# fixtures. Cross-built, they run under Wine on the offscreen platform.

find_package(Qt6 REQUIRED COMPONENTS Test)
include(${PROJECT_SOURCE_DIR}/cmake/deploy-qt-mingw.cmake)

# Paths as the test programs see them: under Wine the Linux root is drive Z:.
function(drvtest_path_for_tests out path)
    if(CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
        set(path "Z:${path}")
    endif()
    set(${out} "${path}" PARENT_SCOPE)
endfunction()

# Fonts for the offscreen platform, which on Windows reads only the folder
# QT_QPA_FONTDIR names: the host's DejaVu and Liberation faces (what the
# bench's font substitutions ask for), or the system's fonts on Windows.
if(CMAKE_HOST_WIN32)
    file(TO_CMAKE_PATH "$ENV{WINDIR}/Fonts" test_font_dir)
else()
    set(test_font_dir ${CMAKE_CURRENT_BINARY_DIR}/fonts)
    file(MAKE_DIRECTORY ${test_font_dir})
    file(GLOB host_fonts /usr/share/fonts/truetype/dejavu/*.ttf /usr/share/fonts/truetype/liberation/*.ttf)
    if(NOT host_fonts)
        message(FATAL_ERROR "the widget tests need the DejaVu or Liberation fonts in /usr/share/fonts/truetype "
                            "(fonts-dejavu-core, fonts-liberation)")
    endif()
    foreach(font IN LISTS host_fonts)
        get_filename_component(name ${font} NAME)
        file(CREATE_LINK ${font} ${test_font_dir}/${name} SYMBOLIC)
    endforeach()
endif()
drvtest_path_for_tests(test_font_dir_seen ${test_font_dir})
drvtest_path_for_tests(test_config_home ${CMAKE_CURRENT_BINARY_DIR}/config)
drvtest_path_for_tests(test_data_home ${CMAKE_CURRENT_BINARY_DIR}/data)

add_library(scripted_client STATIC support/scripted_client.cpp support/${DRVTEST_PLATFORM_DIR}/test_environment.cpp)
target_include_directories(scripted_client PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support ${PROJECT_SOURCE_DIR})
target_link_libraries(scripted_client PUBLIC driver automation scripted_loader)
target_compile_definitions(scripted_client PRIVATE
    DRVTEST_TEST_CONFIG_HOME="${test_config_home}"
    DRVTEST_TEST_DATA_HOME="${test_data_home}"
    DRVTEST_TEST_FONT_DIR="${test_font_dir_seen}")

add_library(widget_support STATIC support/widget_support.cpp support/${DRVTEST_PLATFORM_DIR}/test_factory.cpp)
target_include_directories(widget_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(widget_support PUBLIC shell scripted_client Qt6::Test)

# Every widget test that needs neither the Linux module host nor a module
# of its own: the example component's test (a Linux module), the failure
# report (it checks POSIX file modes) and the fault sweep (one run of every
# frame per failure: 900 s on Linux) stay on Linux.
set(windows_widget_tests
    cash_test close_test command_panel_test command_runs_test desktop_conveniences_test discount_test ean_test
    inn_test main_window_test open_cancel_test queued_input_test record_test sale_return_test shift_test
    state_test tel_email_test text_test)
foreach(name IN LISTS windows_widget_tests)
    add_executable(${name} widgets/${name}.cpp)
    target_link_libraries(${name} PRIVATE widget_support)
    drvtest_run_from_build_folder(${name})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        FIXTURES_REQUIRED "com_prefix;com_servers"
        ENVIRONMENT "${drvtest_com_environment}"
        ENVIRONMENT_MODIFICATION "DISPLAY=unset:"
        LABELS widgets
        TIMEOUT 600)
endforeach()
# It plays the recorded scenario in the runner too.
target_link_libraries(record_test PRIVATE drvtest_runner)

# The window against a COM server that crashes, exits or hangs in its
# component host.
add_executable(component_end_windows_test com/component_end_windows_test.cpp)
target_link_libraries(component_end_windows_test PRIVATE widget_support)
drvtest_run_from_build_folder(component_end_windows_test)
add_dependencies(component_end_windows_test drvtest-host drvtest_hostile_com)
add_test(NAME component_end_windows_test COMMAND component_end_windows_test)
set_tests_properties(component_end_windows_test PROPERTIES
    FIXTURES_REQUIRED "com_prefix;com_servers"
    ENVIRONMENT "${drvtest_com_environment}"
    ENVIRONMENT_MODIFICATION "DISPLAY=unset:"
    LABELS widgets
    TIMEOUT 600)

# The bench's command line as the program answers it on Windows.
add_executable(command_line_test app/command_line_test.cpp)
target_link_libraries(command_line_test PRIVATE app_options Qt6::Test)
target_compile_definitions(command_line_test PRIVATE DRVTEST_EXECUTABLE="$<TARGET_FILE:drvtest>"
                                                     DRVTEST_VERSION="${PROJECT_VERSION}")
drvtest_run_from_build_folder(command_line_test)
add_dependencies(command_line_test drvtest)
add_test(NAME command_line_test COMMAND command_line_test)
set_tests_properties(command_line_test PROPERTIES
    FIXTURES_REQUIRED "com_prefix;com_servers"
    ENVIRONMENT "${drvtest_com_environment}"
    ENVIRONMENT_MODIFICATION "DISPLAY=unset:"
    LABELS widgets
    TIMEOUT 300)

# drvtest.exe is a GUI program, so Explorer opens no console beside its
# window (it prints to a console it was started from, app/console.h).
add_test(NAME drvtest_is_a_gui_program COMMAND ${CMAKE_OBJDUMP} -p $<TARGET_FILE:drvtest>)
set_tests_properties(drvtest_is_a_gui_program PROPERTIES
    PASS_REGULAR_EXPRESSION "Subsystem[ \t]+00000002"
    LABELS widgets)

# The window against the emulator's COM server, created as drvtest.exe
# creates it.
add_executable(emulator_window_test com/emulator_window_test.cpp)
target_link_libraries(emulator_window_test PRIVATE widget_support)
drvtest_run_from_build_folder(emulator_window_test)
add_test(NAME emulator_window_test COMMAND emulator_window_test)
set_tests_properties(emulator_window_test PROPERTIES
    FIXTURES_REQUIRED "com_prefix;com_servers"
    ENVIRONMENT "${drvtest_com_environment}"
    ENVIRONMENT_MODIFICATION "DISPLAY=unset:"
    LABELS widgets
    TIMEOUT 300)

# drvtest-tape's window (built in tape/tests), in the same prefix.
add_test(NAME tape_view_test COMMAND tape_view_test)
set_tests_properties(tape_view_test PROPERTIES
    FIXTURES_REQUIRED "com_prefix"
    ENVIRONMENT "${drvtest_com_environment}"
    ENVIRONMENT_MODIFICATION "DISPLAY=unset:"
    LABELS widgets
    TIMEOUT 600)
