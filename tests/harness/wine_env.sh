# Sourced by scripts that run Windows programs under Wine in a prefix of their own.
# wine_use_prefix DIR  exports WINEPREFIX=DIR and quiet, offline settings: no
#                      debug output, no Mono or Gecko installer.
# wine_init_prefix     makes the prefix on first use (wineboot) with a 1024x768
#                      virtual desktop, in which Wine accepts display-mode changes
#                      such as the viewer's 640x480x16 on any X screen, as Windows
#                      does. Parallel callers wait for the first one.
# wine_end             ends this prefix's wineserver and every Windows process in
#                      it (no other prefix's), and waits until they are gone.

wine_use_prefix() {
  WINEPREFIX=$(realpath -m "$1")
  export WINEPREFIX
  export WINEARCH=win64
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

wine_init_prefix() {
  local settings
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    [ -e "$WINEPREFIX/.zemt-ready" ] && exit 0
    # Left half-made by an interrupted run.
    rm -rf "$WINEPREFIX"
    settings=$(mktemp --suffix=.reg)
    printf '%s\r\n' 'REGEDIT4' '' \
      '[HKEY_CURRENT_USER\Software\Wine\Explorer]' '"Desktop"="Default"' '' \
      '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]' '"Default"="1024x768"' >"$settings"
    wineboot --init </dev/null >/dev/null 2>&1
    wine reg import "$settings" </dev/null >/dev/null 2>&1
    rm -f "$settings"
    wineserver -w
    touch "$WINEPREFIX/.zemt-ready"
  ) 9>"$WINEPREFIX.lock"
}

wine_end() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}
