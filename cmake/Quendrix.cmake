# Shared build helpers: warnings for our own code and one-line test registration.

function(quendrix_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
                                             -Woverloaded-virtual -Werror)
    # GCC 12 reports std::string concatenation as overlapping memcpy at -O3 (a known
    # false positive of its -Wrestrict), so optimised builds would fail on correct code.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
endfunction()

# Hardened as Debian builds its packages. Fortification needs the optimiser, so a Debug
# build (the sanitizer one among them) has everything but that.
macro(quendrix_hardening)
    include(CheckPIESupported)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection
                        "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    add_link_options(-Wl,-z,relro,-z,now)
endmacro()

# A library of our own: quendrix_library(name [STATIC|INTERFACE] SOURCES ... DEPS ...)
function(quendrix_library name)
    cmake_parse_arguments(ARG "INTERFACE" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    if(ARG_INTERFACE)
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    else()
        add_library(${name} STATIC ${ARG_SOURCES})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
        quendrix_warnings(${name})
    endif()
endfunction()

# One GoogleTest binary registered with CTest: quendrix_test(name SOURCES ... DEPS ...)
function(quendrix_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} quendrix_test_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    quendrix_warnings(${name})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()

# A database engine of the data-access component:
#   quendrix_ado_engine(name REGISTRATION file SOURCES ... DEPS ... [MODULE file])
# The engine registers itself from REGISTRATION, which nothing refers to; so that file is
# compiled on its own and goes, as an object, into every target that links quendrix_ado.
# With MODULE the engine is also built as a loadable module of that file name, beside the
# program and in the install's library folder; a program whose QUENDRIX_ENGINE_MODULES
# property is on links the engine not at all and loads the module when a server needs it
# (see platform/ado/EngineModules.h), so it pays for the engine's libraries only then.
function(quendrix_ado_engine name)
    cmake_parse_arguments(ARG "" "REGISTRATION;MODULE" "SOURCES;DEPS" ${ARGN})
    quendrix_library(${name} SOURCES ${ARG_SOURCES} DEPS quendrix_ado_kit ${ARG_DEPS})
    add_library(${name}_registration OBJECT ${ARG_REGISTRATION})
    target_link_libraries(${name}_registration PRIVATE ${name})
    quendrix_warnings(${name}_registration)
    if(NOT ARG_MODULE)
        target_link_libraries(quendrix_ado PUBLIC ${name})
        target_sources(quendrix_ado INTERFACE $<TARGET_OBJECTS:${name}_registration>)
        return()
    endif()
    set(linked "$<NOT:$<BOOL:$<TARGET_PROPERTY:QUENDRIX_ENGINE_MODULES>>>")
    target_link_libraries(quendrix_ado PUBLIC "$<${linked}:${name}>")
    target_sources(quendrix_ado INTERFACE "$<${linked}:$<TARGET_OBJECTS:${name}_registration>>")

    # The module's own code only; the kit and everything below it are the program's, so
    # that the program and the module share one engine registry, one log, one error info.
    get_filename_component(module_name ${ARG_MODULE} NAME_WE)
    add_library(${module_name} MODULE ${ARG_REGISTRATION} ${ARG_SOURCES})
    target_include_directories(${module_name} PRIVATE ${PROJECT_SOURCE_DIR})
    foreach(dep quendrix_ado_kit quendrix_com quendrix_diagnostics quendrix_text)
        target_include_directories(${module_name} PRIVATE
            $<TARGET_PROPERTY:${dep},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    target_link_libraries(${module_name} PRIVATE ${ARG_DEPS})
    quendrix_warnings(${module_name})
    set_target_properties(${module_name} PROPERTIES PREFIX "" OUTPUT_NAME ${module_name}
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/app)
    install(TARGETS ${module_name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quendrix)
    set_property(TARGET quendrix_ado APPEND PROPERTY QUENDRIX_MODULES ${ARG_MODULE})
    set_property(GLOBAL APPEND PROPERTY QUENDRIX_MODULE_TARGETS ${module_name})
endfunction()

# A program that loads the engines built as modules instead of linking them. It exports
# what the modules build on (the kit and below, whole) for them to find.
function(quendrix_engine_modules program)
    set_target_properties(${program} PROPERTIES QUENDRIX_ENGINE_MODULES ON ENABLE_EXPORTS ON)
    set(whole)
    foreach(lib quendrix_ado_kit quendrix_com quendrix_diagnostics quendrix_text)
        list(APPEND whole $<TARGET_FILE:${lib}>)
    endforeach()
    target_link_options(${program} PRIVATE "LINKER:--as-needed" "LINKER:--whole-archive"
        ${whole} "LINKER:--no-whole-archive")
    # The module files the program looks for (platform/ado/EngineModules.cpp).
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${program}_engine_modules.cpp)
    file(GENERATE OUTPUT ${list_file} CONTENT
        "extern \"C\" const char* QuendrixEngineModules() {\n    return \"$<JOIN:$<TARGET_PROPERTY:quendrix_ado,QUENDRIX_MODULES>,:>\";\n}\n")
    target_sources(${program} PRIVATE ${list_file})
    get_property(modules GLOBAL PROPERTY QUENDRIX_MODULE_TARGETS)
    if(modules)
        add_dependencies(${program} ${modules})
    endif()
endfunction()

# The SONAME of the library `file` into `var`: a library opened late is opened by the name
# the build linked against, so the same ABI is loaded.
function(quendrix_soname var file)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} OUTPUT_VARIABLE headers
                    RESULT_VARIABLE read)
    if(NOT read EQUAL 0 OR NOT headers MATCHES "SONAME +([^ \n]+)")
        message(FATAL_ERROR "cannot read the SONAME of ${file}")
    endif()
    set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# An interface target for a library opened late (diag::LateLibrary): its headers, and its
# SONAME as the macro `define`; nothing is linked.
function(quendrix_late_library target file define)
    quendrix_soname(soname ${file})
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES
        INTERFACE_COMPILE_DEFINITIONS "${define}=\"${soname}\""
        INTERFACE_INCLUDE_DIRECTORIES "${ARGN}")
endfunction()
