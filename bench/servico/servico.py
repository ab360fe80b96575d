#!/usr/bin/env python3
"""The development service's transport under ordinary and hostile clients.

    servico.py VELUNDA_SERVICO [chamadas=200]

Starts the service on a free port with a throwaway data folder and prints,
each against a baseline from the same run:
- per-call time on one reused HTTP/1.1 connection: GET /api/me (storage and
  the service's lock) against an unknown path (transport and router only);
- a new connection plus GET /api/me beside 1,000 idle connections and 300
  clients trickling a request, against the same on the quiet service;
- resident memory while 4 clients send header lines without end, against
  the memory before.
"""
import json
import os
import re
import shutil
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time

BIN = sys.argv[1]
N = int(sys.argv[2]) if len(sys.argv) > 2 else 200


def rss_mib(pid):
    with open(f'/proc/{pid}/status') as f:
        for linha in f:
            if linha.startswith('VmRSS:'):
                return int(linha.split()[1]) / 1024
    return 0.0


def main():
    dados = tempfile.mkdtemp(prefix='bench-servico-')
    log = open(os.path.join(dados, 'servico.log'), 'w')
    svc = subprocess.Popen([BIN, '--dados', dados, '--porta', '0', '--dev'], stderr=log)
    try:
        porta = None
        for _ in range(600):
            m = re.search(r'pronto em https://localhost:(\d+)/', open(os.path.join(dados, 'servico.log')).read())
            if m:
                porta = int(m.group(1))
                break
            time.sleep(0.05)
        if porta is None:
            sys.exit('o serviço não ficou pronto')
        medir(svc.pid, porta, ssl.create_default_context(cafile=os.path.join(dados, 'ca.pem')))
    finally:
        svc.terminate()
        svc.wait()
        shutil.rmtree(dados, ignore_errors=True)


def medir(pid, porta, ctx):
    def tls():
        s = socket.create_connection(('127.0.0.1', porta))
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return ctx.wrap_socket(s, server_hostname='localhost')

    def pedir(c, metodo, alvo, corpo=b'', cab=None):
        h = f'{metodo} {alvo} HTTP/1.1\r\nHost: localhost\r\n'
        if corpo:
            h += f'Content-Type: application/json\r\nContent-Length: {len(corpo)}\r\n'
        for k, v in (cab or {}).items():
            h += f'{k}: {v}\r\n'
        c.sendall(h.encode() + b'\r\n' + corpo)
        buf = b''
        while b'\r\n\r\n' not in buf:
            d = c.recv(65536)
            if not d:
                raise EOFError('conexão fechada')
            buf += d
        cabecalho, resto = buf.split(b'\r\n\r\n', 1)
        n = int(re.search(rb'(?i)content-length:\s*(\d+)', cabecalho).group(1))
        while len(resto) < n:
            resto += c.recv(65536)
        return int(cabecalho.split()[1]), resto[:n]

    c = tls()
    _, b = pedir(c, 'POST', '/api/dev/entrar',
                 json.dumps({'email': 'marina.duarte@boreal.com.br', 'cliente': 'desktop'}).encode())
    c.close()
    auth = {'Authorization': 'Bearer ' + json.loads(b)['data']['tokens']['accessToken']}

    # Only calls on a connection that already carried one count; a server that
    # closes connections after a few requests is reconnected, untimed.
    def p50_reusada(alvo):
        ts, c = [], None
        while len(ts) < N:
            if c is None:
                c = tls()
                pedir(c, 'GET', alvo, cab=auth)
            t0 = time.perf_counter()
            try:
                pedir(c, 'GET', alvo, cab=auth)
            except (EOFError, OSError):
                c.close()
                c = None
                continue
            ts.append((time.perf_counter() - t0) * 1000)
        c.close()
        return statistics.median(ts)

    me, nada = p50_reusada('/api/me'), p50_reusada('/api/nada-aqui')
    print(f'reused connection, p50 of {N}: GET /api/me {me:.2f} ms, unknown path {nada:.2f} ms '
          f'(ratio {me / nada:.2f}; goal: well under 1 ms on a release build)')

    def nova_e_me(vezes=10):
        ts = []
        for _ in range(vezes):
            t0 = time.perf_counter()
            n = tls()
            st, _ = pedir(n, 'GET', '/api/me', cab=auth)
            n.close()
            ts.append((time.perf_counter() - t0) * 1000)
            if st != 200:
                sys.exit(f'GET /api/me: {st}')
        return statistics.median(ts), max(ts)

    quieto = nova_e_me()
    ociosas = [socket.create_connection(('127.0.0.1', porta)) for _ in range(1000)]
    t0 = time.perf_counter()
    lentas = [tls() for _ in range(300)]
    handshakes = time.perf_counter() - t0
    pedido = b'POST /api/notificacoes/marcar-lidas HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100\r\n\r\n'
    parar = threading.Event()

    def gotejar():
        for k in range(len(pedido)):
            if parar.is_set():
                return
            for s in lentas:
                try:
                    s.send(pedido[k:k + 1])
                except OSError:
                    pass
            parar.wait(0.1)

    th = threading.Thread(target=gotejar)
    th.start()
    time.sleep(0.5)
    cheio = nova_e_me()
    parar.set()
    th.join()
    for s in ociosas + lentas:
        s.close()
    print(f'new connection + GET /api/me: quiet p50 {quieto[0]:.1f} ms (max {quieto[1]:.1f}); beside 1000 idle '
          f'and 300 trickling p50 {cheio[0]:.1f} ms (max {cheio[1]:.1f}); ratio {cheio[0] / quieto[0]:.2f} '
          f'(goal: under 100 ms); the 300 handshakes took {handshakes:.2f} s')

    time.sleep(1)
    antes = rss_mib(pid)
    linha = b'X-i: ' + b'a' * 8000 + b'\r\n'
    enviados = []

    def inundar():
        s = tls()
        s.sendall(b'GET /api/me HTTP/1.1\r\nHost: localhost\r\n')
        n, fim = 0, time.time() + 30
        try:
            while time.time() < fim and n < (256 << 20):
                s.sendall(linha)
                n += len(linha)
        except OSError:
            pass
        enviados.append(n)

    ths = [threading.Thread(target=inundar) for _ in range(4)]
    for t in ths:
        t.start()
    pico = antes
    while any(t.is_alive() for t in ths):
        pico = max(pico, rss_mib(pid))
        time.sleep(0.05)
    print(f'4 clients sending header lines without end: cut after {max(enviados) / 1048576:.1f} MiB at most; '
          f'RSS {antes:.0f} MiB before, peak {pico:.0f} MiB (ratio {pico / antes:.2f}; goal: flat)')


if __name__ == '__main__':
    main()
