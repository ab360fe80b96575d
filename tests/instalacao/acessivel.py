#!/usr/bin/python3
# Reads the real window through the accessibility bus (AT-SPI), as assistive
# technology does: waits for the update notice and presses its button.
#   acessivel.py aviso <versão> <segundos>     the notice naming the version, with "Reiniciar"
#   acessivel.py reiniciar <segundos>          presses "Reiniciar"
#   acessivel.py janela <segundos>             a window titled "Velunda"
import sys
import time

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402


def filhos(o):
    try:
        n = o.get_child_count()
    except Exception:
        return []
    out = []
    for i in range(n):
        try:
            c = o.get_child_at_index(i)
        except Exception:
            continue
        if c is not None:
            out.append(c)
    return out


def percorrer(o, visitar, prof=0):
    if prof > 60:
        return None
    r = visitar(o)
    if r is not None:
        return r
    for c in filhos(o):
        r = percorrer(c, visitar, prof + 1)
        if r is not None:
            return r
    return None


def texto_de(o):
    """The text under `o` that the accessibility tree exposes (names and text)."""
    partes = []

    def juntar(x):
        try:
            partes.append(x.get_name() or '')
            n = Atspi.Text.get_character_count(x)
            partes.append((Atspi.Text.get_text(x, 0, n) or '').replace('\ufffc', ' '))
        except Exception:
            pass  # no text interface
        return None

    percorrer(o, juntar)
    return ' '.join(' '.join(partes).split())


def janelas():
    d = Atspi.get_desktop(0)
    for app in filhos(d):
        for f in filhos(app):
            try:
                if f.get_role_name() == 'frame' and f.get_name() == 'Velunda':
                    yield f
            except Exception:
                continue


def botao_reiniciar():
    for f in janelas():
        def achar(o):
            try:
                if o.get_role_name() == 'push button' and o.get_name() == 'Reiniciar':
                    return o
            except Exception:
                return None
            return None
        b = percorrer(f, achar)
        if b is not None:
            return b
    return None


def esperar(condicao, segundos):
    fim = time.time() + segundos
    while time.time() < fim:
        try:
            r = condicao()
        except Exception:
            r = None  # a busy web process may miss the bus's reply time: ask again
        if r:
            return r
        time.sleep(0.5)
    return None


def main():
    cmd = sys.argv[1]
    if cmd == 'janela':
        ok = esperar(lambda: next(janelas(), None), float(sys.argv[2]))
        print('janela "Velunda"' if ok else 'sem janela "Velunda"')
        return 0 if ok else 1
    if cmd == 'aviso':
        versao, seg = sys.argv[2], float(sys.argv[3])

        # The notice is a status region holding "Reiniciar" and "Depois". Its
        # sentence is checked too when the web view exposes it as text (WebKitGTK
        # 2.50 gives that region no text interface).
        def aviso():
            b = botao_reiniciar()
            if b is None:
                return None
            regiao = b.get_parent()
            if regiao is None or regiao.get_role_name() != 'status bar':
                return None
            nomes = [c.get_name() for c in filhos(regiao)]
            if 'Depois' not in nomes:
                return None
            t = texto_de(regiao)
            if 'Nova versão' in t and versao not in t:
                return None  # a notice for another version
            return t

        t = esperar(aviso, seg)
        print('aviso na região de status: ' + t if t else 'sem aviso de atualização com "Reiniciar"')
        return 0 if t else 1
    if cmd == 'reiniciar':
        def pressionar():
            b = botao_reiniciar()
            if b is None:
                return None
            nomes = [Atspi.Action.get_action_name(b, i) for i in range(Atspi.Action.get_n_actions(b))]
            indice = next((i for i, n in enumerate(nomes) if n in ('press', 'click', 'activate')), 0)
            Atspi.Action.do_action(b, indice)
            return nomes[indice] if nomes else 'ação 0'

        acao = esperar(pressionar, float(sys.argv[2]))
        print('"Reiniciar" pressionado (%s)' % acao if acao else 'sem botão "Reiniciar"')
        return 0 if acao else 1
    print('uso: acessivel.py aviso|reiniciar|janela …', file=sys.stderr)
    return 2


sys.exit(main())
