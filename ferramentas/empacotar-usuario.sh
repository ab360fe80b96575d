#!/usr/bin/env bash
# Makes the per-user archive of a release build: the contents of an
# installation folder (the program, the marker that lets it update itself, the
# installer, the desktop entry, icons and metainfo). The same archive is the
# first installation (instalar.sh) and, signed, an update package.
#   ferramentas/empacotar-usuario.sh <pasta do build> <pasta de saída>
# Prints the archive's path.
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:?uso: empacotar-usuario.sh <pasta do build> <pasta de saída>}" && pwd)
SAIDA=${2:?uso: empacotar-usuario.sh <pasta do build> <pasta de saída>}

cache() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }
versao=$(cache VELUNDA_VERSAO)
[ -n "$versao" ] || { echo "empacotar: $BUILD não é um build da Velunda" >&2; exit 1; }
if [ "$(cache VELUNDA_DEBUG)" != OFF ]; then
  echo "empacotar: $BUILD é um build de desenvolvimento; use o preset release" >&2
  exit 1
fi

cmake --build "$BUILD" --target velunda >&2
mkdir -p "$SAIDA"
SAIDA=$(cd "$SAIDA" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$BUILD" --prefix "$tmp/prefixo" --strip >/dev/null
pasta=$tmp/velunda
mkdir -p "$pasta"
mv "$tmp/prefixo/bin/velunda" "$pasta/velunda"
mv "$tmp/prefixo/share" "$pasta/share"
rm -rf "$pasta/share/man"
install -m 755 "$RAIZ/empacotamento/instalar-usuario.sh" "$pasta/instalar.sh"
printf 'velunda %s\n' "$versao" > "$pasta/instalacao.vorta"

arquivo="$SAIDA/velunda-$versao-linux-$(uname -m).tar.gz"
# Same contents, same archive: fixed owner, order and times.
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@"${SOURCE_DATE_EPOCH:-0}" \
  -C "$pasta" -cf - . | gzip -9n > "$arquivo.parcial"
mv "$arquivo.parcial" "$arquivo"
echo "$arquivo"
