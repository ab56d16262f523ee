#!/usr/bin/env bash
# GetFileMd5 against md5sum on a 256 MiB file, and CUnzipper::Unzip against
# Info-ZIP unzip on a 256 MiB archive of many files, on the same files in one run.
#   bench/md5zip_bench.sh [work folder]      (default: bench-work in the build folder)
# Our programs time themselves inside Wine (start-up excluded); the Linux tools
# are timed around the process. Every figure is the best of three warm runs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/bench/bench-env.sh"
work=${1:-$build/bench-work}
mkdir -p "$work"
win() { echo "Z:${1//\//\\}"; }
best_of_3() {   # seconds of the fastest of three runs of "$@"
  local best=
  for _ in 1 2 3; do
    local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N)
    best=$(python3 -c "import sys; t=$t1-$t0; b='$best'; print(min(t, float(b)) if b else t)")
  done
  echo "$best"
}

python3 - "$work" <<'PY'
import os, random, sys, zipfile
work = sys.argv[1]
big = os.path.join(work, 'random-256m.bin')
if not os.path.exists(big) or os.path.getsize(big) != 256 << 20:
    rng = random.Random(1)
    with open(big, 'wb') as f:
        for _ in range(256):
            f.write(rng.randbytes(1 << 20))
archive = os.path.join(work, 'many-files.zip')
if not os.path.exists(archive):
    # 1,024 files of 256 KiB in 32 folders: like a package, part text that
    # compresses well, part binary that does not.
    rng = random.Random(2)
    words = [bytes(rng.choice(b'abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 9))) for _ in range(4000)]
    with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED) as z:
        for i in range(1024):
            if i % 4 == 0:
                data = rng.randbytes(256 << 10)
            else:
                out, size = [], 0
                while size < 256 << 10:
                    w = rng.choice(words) + (b'\n' if rng.random() < 0.1 else b' ')
                    out.append(w); size += len(w)
                data = b''.join(out)[:256 << 10]
            z.writestr('folder%02d/file%04d.%s' % (i % 32, i, 'bin' if i % 4 == 0 else 'txt'), data)
PY
big=$work/random-256m.bin
archive=$work/many-files.zip
mb_file=$(python3 -c "print(256 * 1048576 / 1e6)")
mb_zip=$(python3 -c "import zipfile; print(sum(i.file_size for i in zipfile.ZipFile('$archive').infolist()) / 1e6)")

echo "== MD5 of a 256 MiB file"
cat "$big" >/dev/null
ours=$("$WINELOADER" "$build/bench/md5_bench.exe" "$(win "$big")" 3 | tr -d '\r')
theirs_digest=$(md5sum "$big" | cut -d' ' -f1)
[ "${ours%% *}" = "$theirs_digest" ] || { echo "digests differ: $ours vs $theirs_digest"; exit 1; }
t_md5sum=$(best_of_3 md5sum "$big")
ours_s=$(echo "$ours" | awk '{print $2}')
python3 -c "
o, t, mb = $ours_s, $t_md5sum, $mb_file
print('GetFileMd5 %.3f s %.1f MB/s | md5sum %.3f s %.1f MB/s | ratio %.2f' % (o, mb / o, t, mb / t, t / o))"

echo "== Unzip of a 256 MiB archive of 1,024 files"
out_ours=$work/out-ours out_theirs=$work/out-theirs
best_ours=
for _ in 1 2 3; do
  rm -rf "$out_ours"
  line=$("$WINELOADER" "$build/bench/unzip_bench.exe" "$(win "$archive")" "$(win "$out_ours")" | tr -d '\r')
  case $line in ok*) ;; *) echo "Unzip failed: $line"; exit 1;; esac
  s=$(echo "$line" | awk '{print $6}')
  best_ours=$(python3 -c "b='$best_ours'; print(min($s, float(b)) if b else $s)")
done
best_theirs=
for _ in 1 2 3; do
  rm -rf "$out_theirs"
  t0=$(date +%s.%N); unzip -q -o "$archive" -d "$out_theirs"; t1=$(date +%s.%N)
  best_theirs=$(python3 -c "t=$t1-$t0; b='$best_theirs'; print(min(t, float(b)) if b else t)")
done
diff -r "$out_ours" "$out_theirs" >/dev/null || { echo "extracted trees differ"; exit 1; }
python3 -c "
o, t, mb = $best_ours, $best_theirs, $mb_zip
print('Unzip %.3f s %.1f MB/s | unzip %.3f s %.1f MB/s | ratio %.2f' % (o, mb / o, t, mb / t, t / o))"
rm -rf "$out_ours" "$out_theirs"
