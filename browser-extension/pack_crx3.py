#!/usr/bin/env python3
"""Packs the assembled extension folder into a signed CRX3 file.

    pack_crx3.py --key <private key PEM> --dir <extension folder> --out <file.crx>

A CRX3 file is "Cr24", the format version 3 and the header's length (both
32-bit little-endian), a CrxFileHeader protocol buffer, then the ZIP archive.
The header carries the RSA public key (DER) and an RSA-SHA256 signature over
"CRX3 SignedData\\0", the length of the signed header data, the signed header
data (a SignedData buffer holding the id: the first 16 bytes of the SHA-256 of
the public key) and the archive. Signing is left to the openssl command, so
the private key never passes through this script's memory as text.
"""
import argparse
import hashlib
import io
import os
import struct
import subprocess
import sys
import tempfile
import zipfile


def varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def field(number, payload):
    # Length-delimited field (wire type 2).
    return varint((number << 3) | 2) + varint(len(payload)) + payload


def zipped(folder):
    buffer = io.BytesIO()
    # A fixed date and sorted names: the same folder packs to the same archive.
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(root, name)
                info = zipfile.ZipInfo(os.path.relpath(path, folder), date_time=(2020, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o644 << 16
                with open(path, "rb") as source:
                    archive.writestr(info, source.read())
    return buffer.getvalue()


def public_key_der(key):
    return subprocess.run(["openssl", "pkey", "-in", key, "-pubout", "-outform", "DER"],
                          check=True, capture_output=True).stdout


def sign(key, data):
    with tempfile.NamedTemporaryFile() as message:
        message.write(data)
        message.flush()
        return subprocess.run(["openssl", "dgst", "-sha256", "-sign", key, message.name],
                              check=True, capture_output=True).stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--key", required=True)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    public_key = public_key_der(args.key)
    crx_id = hashlib.sha256(public_key).digest()[:16]
    signed_header_data = field(1, crx_id)
    archive = zipped(args.dir)
    signature = sign(args.key, b"CRX3 SignedData\x00" + struct.pack("<I", len(signed_header_data)) +
                     signed_header_data + archive)
    header = field(2, field(1, public_key) + field(2, signature)) + field(10000, signed_header_data)

    partial = args.out + ".part"
    with open(partial, "wb") as out:
        out.write(b"Cr24" + struct.pack("<II", 3, len(header)) + header + archive)
    os.replace(partial, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
