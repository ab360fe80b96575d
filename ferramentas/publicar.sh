#!/usr/bin/env bash
# Publishes an update: builds the release with the public key that matches the
# signing key (so it accepts the next release signed the same way), makes the
# per-user archive, signs it with minisign and writes the manifest latest.json
# beside it. The folder can be served as /download/ (velunda-servico --downloads).
#
#   ferramentas/publicar.sh --build build/release --chave velunda.key --saida PASTA
#                           [--chave-publica velunda.pub] [--url-base URL] [--notas TEXTO]
#
# --chave          minisign secret key file (never keep it in the repository)
# --chave-publica  its public key file (default: recreated from the secret key)
# --url-base       where the archive will be served; default: beside the manifest
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/.." && pwd)

uso() { sed -n '5,12p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
BUILD="" CHAVE="" PUB="" SAIDA="" URL_BASE="" NOTAS=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=${2:-}; shift 2 ;;
    --chave) CHAVE=${2:-}; shift 2 ;;
    --chave-publica) PUB=${2:-}; shift 2 ;;
    --saida) SAIDA=${2:-}; shift 2 ;;
    --url-base) URL_BASE=${2:-}; shift 2 ;;
    --notas) NOTAS=${2:-}; shift 2 ;;
    *) uso ;;
  esac
done
[ -n "$BUILD" ] && [ -n "$CHAVE" ] && [ -n "$SAIDA" ] || uso
[ -f "$BUILD/CMakeCache.txt" ] || { echo "publicar: $BUILD não é uma pasta de build configurada" >&2; exit 1; }
[ -f "$CHAVE" ] || { echo "publicar: chave secreta não encontrada: $CHAVE" >&2; exit 1; }
case "$URL_BASE" in ""|https://*) ;; *) echo "publicar: --url-base deve ser https" >&2; exit 1 ;; esac

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ -z "$PUB" ]; then
  PUB=$tmp/chave.pub
  minisign -R -s "$CHAVE" -p "$PUB" >/dev/null
fi
chave_b64=$(base64 -w0 "$PUB")

cache() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }
if [ "$(cache VELUNDA_DEBUG)" != OFF ]; then
  echo "publicar: $BUILD é um build de desenvolvimento; publique um build do preset release" >&2
  exit 1
fi
# The release carries the key it is signed with: the program checks its own
# future updates against it.
if [ "$(cache VELUNDA_CHAVE_ATUALIZACAO)" != "$chave_b64" ]; then
  echo "publicar: configurando $BUILD com a chave pública de atualização" >&2
  cmake -DVELUNDA_CHAVE_ATUALIZACAO="$chave_b64" "$BUILD" >/dev/null
fi
versao=$(cache VELUNDA_VERSAO)

arquivo=$("$RAIZ/ferramentas/empacotar-usuario.sh" "$BUILD" "$SAIDA")
nome=$(basename "$arquivo")
minisign -S -s "$CHAVE" -m "$arquivo" -x "$arquivo.minisig" -t "velunda $versao" >/dev/null
minisign -V -q -p "$PUB" -m "$arquivo" -x "$arquivo.minisig" >/dev/null

# The manifest: one entry per platform; publishing the same version for another
# platform adds to it, a new version starts it again.
plataforma="linux-$(uname -m)"
url=${URL_BASE:+${URL_BASE%/}/}$nome
node - "$SAIDA/latest.json" "$versao" "$plataforma" "$url" "$arquivo.minisig" "$NOTAS" <<'JS'
const fs = require('fs');
const [destino, versao, plataforma, url, assinatura, notas] = process.argv.slice(2);
let m = null;
try { m = JSON.parse(fs.readFileSync(destino, 'utf8')); } catch (e) { /* none yet */ }
if (!m || m.version !== versao || typeof m.platforms !== 'object' || !m.platforms) {
  m = { version: versao, notes: '', pub_date: '', platforms: {} };
}
m.notes = notas || m.notes || '';
m.pub_date = new Date().toISOString().replace(/\.\d{3}Z$/, 'Z');
m.platforms[plataforma] = { url, signature: fs.readFileSync(assinatura, 'utf8') };
fs.writeFileSync(destino + '.parcial', JSON.stringify(m, null, 2) + '\n');
fs.renameSync(destino + '.parcial', destino);
JS
echo "publicado: velunda $versao ($plataforma)"
echo "  pacote:     $arquivo"
echo "  assinatura: $arquivo.minisig"
echo "  manifesto:  $SAIDA/latest.json"
