# Cross build for arm64 Linux (Debian's phones' Linux) from an x86-64 Debian machine: Debian's
# aarch64-linux-gnu compilers and the target's multiarch libraries in /usr/lib/aarch64-linux-gnu,
# so the "sysroot" is the machine's own root. Programs built here run under qemu user emulation,
# which is how the asset generators and the tests run during the build.
# Use: cmake -S . -B build-arm64 --toolchain cmake/arm64-linux.cmake (or `make arm64`).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Only the target's libraries: CMake adds lib/aarch64-linux-gnu to every prefix it searches, and
# pkg-config must read the target's .pc files, not the host's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The arm64 loader and libraries live under / itself, so the emulator's prefix is /.
find_program(KARVELO_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(KARVELO_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${KARVELO_QEMU_AARCH64};-L;/")
endif()

# The same floating-point rounding as the x86-64 build: GCC fuses a*b+c into one FMA on arm64 by
# default, which nudges the physics off the desktop's path; a race must finish the same on both.
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off")
