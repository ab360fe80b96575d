#!/usr/bin/env bash
# The update road end to end, with the real release program under Xvfb: version
# A installed per user with the installer, the development service serving what
# the publishing tool wrote, and A updating itself. Runs in a private mount
# namespace, where the service's CA is made a system root by mounting a
# certificate folder over /etc/ssl/certs: the machine's own trust is untouched.
#   atualizacao.sh <pasta de trabalho do preparar.sh> <velunda-servico>
set -uo pipefail
T=$(cd "$1" && pwd) SERVICO=$2
AQUI=$(cd "$(dirname "$0")" && pwd)
RAIZ=$(cd "$AQUI/../.." && pwd)

if [ -z "${VELUNDA_TESTE_DENTRO:-}" ]; then
  [ "$(id -u)" = 0 ] || { echo "SKIP: precisa de root para o namespace de montagem privado"; exit 77; }
  W=$(mktemp -d)
  chmod 755 "$W"
  mkdir -p "$W/home" "$W/run"
  chmod 700 "$W/run"
  # A throwaway person: home, keyring and runtime folder of the test's own.
  env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u DISPLAY -u WAYLAND_DISPLAY \
    -u DBUS_SESSION_BUS_ADDRESS VELUNDA_TESTE_DENTRO=1 W="$W" HOME="$W/home" XDG_RUNTIME_DIR="$W/run" \
    unshare -m --propagation private -- dbus-run-session -- "$0" "$@"
  rc=$?
  rm -rf "$W"
  exit $rc
fi

. "$T/ambiente.sh"
PASTA=$HOME/.local/lib/velunda
falhas=0
falha() { echo "FALHOU: $*"; falhas=$((falhas + 1)); }
pids=()
encerrar() {
  local p
  for p in "${pids[@]+"${pids[@]}"}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]+"${pids[@]}"}"; do wait "$p" 2>/dev/null; done
}
trap encerrar EXIT

printf senha | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
pids+=($!)
. "$RAIZ/ferramentas/tela-virtual.sh"
tela_virtual "$W/xvfb.log" || { echo "sem display virtual:"; cat "$W/xvfb.log"; exit 1; }
pids+=("$TELA_PID")
export DISPLAY=:$TELA_NUMERO

# ---- the service, serving one folder at a time under /download/
servico_pid=""
partidas=0
servir() {
  [ -n "$servico_pid" ] && { kill "$servico_pid"; wait "$servico_pid" 2>/dev/null; }
  partidas=$((partidas + 1))
  SLOG=$W/servico-$partidas.log
  "$SERVICO" --dados "$W/dados" --porta "$PORTA" --downloads "$1" 2>"$SLOG" &
  servico_pid=$!
  pids+=($servico_pid)
  for _ in $(seq 200); do grep -q "pronto em" "$SLOG" && return 0; sleep 0.1; done
  echo "o serviço não ficou pronto:"; cat "$SLOG"; exit 1
}

# ---- what is served in each case
manifesto() {  # <pasta> <versão> <assinatura>
  node -e '
    const fs = require("fs");
    const [pasta, versao, ass, pacote] = process.argv.slice(1);
    const m = JSON.parse(fs.readFileSync(pasta + "/latest.json", "utf8"));
    m.version = versao;
    for (const k of Object.keys(m.platforms)) m.platforms[k].signature = fs.readFileSync(ass, "utf8");
    fs.writeFileSync(pasta + "/latest.json", JSON.stringify(m, null, 2));
  ' "$1" "$2" "$3"
}
NOME_B=$(basename "$PACOTE_B")
for caso in adulterado outra-chave antiga; do
  cp -r "$(dirname "$PACOTE_B")" "$W/$caso"
done
# One byte in the middle of the package changed; signature and manifest kept.
tamanho=$(stat -c %s "$W/adulterado/$NOME_B")
printf '\xff' | dd of="$W/adulterado/$NOME_B" bs=1 seek=$((tamanho / 2)) conv=notrunc status=none
cmp -s "$W/adulterado/$NOME_B" "$PACOTE_B" && { echo "o pacote não foi adulterado"; exit 1; }
# The right package, signed with a key the installed program does not trust.
minisign -S -s "$OUTRA_CHAVE" -m "$W/outra-chave/$NOME_B" -x "$W/outra-chave/$NOME_B.minisig" -t "velunda $VERSAO_B" >/dev/null
manifesto "$W/outra-chave" "$VERSAO_B" "$W/outra-chave/$NOME_B.minisig"
# A manifest offering an older version than the one installed.
manifesto "$W/antiga" 0.1.0 "$W/antiga/$NOME_B.minisig"

# ---- installation A and the program
# Every name, type, mode, size and content of the installation, and what lies
# beside it (an update unpacks next to the folder; nothing may stay there).
retrato() {
  (cd "$PASTA" && find . -printf '%p %y %m %s\n' | sort && find . -type f -exec sha256sum {} + | sort)
  ls -A "$(dirname "$PASTA")"
}
instalar_a() {
  "$RAIZ/empacotamento/instalar-usuario.sh" --remover >/dev/null 2>&1
  "$RAIZ/empacotamento/instalar-usuario.sh" "$PACOTE_A" >/dev/null || { echo "o instalador falhou"; exit 1; }
  retrato > "$W/retrato-a"
}
prog_pid=""
iniciar_a() {
  PLOG=$W/programa-$1.log
  # The command the installer put on the user's PATH.
  "$HOME/.local/bin/velunda" >"$PLOG" 2>&1 &
  prog_pid=$!
  pids+=($prog_pid)
}
parar_a() { kill "$prog_pid" 2>/dev/null; wait "$prog_pid" 2>/dev/null; }
esperar() {  # <segundos> <comando…>: true once the command succeeds
  local fim=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -ge $fim ] && return 1; sleep 0.5; done
}
linha_log() { grep -q '^\[velunda\] atualização: ' "$PLOG"; }
manifesto_lido() { grep -q 'GET /download/latest.json 200' "$SLOG"; }
conferir_intacta() {  # <caso>
  retrato > "$W/retrato-$1"
  cmp -s "$W/retrato-a" "$W/retrato-$1" || { falha "$1: a instalação A mudou"; diff "$W/retrato-a" "$W/retrato-$1" | head; }
  kill -0 "$prog_pid" 2>/dev/null || falha "$1: A não está mais rodando"
  [ "$(readlink "/proc/$prog_pid/exe")" = "$PASTA/velunda" ] || falha "$1: o processo não roda A da pasta instalada"
}

instalar_a
desktop-file-validate "$HOME/.local/share/applications/"*.desktop || falha "entrada do menu instalada inválida"
grep -q "^Exec=\"$PASTA/velunda\" %u\$" "$HOME/.local/share/applications/"*.desktop || falha "Exec não aponta para a pasta instalada"
[ -f "$PASTA/instalacao.vorta" ] || falha "pasta instalada sem a marca de atualização"

# Case 0: the service's CA is not yet a system root. A release build trusts
# only the system's roots, so the manifest is refused.
servir "$(dirname "$PACOTE_B")"
iniciar_a sem-raiz
if esperar 90 linha_log; then
  echo "sem-raiz: $(grep -m1 '^\[velunda\] atualização: ' "$PLOG")"
else
  falha "sem-raiz: nenhuma linha de falha no log"
fi
grep -q "GET /download/" "$SLOG" && falha "sem-raiz: o programa leu do serviço sem confiar no certificado"
conferir_intacta sem-raiz
parar_a

# From here on the service's CA is a system root, for this namespace only.
mkdir -p "$W/certs"
cat /etc/ssl/certs/ca-certificates.crt "$W/dados/ca.pem" > "$W/certs/ca-certificates.crt"
mount --bind "$W/certs" /etc/ssl/certs || { echo "mount falhou"; exit 1; }

# Cases that must leave A installed byte for byte and running.
for caso in antiga adulterado outra-chave; do
  instalar_a
  servir "$W/$caso"
  iniciar_a "$caso"
  if [ "$caso" = antiga ]; then
    esperar 90 manifesto_lido || falha "$caso: o manifesto não foi lido"
    sleep 3
    grep -q "GET /download/$NOME_B" "$SLOG" && falha "$caso: baixou um pacote de versão antiga"
    linha_log && falha "$caso: linha de falha inesperada: $(cat "$PLOG")"
    echo "$caso: manifesto lido, nada baixado"
  else
    if esperar 90 linha_log; then
      echo "$caso: $(grep -m1 '^\[velunda\] atualização: ' "$PLOG")"
    else
      falha "$caso: nenhuma linha de falha no log"
    fi
    grep -q "GET /download/$NOME_B 200" "$SLOG" || falha "$caso: o pacote não foi baixado"
  fi
  conferir_intacta "$caso"
  parar_a
done

# The update: A finds B, downloads, verifies and installs it; the page shows
# the notice; "Reiniciar" relaunches, and B runs from the same folder.
instalar_a
servir "$(dirname "$PACOTE_B")"
iniciar_a sucesso
mkdir -p "$W/b" && tar -xzf "$PACOTE_B" -C "$W/b"
instalada_b() { cmp -s "$PASTA/velunda" "$W/b/velunda" && grep -q "velunda $VERSAO_B" "$PASTA/instalacao.vorta"; }
if esperar 120 instalada_b; then
  echo "sucesso: B instalada em $(basename "$PASTA") ($(cat "$PASTA/instalacao.vorta"))"
  diff -r "$PASTA" "$W/b" >/dev/null || falha "sucesso: a pasta instalada difere do pacote B"
  linha_log && falha "sucesso: linha de falha: $(cat "$PLOG")"
  # The page asks for a ready update when its window gains focus.
  janela=$(xdotool search --name '^Velunda$' | head -1)
  xdotool mousemove 1590 990 sleep 0.3 mousemove 700 450 sleep 0.3
  [ -n "$janela" ] && { xdotool windowfocus "$janela" 2>/dev/null || true; }
  if "$AQUI/acessivel.py" aviso "$VERSAO_B" 60; then
    mkdir -p "${VELUNDA_SAIDA:-$W}"
    import -window root "${VELUNDA_SAIDA:-$W}/aviso-atualizacao.png" 2>/dev/null
    antes=$(stat -L -c %i "/proc/$prog_pid/exe")
    # Pressed through the accessibility bus; the relaunch below is what counts
    # (the press may outrun its own reply when the process is replaced at once).
    "$AQUI/acessivel.py" reiniciar 20
    reiniciada() { [ "$(readlink "/proc/$prog_pid/exe")" = "$PASTA/velunda" ]; }
    if esperar 30 reiniciada; then
      cmp -s "/proc/$prog_pid/exe" "$W/b/velunda" || falha "sucesso: o processo não roda o programa de B"
      [ "$(stat -L -c %i "/proc/$prog_pid/exe")" != "$antes" ] || falha "sucesso: o programa não foi trocado"
      "$AQUI/acessivel.py" janela 60 || falha "sucesso: B não abriu a janela"
      # For people to look at: B's page once it has painted.
      for _ in $(seq 30); do
        import -window root "${VELUNDA_SAIDA:-$W}/depois-de-reiniciar.png" 2>/dev/null
        [ "$(convert "${VELUNDA_SAIDA:-$W}/depois-de-reiniciar.png" -format %k info: 2>/dev/null || echo 0)" -gt 2 ] && break
        sleep 1
      done
      echo "sucesso: B roda da mesma pasta ($(readlink "/proc/$prog_pid/exe"))"
    else
      falha "sucesso: Reiniciar não relançou o programa ($(readlink "/proc/$prog_pid/exe"))"
    fi
  else
    falha "sucesso: a página não mostrou o aviso"
  fi
else
  falha "sucesso: B não foi instalada; log: $(cat "$PLOG")"
fi
parar_a

[ $falhas -eq 0 ] && echo "ok: atualização de ponta a ponta" || echo "$falhas falha(s)"
[ $falhas -eq 0 ]
