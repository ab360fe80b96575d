#!/usr/bin/env bash
# Prepares what the installation and update tests share, once per run: a pair
# of throwaway signing keys, a free port for the service, one release build
# (configured with that port and the first key) made twice — version A, packed
# for a per-user installation and as the Debian package, then a newer version B
# published with the publishing tool.
#   preparar.sh <raiz> <pasta de trabalho> <versão A>
set -euo pipefail
RAIZ=$1 T=$2 VERSAO_A=$3
VERSAO_B=99.0.0
REL=$RAIZ/build/release-testes

rm -rf "$T"
mkdir -p "$T/chaves" "$T/a" "$T/b" "$T/deb"
chmod 700 "$T/chaves"
minisign -G -W -p "$T/chaves/teste.pub" -s "$T/chaves/teste.key" >/dev/null
minisign -G -W -p "$T/chaves/outra.pub" -s "$T/chaves/outra.key" >/dev/null
chave=$(base64 -w0 "$T/chaves/teste.pub")
porta=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close();})')

echo "[preparar] build release (porta $porta, versão $VERSAO_A) em $REL"
cmake -S "$RAIZ" -B "$REL" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELUNDA_DEBUG=OFF -DVELUNDA_SANITIZERS=OFF \
  -DVELUNDA_ORIGEM_SERVICO="https://localhost:$porta/" -DVELUNDA_CHAVE_ATUALIZACAO="$chave" \
  -DVELUNDA_VERSAO="$VERSAO_A" >/dev/null
cmake --build "$REL" --target velunda
pacote_a=$("$RAIZ/ferramentas/empacotar-usuario.sh" "$REL" "$T/a")
(cd "$REL" && cpack -G DEB -B "$T/deb" >/dev/null)
deb=$(ls "$T"/deb/*.deb)

echo "[preparar] versão $VERSAO_B publicada pela ferramenta"
cmake -DVELUNDA_VERSAO="$VERSAO_B" "$REL" >/dev/null
"$RAIZ/ferramentas/publicar.sh" --build "$REL" --chave "$T/chaves/teste.key" \
  --chave-publica "$T/chaves/teste.pub" --saida "$T/b" --notas "versão de teste"
pacote_b=$(ls "$T"/b/velunda-$VERSAO_B-*.tar.gz)
cat > "$T/ambiente.sh" <<FIM
PORTA=$porta
VERSAO_A=$VERSAO_A
VERSAO_B=$VERSAO_B
PACOTE_A=$pacote_a
PACOTE_B=$pacote_b
DEB=$deb
CHAVE_PUB=$T/chaves/teste.pub
OUTRA_CHAVE=$T/chaves/outra.key
FIM
echo "[preparar] pronto: $(basename "$pacote_a"), $(basename "$pacote_b"), $(basename "$deb")"
