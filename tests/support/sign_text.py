#!/usr/bin/env python3
"""Signs a text as velmora-publish does, for end-to-end scripts that serve a
hand-made text: KEY.pem NAME FILE writes FILE.sig, one line
"velmora-signature-1 <base64 of r || s>" over "Velmora signature 1", NUL,
NAME, NUL and the file's bytes (ECDSA P-256 with SHA-256, by openssl)."""
import base64
import subprocess
import sys


def der_integers(der):
    """r and s of a DER ECDSA-Sig-Value (a SEQUENCE of two INTEGERs)."""
    if der[0] != 0x30:
        raise ValueError("not a DER sequence")
    at = 2 if der[1] < 0x80 else 2 + (der[1] & 0x7F)
    values = []
    for _ in range(2):
        if der[at] != 0x02:
            raise ValueError("not a DER integer")
        length = der[at + 1]
        values.append(int.from_bytes(der[at + 2:at + 2 + length], "big"))
        at += 2 + length
    return values


def main():
    key, name, path = sys.argv[1:4]
    with open(path, "rb") as text:
        message = b"Velmora signature 1\0" + name.encode() + b"\0" + text.read()
    der = subprocess.run(["openssl", "dgst", "-sha256", "-sign", key], input=message,
                         stdout=subprocess.PIPE, check=True).stdout
    r, s = der_integers(der)
    signature = r.to_bytes(32, "big") + s.to_bytes(32, "big")
    with open(path + ".sig", "wb") as out:
        out.write(b"velmora-signature-1 " + base64.b64encode(signature) + b"\n")


if __name__ == "__main__":
    main()
