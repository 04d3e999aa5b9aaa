# Warnings on for every target of ours.
add_library(zorv_warnings INTERFACE)
target_compile_options(zorv_warnings INTERFACE
  -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor
  -Wno-missing-field-initializers)

# Helper: a library of ours with the shared options.
function(zorv_library name)
  add_library(${name} STATIC)
  target_link_libraries(${name} PRIVATE zorv_warnings)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
