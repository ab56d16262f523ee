#!/usr/bin/env bash
# The engine's download of a 256 MiB archive from the loopback test server (from
# InstallSelected until the window is told that the downloads ended) against
# the curl tool, and its install job of a package of 5,000 files (100 MiB)
# against cp -r of the same tree, in one run.
#   bench/engine_bench.sh [work folder]      (default: bench-work in the build folder)
# The jobs time themselves inside Wine (start-up excluded); the Linux tools are
# timed around the process. Every figure is the best of three runs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/bench/bench-env.sh"
work=${1:-$build/bench-work}/engine
mkdir -p "$work/www" "$work/state"
win() { echo "Z:${1//\//\\}"; }
best() { python3 -c "import sys; print(min(float(x) for x in sys.argv[1:]))" "$@"; }

python3 - "$work" <<'PY'
import os, random, sys, zipfile
work = sys.argv[1]
big = os.path.join(work, 'www', 'big.zip')
if not os.path.exists(big) or os.path.getsize(big) != 256 << 20:
    rng = random.Random(1)
    with open(big, 'wb') as f:
        for _ in range(256):
            f.write(rng.randbytes(1 << 20))
package = os.path.join(work, 'package.zip')
if not os.path.exists(package):
    # 5,000 files of 20 KiB (100 MiB) in 50 folders under the package's top
    # folder, stored: the install's copying, not inflating, is what is compared.
    rng = random.Random(2)
    with zipfile.ZipFile(package, 'w', zipfile.ZIP_STORED) as z:
        for i in range(5000):
            z.writestr('bench/folder%02d/file%04d.bin' % (i % 50, i), rng.randbytes(20 << 10))
PY
tree=$work/tree
if [ ! -d "$tree/bench" ]; then
  rm -rf "$tree"; mkdir -p "$tree"; (cd "$tree" && unzip -q "$work/package.zip")
fi

python3 "$top/fixtures/test_server.py" stop "$work/state" >/dev/null 2>&1 || true
python3 "$top/fixtures/test_server.py" start "$work/state" "$work/www" >/dev/null
trap 'python3 "$top/fixtures/test_server.py" stop "$work/state" >/dev/null 2>&1 || true' EXIT
url=$(cat "$work/state/http/url")/big.zip

prog=$work/prog/Quorvane
rm -rf "$work/prog"; mkdir -p "$prog"
cp "$build/bench/engine_bench.exe" "$prog/Quorvane.exe"

echo "== download of a 256 MiB archive from the loopback server"
mb=$(python3 -c "print(256 * 1048576 / 1e6)")
ours=() ; updates= ; shown=
for _ in 1 2 3; do
  rm -rf "$prog/temp"
  line=$("$WINELOADER" "$prog/Quorvane.exe" download "$url" | tr -d '\r')
  case $line in "download "[0-9]*) ;; *) echo "download failed: $line"; exit 1;; esac
  ours+=("$(echo "$line" | awk '{print $4}')"); updates=$(echo "$line" | awk '{print $9}')
  shown=$(echo "$line" | awk '{print $11}')
done
theirs=()
for _ in 1 2 3; do
  t0=$(date +%s.%N); curl -s -o "$work/curl.out" "$url"; t1=$(date +%s.%N)
  theirs+=("$(python3 -c "print($t1 - $t0)")")
done
cmp -s "$work/curl.out" "$work/www/big.zip" || { echo "curl's copy differs"; exit 1; }
rm -f "$work/curl.out"
o=$(best "${ours[@]}"); t=$(best "${theirs[@]}")
python3 -c "
o, t, mb = $o, $t, $mb
print('InstallSelected to the end of the downloads (shown: %s) %.3f s %.1f MB/s (%s progress positions sent) | curl %.3f s %.1f MB/s | ratio %.2f' % ('$shown', o, mb / o, '$updates', t, mb / t, t / o))"

echo "== install of a package of 5,000 files (100 MiB)"
mb=$(python3 -c "print(5000 * 20480 / 1e6)")
ours=() copies=() split=
for _ in 1 2 3; do
  rm -rf "$prog/temp" "$prog/plugins"
  line=$("$WINELOADER" "$prog/Quorvane.exe" install "$(win "$work/package.zip")" bench | tr -d '\r')
  case $line in "install ok"*) ;; *) echo "install failed: $line"; exit 1;; esac
  s=$(echo "$line" | awk '{print $3}')
  # The split of the fastest run so far.
  if [ ${#ours[@]} -eq 0 ] || python3 -c "import sys; sys.exit(0 if $s < $(best "${ours[@]}") else 1)"; then
    split=$(echo "$line" | cut -d' ' -f5-)
  fi
  ours+=("$s")
  rm -rf "$work/copy-ours"
  line=$("$WINELOADER" "$prog/Quorvane.exe" copy "$(win "$tree/bench")" "$(win "$work/copy-ours")" | tr -d '\r')
  copies+=("$(echo "$line" | awk '{print $3}')")
done
diff -r "$prog/plugins/android/bench" "$tree/bench" >/dev/null || { echo "installed tree differs"; exit 1; }
theirs=()
for _ in 1 2 3; do
  rm -rf "$work/copy-cp"
  t0=$(date +%s.%N); cp -r "$tree/bench" "$work/copy-cp"; t1=$(date +%s.%N)
  theirs+=("$(python3 -c "print($t1 - $t0)")")
done
o=$(best "${ours[@]}"); c=$(best "${copies[@]}"); t=$(best "${theirs[@]}")
python3 -c "
o, c, t, mb = $o, $c, $t, $mb
print('UnZipFileThread %.3f s %.1f MB/s ($split) | CopyDirectory alone %.3f s %.1f MB/s | cp -r %.3f s %.1f MB/s | ratio install %.3f, copy %.3f' % (o, mb / o, c, mb / c, t, mb / t, t / o, t / c))"
rm -rf "$work/copy-ours" "$work/copy-cp" "$work/prog"
