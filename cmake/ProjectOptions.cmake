# Flags shared by every target of the project.
add_library(project_options INTERFACE)
target_compile_features(project_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)

target_compile_definitions(project_options INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_DISABLE_DEPRECATED_BEFORE=0x060400
    $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)

# The warnings and sanitizers of GCC and Clang; another compiler brings its own.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(project_options INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
        -Wold-style-cast -Wcast-qual -Wformat=2)
    if(ENABLE_SANITIZERS)
        target_compile_options(project_options INTERFACE
            -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
        target_link_options(project_options INTERFACE -fsanitize=address,undefined)
    endif()
elseif(ENABLE_SANITIZERS)
    message(SEND_ERROR "ENABLE_SANITIZERS needs GCC or Clang")
endif()

# The hardening Debian builds its own packages with: libc calls checked where the optimiser
# can see their sizes, and relocations made read-only once resolved at start. Sanitizer and
# fuzzing builds leave the libc calls to their own checks.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    if(NOT ENABLE_SANITIZERS AND NOT ENABLE_FUZZING)
        target_compile_definitions(project_options INTERFACE
            $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
    endif()
    target_link_options(project_options INTERFACE LINKER:-z,relro LINKER:-z,now)
endif()
