# Warning flags for every target of ours; warnings are errors when
# CLIPFEN_WERROR is on (the dev and sanitizer presets, and CI).
function(clipfen_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual
    -Wno-multichar -Wno-unused-parameter)
  if(CLIPFEN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
