#!/usr/bin/env bash
# The Debian package: its contents (the program, desktop entry, icons, metainfo;
# no development tools), its metadata checked by desktop-file-validate,
# appstreamcli and lintian; then installed with dpkg on this machine, started
# from its desktop entry under Xvfb, and removed without a file left behind.
#   pacote_deb.sh <pasta de trabalho do preparar.sh>
set -uo pipefail
T=$(cd "$1" && pwd)
RAIZ=$(cd "$(dirname "$0")/../.." && pwd)
. "$T/ambiente.sh"
falhas=0
falha() { echo "FALHOU: $*"; falhas=$((falhas + 1)); }
W=$(mktemp -d)
pids=()
instalado=""
# dpkg, waiting while another installation holds its lock.
com_dpkg() {
  local saida
  for _ in $(seq 90); do
    saida=$(dpkg "$@" 2>&1) && return 0
    grep -qi 'lock' <<<"$saida" || { echo "$saida"; return 1; }
    sleep 2
  done
  echo "$saida"
  return 1
}
instalados() { find /proc/[0-9]*/exe -maxdepth 0 -lname /usr/bin/velunda 2>/dev/null | cut -d/ -f3; }
encerrar() {
  local p
  for p in $(instalados); do kill "$p"; done
  for p in "${pids[@]+"${pids[@]}"}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]+"${pids[@]}"}"; do wait "$p" 2>/dev/null; done
  [ -n "$instalado" ] && com_dpkg --purge velunda >/dev/null
  rm -rf "$W"
}
trap encerrar EXIT

echo "pacote: $(basename "$DEB")"
dpkg-deb -c "$DEB" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | grep -v '^$' | sort > "$W/conteudo"
ID=$(sed -n 's|^/usr/share/applications/\(.*\)\.desktop$|\1|p' "$W/conteudo")
[ -n "$ID" ] || falha "sem entrada em /usr/share/applications"
esperados=(/usr/bin/velunda "/usr/share/applications/$ID.desktop" "/usr/share/metainfo/$ID.metainfo.xml"
  "/usr/share/icons/hicolor/scalable/apps/$ID.svg" /usr/share/doc/velunda/copyright /usr/share/doc/velunda/changelog.gz
  /usr/share/man/man1/velunda.1.gz)
for n in 16 24 32 48 64 128 256; do esperados+=("/usr/share/icons/hicolor/${n}x${n}/apps/$ID.png"); done
for f in "${esperados[@]}"; do grep -qx "$f" "$W/conteudo" || falha "falta no pacote: $f"; done
# Nothing but the program among the executables, nothing outside /usr.
grep -v '^/usr' "$W/conteudo" | grep -v '^/$' | grep -q . && falha "arquivos fora de /usr: $(grep -v '^/usr' "$W/conteudo" | grep -v '^/$')"
[ "$(grep -c '^/usr/bin/.' "$W/conteudo")" = 1 ] || falha "mais de um programa em /usr/bin: $(grep '^/usr/bin/.' "$W/conteudo")"
grep -Eq 'velunda-ponte|velunda-servico|servico-dados|\.key$' "$W/conteudo" && falha "ferramenta de desenvolvimento no pacote"

dep=$(dpkg-deb -f "$DEB" Depends)
echo "Depends: $dep"
for d in libc6 libwebkit2gtk-4.1-0 libgtk-3-0 libcurl4 libsecret-1-0 libsodium23; do
  grep -q "$d" <<<"$dep" || falha "dependência não encontrada: $d"
done

rec=$(dpkg-deb -f "$DEB" Recommends)
echo "Recommends: $rec"
# the colour emoji font, so typed emoji never show as boxes
grep -q 'fonts-noto-color-emoji' <<<"$rec" || falha "recomendação não encontrada: fonts-noto-color-emoji"

dpkg-deb -x "$DEB" "$W/raiz"
file "$W/raiz/usr/bin/velunda" | grep -q 'stripped' && ! file "$W/raiz/usr/bin/velunda" | grep -q 'not stripped' ||
  falha "programa com símbolos de depuração"
desktop-file-validate "$W/raiz/usr/share/applications/$ID.desktop" || falha "desktop-file-validate"
grep -qx "StartupWMClass=$ID" "$W/raiz/usr/share/applications/$ID.desktop" || falha "StartupWMClass não é o id"
(cd "$W/raiz" && appstreamcli validate --no-net --explain "usr/share/metainfo/$ID.metainfo.xml") || falha "appstreamcli validate"
lintian --tag-display-limit 0 "$DEB" > "$W/lintian" 2>&1
cat "$W/lintian"
grep -q '^E: ' "$W/lintian" && falha "lintian encontrou erros"

# ---- installed on this machine, started from its menu entry, removed.
if dpkg-query -W -f='${Status}' velunda 2>/dev/null | grep -q 'installed'; then
  echo "SKIP: a Velunda já está instalada nesta máquina; o teste não a troca"
  exit 77
fi
for f in $(cat "$W/conteudo"); do
  [ -d "$f" ] && continue
  [ -e "$f" ] && { echo "SKIP: $f já existe nesta máquina"; exit 77; }
done
# Folders the package would create: they must go again.
: > "$W/pastas-novas"
for f in $(cat "$W/conteudo"); do [ -e "$f" ] || echo "$f" >> "$W/pastas-novas"; done
[ "$(id -u)" = 0 ] || { echo "SKIP: dpkg -i precisa de root"; exit 77; }

instalado=1
com_dpkg -i "$DEB" || { falha "dpkg -i"; exit 1; }
echo "instalado: $(dpkg-query -W -f='${Package} ${Version}' velunda)"

. "$RAIZ/ferramentas/tela-virtual.sh"
tela_virtual "$W/xvfb.log" || { falha "sem display virtual: $(cat "$W/xvfb.log")"; exit 1; }
pids+=("$TELA_PID")
numero=$TELA_NUMERO
mkdir -p "$W/home" "$W/run" && chmod 700 "$W/run"
# The menu entry as a desktop starts it, in a session of its own that ends
# when the program does.
cat > "$W/sessao.sh" <<'FIM'
instalados() { find /proc/[0-9]*/exe -maxdepth 0 -lname /usr/bin/velunda 2>/dev/null | cut -d/ -f3; }
printf senha | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
chaveiro=$!
gio launch "$1"
for _ in $(seq 100); do [ -n "$(instalados)" ] && break; sleep 0.1; done
while [ -n "$(instalados)" ]; do sleep 0.2; done
kill $chaveiro
wait $chaveiro
FIM
env -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$W/home" XDG_RUNTIME_DIR="$W/run" DISPLAY=":$numero" \
  dbus-run-session -- bash "$W/sessao.sh" "/usr/share/applications/$ID.desktop" > "$W/programa.log" 2>&1 &
sessao=$!
export DISPLAY=:$numero
janela=""
for _ in $(seq 300); do
  janela=$(xwininfo -root -tree 2>/dev/null | awk '/"Velunda"/ {print $1; exit}')
  [ -n "$janela" ] && break
  sleep 0.2
done
if [ -n "$janela" ]; then
  classe=$(xprop -id "$janela" WM_CLASS 2>/dev/null)
  echo "janela \"Velunda\": $classe"
  grep -q "\"$ID\", \"$ID\"" <<<"$classe" || falha "WM_CLASS não corresponde a StartupWMClass=$ID"
  pid=$(instalados | head -1)
  [ -n "$pid" ] || falha "a janela não é do programa instalado"
  mkdir -p "${VELUNDA_SAIDA:-$W}"
  sleep 2
  import -window root "${VELUNDA_SAIDA:-$W}/pacote-deb-janela.png" 2>/dev/null
else
  falha "nenhuma janela \"Velunda\" apareceu; log: $(cat "$W/programa.log")"
fi
for p in $(instalados); do kill "$p"; done
wait "$sessao" || falha "a sessão do programa não terminou limpa"

com_dpkg --purge velunda || falha "dpkg --purge"
instalado=""
for f in $(cat "$W/conteudo"); do
  [ -d "$f" ] && ! grep -qx "$f" "$W/pastas-novas" && continue
  [ -e "$f" ] && falha "ficou depois da remoção: $f"
done
[ $falhas -eq 0 ] && echo "ok: pacote Debian" || echo "$falhas falha(s)"
[ $falhas -eq 0 ]
