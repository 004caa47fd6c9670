# Sources holding kernels (see dsp/Kernels.h): every instruction-set build of them gives the baseline's floats.
# No contraction into fused multiply-adds (the baseline has none, so the wider builds must not add any); without
# errno and trapping maths, square roots and selects vectorise, which changes no value. The wide lane types stay
# inside inlined code, so GCC's note on passing them by value does not apply. OPTIONS adds a source's own flags.
function(lumvara_kernel_sources)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "OPTIONS")
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        set(flags -ffp-contract=off -fno-math-errno -fno-trapping-math ${arg_OPTIONS})
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            list(APPEND flags -Wno-psabi)
        endif()
        set_source_files_properties(${arg_UNPARSED_ARGUMENTS} TARGET_DIRECTORY Lumvara
                                    PROPERTIES COMPILE_OPTIONS "${flags}")
    endif()
endfunction()
