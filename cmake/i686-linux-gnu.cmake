# Cross build for 32-bit x86 (Debian's i386) with Debian's cross compiler
# (g++-i686-linux-gnu); scripts/cross-check.sh runs what it builds under
# qemu-i386.
#
# The baseline is a Pentium 4: the engine's screens compute in doubles and
# keep the SSE status word around that arithmetic, so doubles must be SSE2
# ones (-msse2 -mfpmath=sse), as on x86-64; extended values stay on the x87.
# The program refuses a processor without SSE2 at start-up.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386;-L;/usr/i686-linux-gnu)
