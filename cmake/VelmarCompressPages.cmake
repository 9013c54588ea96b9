# cmake -DPAGES=<dir> -DOUT=<dir> -P VelmarCompressPages.cmake: each manual page PAGES/*.1
# as OUT/*.1.gz (gzip -9n: no name or time stamp, so the same pages give the same bytes).
# OUT holds nothing else, so a page that is gone is not installed.
find_program(GZIP gzip REQUIRED)
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
file(GLOB pages "${PAGES}/*.1")
foreach(page IN LISTS pages)
    get_filename_component(name "${page}" NAME)
    execute_process(COMMAND "${GZIP}" -9nc "${page}" OUTPUT_FILE "${OUT}/${name}.gz"
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip failed on ${page}")
    endif()
endforeach()
