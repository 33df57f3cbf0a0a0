# The hardening Debian builds its packages with: checked libc calls where the compiler knows a
# buffer's size (they need optimisation, so not in Debug builds), stack guards, and a read-only
# table of library addresses resolved at start. AddressSanitizer does its own checking and
# wants none of it.
option(VISTREL_HARDEN "Build with Debian's hardening flags" ON)
if(VISTREL_HARDEN AND NOT VISTREL_SANITIZE)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_compile_options(-fstack-protector-strong)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
