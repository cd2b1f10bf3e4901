#!/usr/bin/env python3
"""Build step of the Windows tier's host tests: reads the WebView2 SDK's WebView2.h and writes, for each
interface named, a class Stub_<Interface> that implements every method of the interface and of the
interfaces it extends with E_NOTIMPL, IUnknown's three aside. A fake derives from a stub and overrides
only the methods the host uses. Usage: make_stubs.py <WebView2.h> <output.h> <Interface>..."""
import os
import re
import sys

INTERFACE = re.compile(
    r'MIDL_INTERFACE\("[^"]+"\)\s*(\w+)\s*:\s*public\s+(\w+)\s*\{\s*public:(.*?)\n\s*\};', re.S)
METHOD = re.compile(r'virtual\s+(?:/\*.*?\*/\s*)?HRESULT\s+STDMETHODCALLTYPE\s+(\w+)\s*\((.*?)\)\s*=\s*0;', re.S)
COMMENT = re.compile(r'/\*.*?\*/', re.S)


def main():
    header, target, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(header, encoding="utf-8", errors="replace") as f:
        text = f.read()
    interfaces = {}
    for name, base, body in INTERFACE.findall(text):
        methods = [(m, " ".join(COMMENT.sub("", p).split())) for m, p in METHOD.findall(body)]
        interfaces[name] = (base, methods)
    out = ["// Generated from WebView2.h by make_stubs.py; do not edit.\n#pragma once\n#include \"WebView2.h\"\n\n"]
    for name in names:
        if name not in interfaces:
            sys.exit(f"make_stubs: {name} is not in {header}")
        chain, at = [], name
        while at in interfaces:
            chain.append(at)
            at = interfaces[at][0]
        out.append(f"class Stub_{name} : public {name} {{\n public:\n")
        for interface in reversed(chain):
            for method, params in interfaces[interface][1]:
                out.append(f"  HRESULT STDMETHODCALLTYPE {method}({params}) override {{ return E_NOTIMPL; }}\n")
        out.append("};\n\n")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "w") as f:
        f.write("".join(out))


if __name__ == "__main__":
    main()
