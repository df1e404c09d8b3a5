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
#   quendrix_ado_engine(name REGISTRATION file SOURCES ... DEPS ...)
# The engine registers itself from REGISTRATION, which nothing refers to; so that file is
# compiled on its own and goes, as an object, into every target that links quendrix_ado.
function(quendrix_ado_engine name)
    cmake_parse_arguments(ARG "" "REGISTRATION" "SOURCES;DEPS" ${ARGN})
    quendrix_library(${name} SOURCES ${ARG_SOURCES} DEPS quendrix_ado_kit ${ARG_DEPS})
    add_library(${name}_registration OBJECT ${ARG_REGISTRATION})
    target_link_libraries(${name}_registration PRIVATE ${name})
    quendrix_warnings(${name}_registration)
    target_link_libraries(quendrix_ado PUBLIC ${name})
    target_sources(quendrix_ado INTERFACE $<TARGET_OBJECTS:${name}_registration>)
endfunction()
