#!/usr/bin/env bash
# Prepares a Debian 12 machine (as root) to build and test the programs:
# the i686 mingw-w64 cross compilers, 32-bit Wine, Xvfb, and the third-party
# libraries built from Debian's own source packages into build/deps/prefix.
# Every step records a stamp, so a second run only checks and skips.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
deps=${DEPS_DIR:-$top/build/deps}
prefix=$deps/prefix
srcdir=$deps/src
stamps=$deps/stamps
mkdir -p "$prefix" "$srcdir" "$stamps"

step() { echo "== setup: $*" >&2; current_step="$*"; }
current_step="start"
trap 'echo "setup FAILED at step: $current_step" >&2' ERR

SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo

packages=(
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  mingw-w64-i686-dev libz-mingw-w64-dev
  wine wine32 xvfb x11-utils xdotool imagemagick fonts-wqy-microhei
  dpkg-dev cmake make ninja-build python3 googletest unzip curl locales
)

missing_packages() {
  local p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

# --- apt packages -----------------------------------------------------------
need=$(missing_packages)
if [ -n "$need" ]; then
  step "enable the i386 architecture"
  dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
  step "apt-get update"
  $SUDO apt-get update -q
  step "install packages: $(echo $need)"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $need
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

fetch_source() {   # fetch_source <debian source package> <glob of unpacked folder>
  local pkg=$1 pattern=$2
  if ! compgen -G "$srcdir/$pattern/" >/dev/null; then
    step "apt-get source $pkg"
    if ! (cd "$srcdir" && apt-get source -q "$pkg" >/dev/null 2>&1); then
      add_deb_src
      (cd "$srcdir" && apt-get source -q "$pkg") >&2
    fi
  fi
  compgen -G "$srcdir/$pattern/" | head -n 1 | sed 's:/$::'
}

dsc_version() {   # "curl 7.88.1-10+deb12u15", from the downloaded .dsc
  local dsc
  dsc=$(ls "$srcdir/$1"_*.dsc | head -n 1)
  echo "$1 $(sed -n 's/^Version: //p' "$dsc")"
}

# --- libcurl ----------------------------------------------------------------
curl_src=$(fetch_source curl 'curl-[0-9]*')
if [ ! -f "$stamps/curl" ]; then
  step "build libcurl ($(basename "$curl_src"))"
  rm -rf "$deps/build-curl"
  cmake -S "$curl_src" -B "$deps/build-curl" -G Ninja \
    -DCMAKE_SYSTEM_NAME=Windows \
    -DCMAKE_C_COMPILER=i686-w64-mingw32-gcc-posix \
    -DCMAKE_RC_COMPILER=i686-w64-mingw32-windres \
    -DCMAKE_FIND_ROOT_PATH=/usr/i686-w64-mingw32 \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DHTTP_ONLY=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_SCHANNEL=OFF -DCURL_ZLIB=OFF \
    -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_DISABLE_LDAP=ON \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DENABLE_UNIX_SOCKETS=OFF >/dev/null
  cmake --build "$deps/build-curl" >/dev/null
  cmake --install "$deps/build-curl" >/dev/null
  dsc_version curl > "$stamps/curl"
fi

# --- TinyXML 2.6.2 -----------------------------------------------------------
tinyxml_src=$(fetch_source tinyxml 'tinyxml-[0-9]*')
if [ ! -f "$stamps/tinyxml" ]; then
  step "build TinyXML ($(basename "$tinyxml_src"))"
  rm -rf "$deps/build-tinyxml"; mkdir -p "$deps/build-tinyxml" "$prefix/include" "$prefix/lib"
  for f in tinyxml tinyxmlparser tinyxmlerror tinystr; do
    i686-w64-mingw32-g++-posix -O2 -c "$tinyxml_src/$f.cpp" -o "$deps/build-tinyxml/$f.o"
  done
  i686-w64-mingw32-ar rcs "$prefix/lib/libtinyxml.a" "$deps"/build-tinyxml/*.o
  cp "$tinyxml_src/tinyxml.h" "$tinyxml_src/tinystr.h" "$prefix/include/"
  dsc_version tinyxml > "$stamps/tinyxml"
fi

# --- minizip 1.1 --------------------------------------------------------------
minizip_src=$(fetch_source minizip 'minizip-[0-9]*')
if [ ! -f "$stamps/minizip" ]; then
  step "build minizip ($(basename "$minizip_src"))"
  rm -rf "$deps/build-minizip"; mkdir -p "$deps/build-minizip" "$prefix/include/minizip"
  for f in unzip ioapi; do
    i686-w64-mingw32-gcc-posix -O2 -c "$minizip_src/$f.c" -o "$deps/build-minizip/$f.o"
  done
  i686-w64-mingw32-ar rcs "$prefix/lib/libminizip.a" "$deps"/build-minizip/*.o
  cp "$minizip_src/unzip.h" "$minizip_src/ioapi.h" "$prefix/include/minizip/"
  dsc_version minizip > "$stamps/minizip"
fi

step "done"
echo "setup: deps in $prefix ($(cat "$stamps/curl"), $(cat "$stamps/tinyxml"), $(cat "$stamps/minizip"))"
