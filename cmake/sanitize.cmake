# AddressSanitizer + UndefinedBehaviorSanitizer for the whole tree (engine, game, tools, tests):
# configure with -DKARVELO_SANITIZE=ON, or `make asan`, into a build folder of its own.
option(KARVELO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(KARVELO_SANITIZE)
  # Any report is a failure: UBSan stops at its first finding instead of printing and going on.
  set(KARVELO_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${KARVELO_SANITIZE_FLAGS})
  add_link_options(${KARVELO_SANITIZE_FLAGS})
  add_compile_definitions(KARVELO_SANITIZE=1)
endif()
