# Installs the build into a fresh prefix and checks what lands there.
# cmake -DBUILD=<build dir> -DPREFIX=<empty dir> -DLIBDIR=<CMAKE_INSTALL_LIBDIR> -P CheckInstall.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file bin/quendrix libexec/quendrix/quendrix-web share/man/man1/quendrix.1 share/applications/quendrix.desktop
        share/icons/hicolor/16x16/apps/quendrix.png share/icons/hicolor/32x32/apps/quendrix.png
        share/icons/hicolor/192x192/apps/quendrix.png share/icons/hicolor/512x512/apps/quendrix.png
        share/icons/hicolor/scalable/apps/quendrix.svg share/quendrix/quendrix-maskable.png
        ${LIBDIR}/quendrix/quendrix-postgres.so)
    if(NOT EXISTS ${PREFIX}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

# What every start loads: nothing of PostgreSQL, ZIP archives, TLS, CSV files or settings
# files, which load (the engine module, libzip, libcsv, libinih) only when a server is
# configured, an archive or CSV file is read or written, or a settings file is read.
file(GET_RUNTIME_DEPENDENCIES EXECUTABLES ${PREFIX}/bin/quendrix
     RESOLVED_DEPENDENCIES_VAR loaded UNRESOLVED_DEPENDENCIES_VAR unresolved)
foreach(library ${loaded} ${unresolved})
    get_filename_component(name ${library} NAME)
    if(name MATCHES "^lib(pq|zip|crypto|ssl|csv|inih)\\.")
        message(FATAL_ERROR "the installed program loads ${name} at every start")
    endif()
endforeach()

# A server value loads the PostgreSQL engine from the install's library folder (port 1
# refuses the connection, which is all this needs); a copy of the program without it
# says in its log which module is missing.
file(COPY ${PREFIX}/bin/quendrix DESTINATION ${PREFIX}/alone/bin)
foreach(program bin/quendrix alone/bin/quendrix)
    string(REPLACE "/" "-" name ${program})
    set(state ${PREFIX}/state-${name})
    execute_process(COMMAND ${CMAKE_COMMAND} -E env QUENDRIX_SERVER=postgresql://127.0.0.1:1
                            XDG_STATE_HOME=${state} XDG_CONFIG_HOME=${PREFIX}/config
                            XDG_DATA_HOME=${PREFIX}/data ${PREFIX}/${program} export
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    file(READ ${state}/quendrix/diagnostics.log log)
    if(program STREQUAL "bin/quendrix")
        set(expected "loaded the engine module ${PREFIX}/${LIBDIR}/quendrix/quendrix-postgres.so")
    else()
        set(expected "the engine module quendrix-postgres.so is missing")
    endif()
    string(FIND "${log}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
        message(FATAL_ERROR "${program} with a PostgreSQL server (exit ${result}) did not log "
                            "'${expected}':\n${log}")
    endif()
endforeach()
# The installed program finds its installed web server.
execute_process(COMMAND ${PREFIX}/bin/quendrix --web --help RESULT_VARIABLE result
                OUTPUT_VARIABLE help ERROR_VARIABLE help INPUT_FILE /dev/null)
if(NOT result EQUAL 0 OR NOT help MATCHES "--max-sessions")
    message(FATAL_ERROR "the installed program does not reach its web server (${result}): ${help}")
endif()
file(READ ${PREFIX}/share/applications/quendrix.desktop entry)
foreach(line "Terminal=true" "Categories=AudioVideo;Video;" "Exec=quendrix" "Icon=quendrix")
    string(FIND "${entry}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the desktop entry lacks ${line}")
    endif()
endforeach()
file(READ ${PREFIX}/share/man/man1/quendrix.1 page)
foreach(section NAME SYNOPSIS DESCRIPTION KEYS ENVIRONMENT FILES "\"EXIT STATUS\"")
    string(FIND "${page}" ".SH ${section}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the manual page lacks ${section}")
    endif()
endforeach()
foreach(size 16 32 192 512)
    file(READ ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/quendrix.png head LIMIT 24 HEX)
    # PNG signature, then IHDR with the width and height.
    string(SUBSTRING "${head}" 32 16 dimensions)
    math(EXPR hex "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(REPLACE "0x" "" hex "${hex}")
    string(LENGTH "${hex}" length)
    math(EXPR pad "8 - ${length}")
    string(REPEAT "0" ${pad} zeros)
    if(NOT dimensions STREQUAL "${zeros}${hex}${zeros}${hex}")
        message(FATAL_ERROR "the ${size}x${size} icon is ${dimensions}")
    endif()
endforeach()
