# Sourced by the benchmark scripts once they have set `top` to the repository:
# the architecture the tests would use here (ARCH chooses), its build folder in
# `build`, and the Wine environment of that build, its prefix made when missing.
source "$top/scripts/arch.sh"
choose_arch
arch_settings "$top"
build=${BUILD_DIR:-$DEFAULT_BUILD}
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
"$top/scripts/wine-prefix.sh" "$WINEPREFIX" >/dev/null
