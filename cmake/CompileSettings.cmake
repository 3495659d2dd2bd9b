# The one place for language level, warnings and strictness flags.
# Every target of the project links orlinde_compile_settings.
add_library(orlinde_compile_settings INTERFACE)

target_compile_features(orlinde_compile_settings INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)

target_compile_options(orlinde_compile_settings INTERFACE
  -Wall -Wextra -Wpedantic
  -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wconversion -Wsign-conversion -Wnull-dereference
  -Wimplicit-fallthrough -Wformat=2
  # GCC 12 reports overlapping copies inside std::string concatenation at -O3 that cannot
  # happen (a known false positive of that release).
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>
  $<$<BOOL:${ORLINDE_WARNINGS_AS_ERRORS}>:-Werror>)

# File names and encodings are bytes until a conversion says otherwise:
# no silent char* <-> QString conversions anywhere.
target_compile_definitions(orlinde_compile_settings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_KEYWORDS)

# Address and undefined-behaviour sanitizers for the test build; any finding fails the test.
option(ORLINDE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ORLINDE_SANITIZE)
  target_compile_options(orlinde_compile_settings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(orlinde_compile_settings INTERFACE -fsanitize=address,undefined)
endif()

# Coverage instrumentation for libFuzzer with the address and undefined-behaviour sanitizers,
# on every library; the fuzz targets add the libFuzzer driver (tests/fuzz). Needs clang.
option(ORLINDE_FUZZ "Instrument for libFuzzer and build the fuzz targets (clang only)" OFF)
if(ORLINDE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORLINDE_FUZZ needs clang++ (libFuzzer); use the fuzz preset")
  endif()
  target_compile_options(orlinde_compile_settings INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  target_link_options(orlinde_compile_settings INTERFACE -fsanitize=address,undefined)
endif()
