#!/usr/bin/env python3
"""Signs OUT_DIR/NAME as it stands with a P-256 private key, writing
OUT_DIR/NAME.sig the way velmora-publish does: what a publisher's tool
would have signed, for texts the publisher cannot make itself (a manifest
whose expiry has passed)."""
import base64
import sys

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.asymmetric.utils import decode_dss_signature


def main():
    key_path, out_dir, name = sys.argv[1:4]
    with open(key_path, "rb") as f:
        key = serialization.load_pem_private_key(f.read(), password=None)
    with open(f"{out_dir}/{name}", "rb") as f:
        text = f.read()
    message = b"Velmora signature 1\0" + name.encode() + b"\0" + text
    r, s = decode_dss_signature(key.sign(message, ec.ECDSA(hashes.SHA256())))
    signature = r.to_bytes(32, "big") + s.to_bytes(32, "big")
    with open(f"{out_dir}/{name}.sig", "wb") as f:
        f.write(b"velmora-signature-1 " + base64.b64encode(signature) + b"\n")


if __name__ == "__main__":
    main()
