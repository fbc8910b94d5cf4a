#!/usr/bin/env python3
"""Drives the player control as a script host would: only ctypes and the C ABI of plyrlink.h.

Usage: control_via_ctypes.py LIBPLYRLINK. PLYRLINK_REGISTRY names the registry file and
PLYRLINK_DEVICE=sim:DIR the simulated player whose memories live in DIR.
"""

import ctypes
import os
import re
import sys
import tempfile
import threading
from ctypes import (CFUNCTYPE, POINTER, Structure, byref, c_char_p, c_double, c_int32,
                    c_uint8, c_uint32, c_void_p)

VT_EMPTY, VT_I2, VT_I4, VT_BOOL, VT_R8, VT_STRING, VT_BYTES = range(7)
BYREF = 0x100
METHOD, PROPERTYGET, PROPERTYPUT = 1, 2, 4
PROGID = b"PLYRLINK.PlyrlinkCtrl.1"
MEMBERS_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "include",
                              "plyrlink_members.h")


def header_numbers(prefix):
    """The names and numbers plyrlink_members.h gives, as a script host would read them."""
    with open(MEMBERS_HEADER, encoding="utf-8") as f:
        return {name: int(number) for name, number in
                re.findall(r"\b" + prefix + r"(\w+) = (-?\d+)", f.read())}


DISPIDS = header_numbers("PLYRLINK_DISPID_")
EVENT_NAMES = {number: name for name, number in header_numbers("PLYRLINK_EVENT_").items()}


class Bound(Structure):
    _fields_ = [("lower_bound", c_int32), ("elements", c_uint32)]


class Variant(Structure):
    _fields_ = [("type", c_int32), ("i4", c_int32), ("r8", c_double), ("str", c_char_p),
                ("bytes", POINTER(c_uint8)), ("bounds", POINTER(Bound)), ("dims", c_uint32)]


EventCallback = CFUNCTYPE(None, c_void_p, c_int32, POINTER(Variant), c_uint32)
MessageCallback = CFUNCTYPE(None, c_void_p, c_char_p, c_char_p)


def python_value(v):
    kind = v.type & ~BYREF
    if kind in (VT_I2, VT_I4):
        return v.i4
    if kind == VT_BOOL:
        return bool(v.i4)
    if kind == VT_R8:
        return v.r8
    if kind == VT_STRING:
        return v.str.decode("utf-8", errors="replace") if v.str else ""
    return None


def variant(value):
    v = Variant()
    if isinstance(value, bool):
        v.type, v.i4 = VT_BOOL, int(value)
    elif isinstance(value, int):
        v.type, v.i4 = VT_I4, value
    elif isinstance(value, float):
        v.type, v.r8 = VT_R8, value
    elif isinstance(value, str):
        v.type, v.str = VT_STRING, value.encode("utf-8")
    return v


def short_output():
    v = Variant()
    v.type = VT_I2 | BYREF
    return v


def byte_array(data):
    v = Variant()
    v.type = VT_BYTES
    v._data = (c_uint8 * len(data))(*data)
    v._bound = Bound(0, len(data))
    v.bytes = ctypes.cast(v._data, POINTER(c_uint8))
    v.bounds = ctypes.pointer(v._bound)
    v.dims = 1
    return v


class Control:
    def __init__(self, lib):
        self.lib = lib
        self.handle = c_void_p()
        check(lib.plyrlink_create(PROGID, byref(self.handle)) == 0, "created by ProgID")
        self.events = []
        self.first_send = threading.Event()
        self._callback = EventCallback(self._on_event)
        cookie = c_int32()
        check(lib.plyrlink_advise(self.handle, self._callback, None, byref(cookie)) == 0,
              "advised")
        self.messages = []
        self._site = MessageCallback(
            lambda _context, text, _caption: self.messages.append(text.decode("utf-8")))
        check(lib.plyrlink_set_site(self.handle, self._site, None) == 0, "site set")

    def _on_event(self, _context, dispid, args, count):
        self.events.append((EVENT_NAMES[dispid], [python_value(args[i]) for i in range(count)]))
        if EVENT_NAMES[dispid] == "OnSend":
            self.first_send.set()

    def dispid(self, name):
        return DISPIDS[name]

    def invoke(self, name, kind, args):
        array = (Variant * max(len(args), 1))(*args)
        result = Variant()
        status = self.lib.plyrlink_invoke(self.handle, self.dispid(name), kind, array, len(args),
                                          byref(result))
        check(status == 0, "%s answered %d" % (name, status))
        for i, arg in enumerate(args):
            if arg.type & BYREF:
                args[i] = array[i]
        return python_value(result)

    def call(self, name, *values):
        return self.invoke(name, METHOD, [variant(v) for v in values])

    def get(self, name):
        return self.invoke(name, PROPERTYGET, [])

    def put(self, name, value):
        self.invoke(name, PROPERTYPUT, [variant(value)])

    def seen(self, event):
        return [args for name, args in self.events if name == event]

    def release(self):
        self.lib.plyrlink_release(self.handle)


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def declare(lib):
    lib.plyrlink_create.argtypes = [c_char_p, POINTER(c_void_p)]
    lib.plyrlink_release.argtypes = [c_void_p]
    lib.plyrlink_release.restype = None
    lib.plyrlink_get_ids_of_names.argtypes = [c_void_p, c_char_p, POINTER(c_int32)]
    lib.plyrlink_invoke.argtypes = [c_void_p, c_int32, c_int32, POINTER(Variant), c_uint32,
                                    POINTER(Variant)]
    lib.plyrlink_advise.argtypes = [c_void_p, EventCallback, c_void_p, POINTER(c_int32)]
    lib.plyrlink_save.argtypes = [c_void_p, POINTER(c_uint8), c_uint32, POINTER(c_uint32)]
    lib.plyrlink_set_site.argtypes = [c_void_p, MessageCallback, c_void_p]
    for name in ("plyrlink_create", "plyrlink_set_site", "plyrlink_get_ids_of_names", "plyrlink_invoke",
                 "plyrlink_advise", "plyrlink_save", "DllRegisterServer", "DllUnregisterServer",
                 "DllCanUnloadNow"):
        getattr(lib, name).restype = c_int32


def stopped_upload(control, pc):
    """The window thread's Stop while a worker thread uploads and reads its events' texts."""
    source = os.path.join(pc, "big.mp3")
    with open(source, "wb") as f:
        f.write(bytes(i % 251 for i in range(8 << 20)))
    check(control.call("RefreshInternalMemory") is True, "internal memory listed")
    control.events.clear()
    control.first_send.clear()
    outcome = []
    worker = threading.Thread(
        target=lambda: outcome.append(control.call("CopyToInternalMemory", source, "BIG.MP3")))
    worker.start()
    check(control.first_send.wait(60), "the upload is under way")
    control.call("Stop")
    control.put("Retry", 0)
    worker.join()
    check(outcome == [False], "the stopped upload fails")
    check(len(control.seen("OnStop")) == 1, "one OnStop")
    check(["Broken by user"] in control.seen("OnMessage"), "Broken by user")


def main():
    lib = ctypes.CDLL(sys.argv[1])
    declare(lib)
    registry = os.environ["PLYRLINK_REGISTRY"]

    check(lib.DllRegisterServer() == 0, "registered")
    with open(registry, encoding="utf-8") as f:
        check("[ProgID PLYRLINK.PlyrlinkCtrl.1]" in f.read(), "ProgID in the registry file")

    control = Control(lib)
    number = c_int32()
    check(lib.plyrlink_get_ids_of_names(control.handle, b"RefreshExternalMemory",
                                        byref(number)) == 0 and
          number.value == DISPIDS["RefreshExternalMemory"], "DISPID of RefreshExternalMemory")
    control.put("USB", True)
    check(control.get("ECP") is False, "USB clears ECP")
    control.put("ConTimeOut", 200)
    check(control.get("ConTimeOut") == 1000, "ConTimeOut raised to 1000")
    control.put("Retry", 1)

    with tempfile.TemporaryDirectory() as pc:
        check(control.call("RefreshExternalMemory") is True, "card listed")
        check(control.call("GetFileCountInExternalMemory") == 0, "empty card")
        song = bytes((i * 7 + i // 251) % 256 for i in range(6000))
        source = os.path.join(pc, "song.mp3")
        with open(source, "wb") as f:
            f.write(song)
        check(control.call("CopyToExternalMemory", source, "Ünïcode song.mp3") is True,
              "copied to the card")
        sends = control.seen("OnSend")
        check(bool(sends) and sends[-1][1] == len(song), "OnSend with the whole size")
        check(bool(control.seen("OnConnected")), "OnConnected")

        check(control.call("RefreshExternalMemory") is True, "card listed again")
        check(control.call("GetFileCountInExternalMemory") == 1, "one file on the card")
        check(control.call("GetFileNameInExternalMemory", 0) == "Ünïcode song.mp3", "long name")
        check(control.call("GetFileSizeInExternalMemory", 0) == len(song), "size")
        date = [variant(0), short_output(), short_output(), short_output()]
        check(control.invoke("GetFileDateInExternalMemory", METHOD, date) is True, "date read")
        check(date[1].i4 >= 1980 and 1 <= date[2].i4 <= 12, "date through outputs")

        back = os.path.join(pc, "back.mp3")
        check(control.call("CopyFromExternalMemory", "Ünïcode song.mp3", back) is True,
              "copied back")
        with open(back, "rb") as f:
            check(f.read() == song, "same bytes back")
        check(bool(control.seen("OnReceive")), "OnReceive")

        stopped_upload(control, pc)

    check(control.invoke("WriteStreamInExternalMemory", METHOD, [byte_array([1])]) is False,
          "one-element stream array refused")
    check(control.messages[-1:] ==
          ["WriteStreamInSmartMedia: The array(0-based) may have at most 512 elements"],
          "stream message shown through the site: %s" % control.messages)
    check(control.call("IsDirectory", 48) is True, "IsDirectory")
    check(not control.seen("OnError"), "no errors: %s" % control.seen("OnError"))

    length = c_uint32()
    lib.plyrlink_save(control.handle, None, 0, byref(length))
    check(length.value >= 82, "saved block of at least 82 bytes")

    control.release()
    check(lib.DllCanUnloadNow() == 0, "module can unload")
    check(lib.DllUnregisterServer() == 0, "unregistered")
    with open(registry, encoding="utf-8") as f:
        check("PLYRLINK.PlyrlinkCtrl.1" not in f.read(), "ProgID removed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
