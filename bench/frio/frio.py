"""Cold start over a slow link, driven through velunda-ponte (the host's real
command layer, gateway, session store and HTTP client, without a window).

The development service listens on a port of this namespace's loopback; a
relay on the build's service port forwards to it, holding every piece half
the round trip in each direction, and counts connections: each is one TLS
handshake. The home's reads are the ones the page makes once signed in: the
session status (/api/me with the counters and the home seeded), then the
home record, the team panel, the menu counters and the notifications, in
parallel.

    python3 frio.py PONTE SERVICO PASTA_DA_CA RTT_MS RUNS

PASTA_DA_CA holds the development CA the ponte's build trusts (ca.pem and
ca-chave.pem); the service signs its certificate with it.
"""
import asyncio
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PORTA_PROGRAMA = 8443  # the development build's service origin
PORTA_SERVICO = 9443
PESSOA = "beatriz.lima@boreal.com.br"
LEITURAS_INICIO = ["/api/inicio", "/api/painel", "/api/nav/contadores", "/api/notificacoes?limite=20"]


class Elo:
    """TCP relay that delays each direction by `atraso` seconds."""

    def __init__(self, atraso):
        self.atraso = atraso
        self.conexoes = 0
        self.laco = asyncio.new_event_loop()
        pronto = threading.Event()
        threading.Thread(target=self._rodar, args=(pronto,), daemon=True).start()
        pronto.wait()

    def _rodar(self, pronto):
        asyncio.set_event_loop(self.laco)
        srv = self.laco.run_until_complete(
            asyncio.start_server(self._tratar, "127.0.0.1", PORTA_PROGRAMA))
        pronto.set()
        self.laco.run_forever()

    async def _tratar(self, r, w):
        self.conexoes += 1
        try:
            ur, uw = await asyncio.open_connection("127.0.0.1", PORTA_SERVICO)
        except OSError:
            w.close()
            return
        await asyncio.gather(self._canal(r, uw), self._canal(ur, w), return_exceptions=True)

    async def _canal(self, r, w):
        laco = asyncio.get_running_loop()
        fila = asyncio.Queue()

        async def escrever():
            while True:
                quando, dados = await fila.get()
                espera = quando - laco.time()
                if espera > 0:
                    await asyncio.sleep(espera)
                if not dados:
                    w.close()
                    return
                w.write(dados)
                await w.drain()

        tarefa = asyncio.ensure_future(escrever())
        try:
            while True:
                dados = await r.read(65536)
                fila.put_nowait((laco.time() + self.atraso, dados))
                if not dados:
                    break
        except OSError:
            fila.put_nowait((laco.time() + self.atraso, b""))
        await tarefa


class Ponte:
    def __init__(self, exe, log):
        self.t0 = time.monotonic()
        self.p = subprocess.Popen([exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log,
                                  text=True, bufsize=1)
        self.n = 0

    def enviar(self, cmd, args=None):
        self.n += 1
        self.p.stdin.write(json.dumps({"id": self.n, "cmd": cmd, "args": args or {}}) + "\n")
        self.p.stdin.flush()
        return self.n

    def ler(self, path):
        return self.enviar("api_request", {"method": "GET", "path": path, "body": None, "idempotencyKey": None})

    def esperar(self, ids):
        """Answers of `ids`, with the time each came (seconds since launch)."""
        faltam, r = set(ids), {}
        while faltam:
            linha = self.p.stdout.readline()
            if not linha:
                raise RuntimeError("velunda-ponte saiu")
            j = json.loads(linha)
            if j.get("id") in faltam:
                faltam.discard(j["id"])
                r[j["id"]] = (time.monotonic() - self.t0, j)
        return r

    def fechar(self):
        self.p.stdin.close()
        self.p.wait(timeout=30)


def falhou(resposta):
    j = resposta[1]
    if "erro" in j:
        return str(j["erro"])
    st = j["ok"].get("status") if isinstance(j["ok"], dict) else None
    return None if st is None or 200 <= st < 300 else "status %s" % st


def main():
    ponte, servico, ca_dev = sys.argv[1:4]
    rtt_ms, execucoes = float(sys.argv[4]), int(sys.argv[5])
    tmp = tempfile.mkdtemp(prefix="velunda-frio-")
    log = open(os.path.join(tmp, "log.txt"), "w")
    dados = os.path.join(tmp, "dados")
    os.makedirs(dados)
    if not os.path.exists(os.path.join(ca_dev, "ca.pem")):
        sys.exit("falta %s/ca.pem: rode o serviço da build uma vez (./dev run)" % ca_dev)
    for f in ("ca.pem", "ca-chave.pem"):
        shutil.copy(os.path.join(ca_dev, f), dados)
    srv = subprocess.Popen([servico, "--dev", "--dados", dados, "--porta", str(PORTA_SERVICO)],
                           stdout=log, stderr=log)
    try:
        for _ in range(3000):
            try:
                socket.create_connection(("127.0.0.1", PORTA_SERVICO), timeout=1).close()
                break
            except OSError:
                time.sleep(0.01)
        elo = Elo(rtt_ms / 2000.0)
        entrada, inicio, frio_info, frio_me, frio_tudo, frio_conexoes, quente = [], [], [], [], [], [], []
        for _ in range(execucoes):
            # Signed out, nothing open: the sign-in screen's state.
            p = Ponte(ponte, log)
            p.esperar([p.enviar("auth_sair")])
            p.fechar()
            p = Ponte(ponte, log)
            p.esperar([p.enviar("auth_status")])
            c0 = elo.conexoes
            r = p.esperar([p.enviar("auth_dev_entrar", {"email": PESSOA})])
            if any(falhou(v) for v in r.values()):
                sys.exit("entrar falhou: %s" % list(r.values()))
            c1 = elo.conexoes
            ids = [p.ler("/api/me?incluir=contadores,inicio,painel")] + [p.ler(c) for c in LEITURAS_INICIO]
            r = p.esperar(ids)
            erros = [falhou(v) for v in r.values() if falhou(v)]
            if erros:
                sys.exit("leituras do início falharam: %s" % erros)
            c2 = elo.conexoes
            p.fechar()
            entrada.append(c1 - c0)
            inicio.append(c2 - c1)

            # Launch with the stored session: the preload's /api/me brings the
            # home's record; the page then reads the rest in parallel.
            c3 = elo.conexoes
            p = Ponte(ponte, log)
            info, status = p.enviar("app_info"), p.enviar("auth_status")
            r = p.esperar([info, status])
            t_me = r[status][0]
            if not r[status][1].get("ok", {}).get("logado"):
                sys.exit("a sessão guardada não valeu: %s" % r[status][1])
            frio_info.append(r[info][0] * 1000)
            r = p.esperar([p.ler(c) for c in LEITURAS_INICIO])
            t_tudo = max(v[0] for v in r.values())
            frio_conexoes.append(elo.conexoes - c3)
            # The same session read again on the warm connection: one round
            # trip plus the service's own time, the part no client can save.
            antes = time.monotonic()
            p.esperar([p.ler("/api/me?incluir=contadores,inicio,painel")])
            quente.append((time.monotonic() - antes) * 1000)
            p.fechar()
            frio_me.append(t_me * 1000)
            frio_tudo.append(t_tudo * 1000)

        piso_me = 3 * rtt_ms    # TCP, TLS 1.3, /api/me
        piso_tudo = 4 * rtt_ms  # and one round of parallel reads
        print("round trip %.0f ms (relay on loopback, %.1f ms each way), %d runs" % (rtt_ms, rtt_ms / 2, execucoes))
        print("TLS handshakes per sign-in: %s (median %g)" % (entrada, statistics.median(entrada)))
        print("TLS handshakes per home load (%d parallel reads): %s (median %g)"
              % (1 + len(LEITURAS_INICIO), inicio, statistics.median(inicio)))
        print("TLS handshakes per launch with a stored session: %s (median %g)"
              % (frio_conexoes, statistics.median(frio_conexoes)))
        print("launch to app_info (no network: the process's own start): median %.0f ms"
              % statistics.median(frio_info))
        print("the session read again on the warm connection: median %.0f ms (1 round trip + the service's time)"
              % statistics.median(quente))
        m = statistics.median(frio_me)
        print("launch to session status with the home's record: median %.0f ms, floor %.0f ms (TCP+TLS+/api/me), "
              "ratio %.2f" % (m, piso_me, m / piso_me))
        t = statistics.median(frio_tudo)
        print("launch to every home read: median %.0f ms, floor %.0f ms (+1 round of parallel reads), ratio %.2f"
              % (t, piso_tudo, t / piso_tudo))
    finally:
        srv.terminate()
        srv.wait(timeout=30)
        log.close()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
