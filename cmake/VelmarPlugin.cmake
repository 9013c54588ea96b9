# velmar_add_plugin(<target> SOURCES <files...> [LIBRARIES <libs...>]
#                   [OUTPUT_DIRECTORY <dir>] [NO_INSTALL])
# A plugin is a shared library in the plugin folder, linked against both host libraries,
# whose dynamic symbol table holds only its exported plugin objects (velmar_*): everything
# else is hidden at compile time and made local by a version script at link time.
set(VELMAR_PLUGIN_VERSION_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/velmar-plugin.map")

function(velmar_add_plugin target)
    cmake_parse_arguments(ARG "NO_INSTALL" "OUTPUT_DIRECTORY" "SOURCES;LIBRARIES" ${ARGN})
    if(NOT ARG_OUTPUT_DIRECTORY)
        set(ARG_OUTPUT_DIRECTORY "${VELMAR_PLUGIN_OUTPUT_DIR}")
    endif()
    add_library(${target} SHARED ${ARG_SOURCES})
    add_library(velmar::${target} ALIAS ${target})
    target_link_libraries(${target} PRIVATE velmar::velmar velmar::tessik velmar_warnings
                          ${ARG_LIBRARIES})
    target_link_options(${target} PRIVATE "-Wl,--version-script=${VELMAR_PLUGIN_VERSION_SCRIPT}"
                        -Wl,-Bsymbolic-functions)
    set_target_properties(${target} PROPERTIES
        PREFIX "lib"
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LINK_DEPENDS "${VELMAR_PLUGIN_VERSION_SCRIPT}"
        LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}")
    # Every symbol resolved at link time; not under sanitizers, whose runtime the
    # executable brings (clang does not link it into shared libraries).
    if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
    if(NOT ARG_NO_INSTALL)
        install(TARGETS ${target} LIBRARY DESTINATION "${VELMAR_PLUGIN_SUBDIR}" COMPONENT runtime)
        # The plugins of the product, in the order they were added: what the tests and the
        # tool's build wait for.
        set_property(GLOBAL APPEND PROPERTY VELMAR_PLUGIN_TARGETS ${target})
    endif()
endfunction()
