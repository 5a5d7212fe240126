# The fuzzing build (-DTARNWICK_FUZZ=ON, clang++): every library is built with
# libFuzzer's coverage instrumentation and with AddressSanitizer and
# UndefinedBehaviorSanitizer; the harnesses in fuzz/ link libFuzzer itself.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TARNWICK_FUZZ needs clang++ (-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -gline-tables-only)
add_link_options(-fsanitize=address,undefined)
