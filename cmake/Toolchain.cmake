# Compiler cache and a fast linker when the machine has them; warnings on for our code.
find_program(QUELLIT_CCACHE ccache)
if(QUELLIT_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${QUELLIT_CCACHE}")
endif()

find_program(QUELLIT_MOLD mold)
if(QUELLIT_MOLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-fuse-ld=mold)
endif()

add_compile_options(-Wall -Wextra)
