#!/usr/bin/env bash
# The catalogue merge in a real Quorvane window, from the fetch to the rebuilt
# tree, on three catalogues served from the loopback test server: 2,000 items of
# some 300 bytes, as many such items as fit in the catalogue's 2 MiB limit
# (about 6,700), and 10,000 short items.
#   bench/merge_bench.sh [work folder] [runs]   (default: bench-work in the build folder, 3)
# The window draws on Xvfb when there is no DISPLAY. Every figure is the best of
# the runs; the digest of the rows must be the same in every run of a catalogue.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/bench/bench-env.sh"
work=${1:-$build/bench-work}/merge
runs=${2:-3}
mkdir -p "$work/www" "$work/state"

# An IDE with 40 Android plug-ins installed at 1.0.0; the catalogues offer 1.0.1
# for half of them.
prog=$work/ide/Tovrin/Quorvane
rm -rf "$work/ide"; mkdir -p "$prog"
cp "$build/bench/merge_bench.exe" "$prog/Quorvane.exe"
python3 - "$work" "$prog" <<'PY'
import os, random, sys
work, prog = sys.argv[1], sys.argv[2]
for i in range(40):
    folder = os.path.join(prog, 'plugins', 'android', 'installed-%02d' % i)
    os.makedirs(folder)
    with open(os.path.join(folder, 'info.xml'), 'w', encoding='utf-8') as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<vaqplugins><plugin version="1.0.0" build="1">'
                '<description>已安装的插件 %02d</description></plugin></vaqplugins>\n' % i)

categories = ['tools', 'projects', 'pages', 'controls', 'qels', 'interfaces', 'androidplugins', 'iosplugins']
limit = 2 * 1024 * 1024

def item(category, name, version, short, rng):
    checksum = '%032X' % rng.getrandbits(128)
    if short:
        return ('<package><name>%s</name><description>说明 %s</description><version>%s</version>'
                '<checksum>%s</checksum><url>http://h/%s.zip</url></package>\n' % (name, name, version, checksum, name))
    return ('<package><name>%s</name><description>%s的说明：常用功能模块 %s</description><version>%s</version>'
            '<size>%d</size><checksum>%s</checksum><url>http://update.tovrin.example/packages/%s/%s-%s.zip</url>'
            '</package>\n' % (name, category, name, version, rng.randint(10000, 9999999), checksum, category, name,
                              version))

def catalogue(path, count, short):
    # Item i goes to category i % 8. Every 40 items one repeats the name of an
    # item 16 before it (the same category) with a higher version, and one with
    # a lower version; the installed plug-ins come first in "androidplugins".
    rng = random.Random(count or 1)
    items = {c: [] for c in categories}
    items['androidplugins'] = [item('androidplugins', 'installed-%02d' % i, '1.0.1' if i % 2 == 0 else '1.0.0',
                                    short, rng) for i in range(40)]
    names = []
    size = len('<?xml version="1.0" encoding="UTF-8"?>\n') + sum(len(x.encode()) for x in items['androidplugins'])
    size += sum(len(('<%s>\n</%s>\n' % (c, c)).encode()) for c in categories + ['updaters'])
    updaters = '<package><name>Quorvane</name><description>Quorvane</description><version>0.1</version>' \
               '<checksum>%032X</checksum><url>http://h/Quorvane.exe</url></package>\n' % 0
    size += len(updaters.encode())
    i = 0
    while count is None or i < count:
        category = categories[i % 8]
        if i % 40 == 39:
            name, version = names[i - 16], '2.0.%d' % i
        elif i % 40 == 19:
            name, version = names[i - 16], '0.9'
        else:
            name, version = '%s-%05d' % (category[:-1] if category.endswith('s') else category, i), '1.0.%d' % (i % 7)
        text = item(category, name, version, short, rng)
        if count is None and size + len(text.encode()) > limit:
            break
        size += len(text.encode())
        names.append(name)
        items[category].append(text)
        i += 1
    with open(path, 'w', encoding='utf-8', newline='\n') as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        for c in categories:
            f.write('<%s>\n%s</%s>\n' % (c, ''.join(items[c]), c))
        f.write('<updaters>\n%s</updaters>\n' % updaters)
    return i + 40 + 1

for file, count, short in (('items-2000.xml', 2000, False), ('items-limit.xml', None, False),
                           ('items-10000.xml', 10000, True)):
    n = catalogue(os.path.join(work, 'www', file), count, short)
    print('%s %d %d' % (file, n, os.path.getsize(os.path.join(work, 'www', file))))
PY

python3 "$top/fixtures/test_server.py" stop "$work/state" >/dev/null 2>&1 || true
python3 "$top/fixtures/test_server.py" start "$work/state" "$work/www" >/dev/null
source "$top/scripts/xvfb.sh"
cleanup() {
  python3 "$top/fixtures/test_server.py" stop "$work/state" >/dev/null 2>&1 || true
  if [ -n "$XVFB_PID" ]; then stop_xvfb; fi
}
trap cleanup EXIT
[ -n "${DISPLAY:-}" ] || start_xvfb
base=$(cat "$work/state/http/url")

for file in items-2000.xml items-limit.xml items-10000.xml; do
  items=$(grep -c '<package>' "$work/www/$file")
  bytes=$(stat -c %s "$work/www/$file")
  echo "== $file: $items items, $bytes bytes"
  best="" digest=""
  for _ in $(seq "$runs"); do
    line=$("$WINELOADER" "$prog/Quorvane.exe" "$base/$file" | tr -d '\r')
    case $line in merge*) ;; *) echo "merge failed: $line"; exit 1;; esac
    d=${line##*digest }
    [ -z "$digest" ] || [ "$d" = "$digest" ] || { echo "rows differ between runs: $d $digest"; exit 1; }
    digest=$d
    s=$(echo "$line" | awk '{print $2}')
    if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if $s < $(echo "$best" | awk '{print $2}') else 1)"; then
      best=$line
    fi
  done
  echo "$best"
done
