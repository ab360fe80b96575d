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
    partes = []

    def juntar(x):
        try:
            nome = x.get_name() or ''
        except Exception:
            nome = ''
        t = ''
        try:
            ti = x.get_text_iface()
            if ti is not None:
                t = Atspi.Text.get_text(x, 0, Atspi.Text.get_character_count(x)) or ''
        except Exception:
            pass
        partes.append(t.replace('\ufffc', ' ') or nome)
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
        r = condicao()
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

        def aviso():
            b = botao_reiniciar()
            if b is None:
                return None
            t = texto_de(b.get_parent())
            return t if ('Nova versão' in t and versao in t and 'pronta' in t) else None

        t = esperar(aviso, seg)
        print('aviso: ' + t if t else 'sem aviso de atualização com "Reiniciar"')
        return 0 if t else 1
    if cmd == 'reiniciar':
        b = esperar(botao_reiniciar, float(sys.argv[2]))
        if b is None:
            print('sem botão "Reiniciar"')
            return 1
        acao = b.get_action_iface()
        for i in range(acao.get_n_actions()):
            if acao.get_action_name(i) in ('press', 'click', 'activate', 'jump'):
                acao.do_action(i)
                print('"Reiniciar" pressionado')
                return 0
        acao.do_action(0)
        print('"Reiniciar" pressionado')
        return 0
    print('uso: acessivel.py aviso|reiniciar|janela …', file=sys.stderr)
    return 2


sys.exit(main())
