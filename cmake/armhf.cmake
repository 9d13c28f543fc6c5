# Cross-build for the 32-bit ARM panel computer with Debian's
# crossbuild-essential-armhf and the :armhf development packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(triplet arm-linux-gnueabihf)

set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(PKG_CONFIG_EXECUTABLE ${triplet}-pkg-config CACHE FILEPATH "pkg-config for the target")

set(CMAKE_FIND_ROOT_PATH /usr/${triplet} /usr/lib/${triplet})
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The panel keeps time beyond 2038 and files beyond 2 GiB.
set(CMAKE_C_FLAGS_INIT "-D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64")

# The programs run under qemu-arm with Debian's armhf multiarch run-time
# (libc6:armhf, libstdc++6:armhf), whose loader is /lib/ld-linux-armhf.so.3.
# The cross toolchain's own copy under /usr/${triplet} (qemu-arm -L) makes
# every thread start crash under this emulator, so it is not used to run.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
