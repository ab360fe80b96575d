#!/usr/bin/env bash
# Installs Velunda for the current user, without root: the installation folder
# ~/.local/lib/velunda (which the program updates itself, signed releases only),
# the command ~/.local/bin/velunda, the application-menu entry, icons and
# metainfo in the user's XDG data folder.
#   instalar.sh                    from an unpacked archive (this script's folder)
#   instalar.sh velunda-….tar.gz   from the archive itself
#   instalar.sh --remover          removes everything it installed
# VELUNDA_PASTA and VELUNDA_BIN choose other places for the folder and the command.
set -euo pipefail
umask 022

DADOS=${XDG_DATA_HOME:-$HOME/.local/share}
PASTA=${VELUNDA_PASTA:-$HOME/.local/lib/velunda}
BIN=${VELUNDA_BIN:-$HOME/.local/bin}
PROGRAMA=velunda
MARCA=instalacao.vorta

erro() { echo "instalar.sh: $*" >&2; exit 1; }

# The application id is the name of the desktop entry the archive carries.
id_de() {
  local d
  for d in "$1"/share/applications/*.desktop; do
    [ -f "$d" ] && { basename "$d" .desktop; return; }
  done
  erro "o pacote não traz a entrada do menu (share/applications)"
}

remover() {
  local id=""
  [ -d "$PASTA/share/applications" ] && id=$(id_de "$PASTA")
  if [ -L "$BIN/$PROGRAMA" ] && [ "$(readlink "$BIN/$PROGRAMA")" = "$PASTA/$PROGRAMA" ]; then
    rm -f "$BIN/$PROGRAMA"
  fi
  if [ -n "$id" ]; then
    local f rel d
    while IFS= read -r -d '' f; do
      rel=${f#"$PASTA/share/"}
      rm -f "$DADOS/$rel"
      # The icon size folders it made, when nothing else is in them.
      d=$(dirname "$DADOS/$rel")
      while [ "${d#"$DADOS/icons/hicolor/"}" != "$d" ] && rmdir "$d" 2>/dev/null; do d=$(dirname "$d"); done
    done < <(cd "$PASTA" && find share/applications share/icons share/metainfo -type f -printf "$PASTA/%p\0" 2>/dev/null)
    command -v update-desktop-database >/dev/null && update-desktop-database -q "$DADOS/applications" 2>/dev/null || true
  fi
  rm -rf "$PASTA"
  echo "Velunda removida de $PASTA"
}

# A path as one argument of a desktop entry's Exec key: quoted, with the
# characters the quoting reserves escaped, then escaped again as a string value.
exec_desktop() {
  local s=$1
  s=${s//\\/\\\\}; s=${s//\"/\\\"}; s=${s//\`/\\\`}; s=${s//\$/\\\$}
  s="\"${s//%/%%}\""
  printf '%s' "${s//\\/\\\\}"
}

instalar() {
  local origem=$1 id novo velho
  [ -x "$origem/$PROGRAMA" ] || erro "o pacote não traz o programa $PROGRAMA"
  id=$(id_de "$origem")
  mkdir -p "$(dirname "$PASTA")" "$BIN" "$DADOS/applications"
  # Copied beside the old folder and swapped in, so a failed copy leaves the old one.
  novo=$(mktemp -d "$(dirname "$PASTA")/.velunda-novo-XXXXXX")
  velho=""
  trap 'rm -rf "$novo" ${velho:+"$velho"}' EXIT
  cp -a "$origem/." "$novo/"
  chmod 755 "$novo"
  touch "$novo/$MARCA"
  if [ -e "$PASTA" ]; then
    velho="$(dirname "$PASTA")/.velunda-velho-$$"
    mv "$PASTA" "$velho"
  fi
  mv "$novo" "$PASTA"
  [ -n "$velho" ] && rm -rf "$velho"
  trap - EXIT

  ln -sfn "$PASTA/$PROGRAMA" "$BIN/$PROGRAMA"
  # Icons and metainfo as they come; the menu entry starts this folder's program.
  local f rel
  while IFS= read -r -d '' f; do
    rel=${f#"$PASTA/share/"}
    mkdir -p "$DADOS/$(dirname "$rel")"
    if [ "$rel" = "applications/$id.desktop" ]; then
      local exec
      exec=$(exec_desktop "$PASTA/$PROGRAMA")
      sed -e "s|^Exec=.*|Exec=${exec//|/\\|} %u|" -e "s|^TryExec=.*||" "$f" > "$DADOS/$rel.parcial"
      mv "$DADOS/$rel.parcial" "$DADOS/$rel"
    else
      cp "$f" "$DADOS/$rel"
    fi
  done < <(cd "$PASTA" && find share/applications share/icons share/metainfo -type f -printf "$PASTA/%p\0" 2>/dev/null)
  command -v update-desktop-database >/dev/null && update-desktop-database -q "$DADOS/applications" 2>/dev/null || true
  echo "Velunda instalada em $PASTA"
  echo "No menu de aplicativos: Velunda; no terminal: $BIN/$PROGRAMA"
  case ":$PATH:" in *":$BIN:"*) ;; *) echo "($BIN não está no PATH)";; esac
}

case "${1:-}" in
  --remover) remover ;;
  -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' ;;
  "") instalar "$(cd "$(dirname "$0")" && pwd)" ;;
  *)
    [ -f "$1" ] || erro "arquivo não encontrado: $1"
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    tar -xzf "$1" -C "$tmp" || erro "não consegui abrir o pacote $1"
    ( instalar "$tmp" )
    ;;
esac
