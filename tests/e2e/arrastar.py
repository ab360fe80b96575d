#!/usr/bin/python3
"""Drops a file on a window the way a file manager does, speaking Xdnd (the X
drag-and-drop protocol) from a source window of its own, and prints as JSON
what the target answered:

  aware      the Xdnd version the target announces (None: not a drop site)
  aceitou    whether any XdndStatus said the drop would be taken
  status     how many XdndStatus answers came
  pediu      the data types the target asked for (a taken drop asks for the file)
  terminou   the XdndFinished answer after the drop: None, or whether it says taken

usage: arrastar.py WINDOW_ID X Y [FILE_URI]   (X, Y relative to the window)
"""
import json
import sys
import time

from Xlib import X, Xatom, display
from Xlib.protocol import event

VERSAO = 5


def main():
    alvo_id = int(sys.argv[1], 0)
    rx, ry = int(sys.argv[2]), int(sys.argv[3])
    uri = sys.argv[4] if len(sys.argv) > 4 else "file:///etc/hostname"
    d = display.Display()
    a = lambda nome: d.intern_atom(nome)
    raiz = d.screen().root
    alvo = d.create_resource_object("window", alvo_id)
    fonte = raiz.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)
    tipos = [a("text/uri-list"), a("text/plain")]
    fonte.change_property(a("XdndTypeList"), Xatom.ATOM, 32, tipos)
    fonte.set_selection_owner(a("XdndSelection"), X.CurrentTime)
    d.sync()

    prop = alvo.get_full_property(a("XdndAware"), Xatom.ATOM)
    aware = int(prop.value[0]) if prop and len(prop.value) else None
    r = {"aware": aware, "aceitou": False, "status": 0, "pediu": [], "terminou": None}

    pos = raiz.translate_coords(alvo, rx, ry)  # the point in root coordinates
    ax, ay = pos.x, pos.y

    def enviar(tipo, dados):
        ev = event.ClientMessage(window=alvo, client_type=a(tipo), data=(32, dados))
        alvo.send_event(ev, event_mask=0)
        d.flush()

    def ler_ate(fim):
        while time.time() < fim:
            while d.pending_events():
                ev = d.next_event()
                if ev.type == X.ClientMessage and ev.client_type == a("XdndStatus"):
                    r["status"] += 1
                    if ev.data[1][1] & 1:
                        r["aceitou"] = True
                elif ev.type == X.ClientMessage and ev.client_type == a("XdndFinished"):
                    r["terminou"] = bool(ev.data[1][1] & 1)
                elif ev.type == X.SelectionRequest:
                    r["pediu"].append(d.get_atom_name(ev.target))
                    dado = uri.encode() + b"\r\n"
                    ev.requestor.change_property(ev.property, ev.target, 8, dado)
                    aviso = event.SelectionNotify(time=ev.time, requestor=ev.requestor, selection=ev.selection,
                                                  target=ev.target, property=ev.property)
                    ev.requestor.send_event(aviso)
                    d.flush()
            time.sleep(0.02)

    if aware is not None:
        versao = min(VERSAO, aware)
        enviar("XdndEnter", [fonte.id, (versao << 24) | 1, 0, 0, 0])
        for i in range(3):
            enviar("XdndPosition", [fonte.id, 0, ((ax + i) << 16) | (ay + i), X.CurrentTime, a("XdndActionCopy")])
            ler_ate(time.time() + 0.7)
        enviar("XdndDrop", [fonte.id, 0, X.CurrentTime, 0, 0])
        ler_ate(time.time() + 2.0)
        if r["terminou"] is None:
            enviar("XdndLeave", [fonte.id, 0, 0, 0, 0])
            ler_ate(time.time() + 0.3)
    print(json.dumps(r))


if __name__ == "__main__":
    main()
