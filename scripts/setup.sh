#!/usr/bin/env bash
# Prepares a Debian 12 machine (as root) to build and test the programs:
# the mingw-w64 cross compilers, Wine, Xvfb, and the third-party libraries
# built from Debian's own source packages into build/deps/<arch>/prefix.
#   scripts/setup.sh            (ARCH as scripts/arch.sh chooses it)
# The i686 toolchain and libraries are always prepared: the shipped programs
# are 32-bit and always built. ARCH=x86_64 adds the x86_64 ones. 32-bit Wine
# is installed only where the machine runs 32-bit programs; 64-bit Wine always.
# Every step records a stamp, so a second run only checks and skips.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/arch.sh"
choose_arch
deps=${DEPS_DIR:-$top/build/deps}
srcdir=$deps/src
mkdir -p "$srcdir"

step() { echo "== setup: $*" >&2; current_step="$*"; }
current_step="start"
trap 'echo "setup FAILED at step: $current_step" >&2' ERR

SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo

archs=(i686)
[ "$ARCH" = i686 ] || archs+=("$ARCH")

packages=(
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  mingw-w64-i686-dev libz-mingw-w64-dev
  wine wine64 xvfb x11-utils xdotool imagemagick fonts-wqy-microhei
  dpkg-dev cmake make ninja-build python3 googletest unzip curl locales
)
if [ "$ARCH" = x86_64 ]; then
  packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
             mingw-w64-x86-64-dev)
fi
with_wine32=false
if runs_32bit; then
  with_wine32=true
  packages+=(wine32:i386)
fi

missing_packages() {
  local p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

# --- apt packages -----------------------------------------------------------
need=$(missing_packages)
if [ -n "$need" ]; then
  if $with_wine32; then
    step "enable the i386 architecture"
    dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
  fi
  step "apt-get update"
  $SUDO apt-get update -q >&2
  step "install packages: $(echo $need)"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $need >&2
  still=$(missing_packages)
  if [ -n "$still" ]; then
    echo "setup FAILED: packages still missing: $still" >&2
    exit 1
  fi
fi

# The programs expect the ANSI code page 936; Wine takes it from the locale.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$'; then
  step "generate the zh_CN.UTF-8 locale"
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'zh_CN.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen zh_CN.UTF-8 >/dev/null
fi

# --- Debian source packages -------------------------------------------------
add_deb_src() {
  local f out
  out=/etc/apt/sources.list.d/zz-project-deb-src.sources
  : > /tmp/deb-src.$$
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    [ "$f" = "$out" ] && continue
    sed -e 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' "$f" >> /tmp/deb-src.$$
    echo >> /tmp/deb-src.$$
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb[[:space:]]' /etc/apt/sources.list | sed 's/^deb\([[:space:]]\)/deb-src\1/' \
      | $SUDO tee /etc/apt/sources.list.d/zz-project-deb-src.list >/dev/null || true
  fi
  $SUDO cp /tmp/deb-src.$$ "$out"
  rm -f /tmp/deb-src.$$
  $SUDO apt-get update -q
}

# fetch_source <debian source package> <glob of unpacked folder>: prints the
# unpacked folder and nothing else (callers capture it), so every command in
# here writes to standard error.
fetch_source() {
  local pkg=$1 pattern=$2
  if ! compgen -G "$srcdir/$pattern/" >/dev/null; then
    {
      step "apt-get source $pkg"
      if ! (cd "$srcdir" && apt-get source -q "$pkg" >/dev/null 2>&1); then
        add_deb_src
        (cd "$srcdir" && apt-get source -q "$pkg")
      fi
    } >&2
  fi
  compgen -G "$srcdir/$pattern/" | head -n 1 | sed 's:/$::'
}

dsc_version() {   # "curl 7.88.1-10+deb12u15", from the downloaded .dsc
  local dsc
  dsc=$(ls "$srcdir/$1"_*.dsc | head -n 1)
  echo "$1 $(sed -n 's/^Version: //p' "$dsc")"
}

curl_src=$(fetch_source curl 'curl-[0-9]*')
tinyxml_src=$(fetch_source tinyxml 'tinyxml-[0-9]*')
minizip_src=$(fetch_source minizip 'minizip-[0-9]*')
for d in "$curl_src" "$tinyxml_src" "$minizip_src"; do
  [ -d "$d" ] || { echo "setup FAILED: no source folder '$d'" >&2; exit 1; }
done

# build_deps <arch>: the three libraries for one target, into build/deps/<arch>/prefix,
# as release builds (libcurl's CMake Release type; NDEBUG for the other two, so
# that no assertion of theirs ends the programs).
build_deps() {
  local arch=$1 triple=$1-w64-mingw32
  local out=$deps/$arch prefix=$deps/$arch/prefix stamps=$deps/$arch/stamps
  mkdir -p "$prefix/include/minizip" "$prefix/lib" "$stamps"

  if [ ! -f "$stamps/curl" ]; then
    step "build libcurl ($(basename "$curl_src"), $arch)"
    rm -rf "$out/build-curl"
    cmake -S "$curl_src" -B "$out/build-curl" -G Ninja \
      -DCMAKE_SYSTEM_NAME=Windows \
      -DCMAKE_C_COMPILER=$triple-gcc-posix \
      -DCMAKE_RC_COMPILER=$triple-windres \
      -DCMAKE_FIND_ROOT_PATH=/usr/$triple \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
      -DHTTP_ONLY=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_SCHANNEL=OFF -DCURL_ZLIB=OFF \
      -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_DISABLE_LDAP=ON \
      -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DENABLE_UNIX_SOCKETS=OFF >/dev/null
    cmake --build "$out/build-curl" >/dev/null
    cmake --install "$out/build-curl" >/dev/null
    dsc_version curl > "$stamps/curl"
  fi

  if [ ! -f "$stamps/tinyxml" ]; then
    step "build TinyXML ($(basename "$tinyxml_src"), $arch)"
    rm -rf "$out/build-tinyxml"; mkdir -p "$out/build-tinyxml"
    for f in tinyxml tinyxmlparser tinyxmlerror tinystr; do
      $triple-g++-posix -O2 -DNDEBUG -c "$tinyxml_src/$f.cpp" -o "$out/build-tinyxml/$f.o"
    done
    rm -f "$prefix/lib/libtinyxml.a"
    $triple-ar rcs "$prefix/lib/libtinyxml.a" "$out"/build-tinyxml/*.o
    cp "$tinyxml_src/tinyxml.h" "$tinyxml_src/tinystr.h" "$prefix/include/"
    dsc_version tinyxml > "$stamps/tinyxml"
  fi

  if [ ! -f "$stamps/minizip" ]; then
    step "build minizip ($(basename "$minizip_src"), $arch)"
    rm -rf "$out/build-minizip"; mkdir -p "$out/build-minizip"
    for f in unzip ioapi; do
      $triple-gcc-posix -O2 -DNDEBUG -c "$minizip_src/$f.c" -o "$out/build-minizip/$f.o"
    done
    rm -f "$prefix/lib/libminizip.a"
    $triple-ar rcs "$prefix/lib/libminizip.a" "$out"/build-minizip/*.o
    cp "$minizip_src/unzip.h" "$minizip_src/ioapi.h" "$prefix/include/minizip/"
    dsc_version minizip > "$stamps/minizip"
  fi
  echo "setup: $arch deps in $prefix ($(cat "$stamps/curl"), $(cat "$stamps/tinyxml"), $(cat "$stamps/minizip"))"
}

for a in "${archs[@]}"; do
  build_deps "$a"
done
step "done"
