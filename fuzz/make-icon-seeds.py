#!/usr/bin/env python3
"""Writes the seed corpus of the website icon fuzz target (fuzz/corpus/website_icon).

Small icons of each format a site may serve (PNG, GIF, JPEG, ICO holding a
bitmap or a PNG), the shapes whose header and picture disagree: a GIF whose
logical screen is far larger than its frame, an ICO whose directory understates
the PNG it holds; and PNGs whose small size hides a large read: a 1 by 1 picture
with thirty compressed text chunks of nearly 8 MB each (zTXt, iTXt, and inside
an ICO), image data far beyond what its size needs, and a damaged CRC; and a
progressive JPEG whose last scan is repeated until the file reaches the body
cap, each copy another pass over the whole picture; and a GIF whose LZW codes,
up to the body cap, each name the longest string the table holds, which its
decoder expands in full past the frame's end.
"""
import base64
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "website_icon")

# An 8 by 8 red JPEG, as Qt writes it at quality 30.
JPEG = bytes.fromhex(
    "ffd8ffe000104a46494600010101006400640000ffdb0043001b12141714111b1716171e1c1b2028422b28252528513a3d30426055"
    "65645f555d5b6a7899816a7190735b5d85b586909ea3abadab6780bcc9baa6c799a8aba4ffdb0043011c1e1e2823284e2b2b4ea46e"
    "5d6ea4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4"
    "a4ffc00011080008000803012200021101031101ffc4001f0000010501010101010100000000000000000102030405060708090a0b"
    "ffc400b5100002010303020403050504040000017d01020300041105122131410613516107227114328191a1082342b1c11552d1f0"
    "2433627282090a161718191a25262728292a3435363738393a434445464748494a535455565758595a636465666768696a73747576"
    "7778797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6"
    "d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9faffc4001f0100030101010101010101010000000000000102030405060708"
    "090a0bffc400b51100020102040403040705040400010277000102031104052131061241510761711322328108144291a1b1c10923"
    "3352f0156272d10a162434e125f11718191a262728292a35363738393a434445464748494a535455565758595a636465666768696a"
    "737475767778797a82838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9ca"
    "d2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9faffda000c03010002110311003f00a745145739eb9fffd9"
)

# A 1024 by 1024 progressive JPEG of one colour, as Qt writes it at quality 30
# (ten scans; the last, an AC refinement of 12 bytes, ends 2 bytes before EOI).
PROGRESSIVE_JPEG = zlib.decompress(base64.b64decode(
    "eNrt2b1Lw0AYx/HnyVXtIHgn0QwpwRcKB1mcBQlUKOhQcOhUgg4VoUNBXBzjoJND1y4uBikERxdxEBHE/8CXpf/JeZGCWGyLq/6+"
    "ny15SG59OPNi+iS3q1tVYmZqWmTeaZP8eddzle8tekHJX9KVUJfLemd9Y62yV99v7tbjRuu4e9I67Bw14tObs87FZXadHSR3z7dX"
    "T91eluYf4VIQ6FVdC8Na2o7b6a8zD6SKBSqQ4BVyFAvF5pEW7FHpeyJ/zD88fqNZweRIIYk4OU8IIYQQQggh9E+as2uCK4e3hL7d"
    "Eop2d+Aph/L9wlXDE/efE4I5YpoZM+F8TYz8y3Q0+Mvoc0TLdmKwuZCwb6QhAAAAAAAAAAAAAAD4c8bfSsiJtxJywq1EPsHm9QPe"
    "3m7D"
))


def repeated_last_scan(jpeg, limit=256 * 1024):
    """The JPEG with its last scan repeated as often as fits within `limit` bytes."""
    last = jpeg[jpeg.rindex(b"\xff\xda") : -2]
    copies = (limit - len(jpeg)) // len(last)
    return jpeg[:-2] + last * copies + jpeg[-2:]


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, rgba=(20, 120, 40, 255), extra=b"", image_data=None):
    """extra: chunks placed between the header and the image data."""
    row = b"\x00" + bytes(rgba) * width
    raw = zlib.compress(row * height, 9) if image_data is None else image_data
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", raw) + chunk(b"IEND", b"")


# The decoder inflates a text chunk up to 8,000,000 bytes.
TEXT = zlib.compress(b"a" * 7_990_000, 9)
ZTXT = chunk(b"zTXt", b"Comment\x00\x00" + TEXT)
ITXT = chunk(b"iTXt", b"Comment\x00\x01\x00en\x00\x00" + TEXT)

# Ancillary chunks an ordinary icon may carry: text, gamma, a colour profile, animation control.
ANCILLARY = (
    chunk(b"tEXt", b"Software\x00seed")
    + chunk(b"gAMA", struct.pack(">I", 45455))
    + chunk(b"iCCP", b"icc\x00\x00" + zlib.compress(b"\x00" * 128))
    + chunk(b"acTL", struct.pack(">II", 1, 0))
    + chunk(b"fcTL", struct.pack(">IIIIIHHBB", 0, 16, 16, 0, 0, 1, 10, 0, 0))
)


def stored_png(width, height, depth, colour_type, interlace, extra=b""):
    """A picture of zeros whose image data is stored, not compressed: the most an encoder writes."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    if not interlace:
        passes = [(0, 0, 1, 1)]
    raw = b""
    for x0, y0, dx, dy in passes:
        w = max(0, (width - x0 + dx - 1) // dx)
        h = max(0, (height - y0 + dy - 1) // dy)
        if w and h:
            raw += (b"\x00" * (1 + (w * channels * depth + 7) // 8)) * h
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", zlib.compress(raw, 0))
            + chunk(b"IEND", b""))


def damaged_crc(data):
    """The last byte of the IDAT chunk's CRC flipped."""
    at = data.index(b"IEND") - 4 - 1
    return data[:at] + bytes([data[at] ^ 0xFF]) + data[at + 1 :]


def gif(screen_w, screen_h, left=0, top=0, w=1, h=1, extension=False):
    out = b"GIF89a" + struct.pack("<HHBBB", screen_w, screen_h, 0x80, 0, 0)
    out += b"\xff\x00\x00\x00\x00\x00"  # global colours: red, black
    if extension:
        out += b"!\xf9\x04\x00\x00\x00\x00\x00"  # graphic control
    out += b"," + struct.pack("<HHHHB", left, top, w, h, 0)
    out += b"\x02\x02\x44\x01\x00"  # LZW data of one pixel
    return out + b";"


def gif_of_longest_codes(side=16, limit=256 * 1024):
    """A side by side GIF whose codes first grow the LZW table by one entry each
    (every code names the entry being made), then, the table full, repeat its
    longest string (4091 pixels) up to `limit` bytes: 700 million pixels."""
    lzw = 2
    clear, end = 1 << lzw, (1 << lzw) + 1
    bits, nbits, data = 0, 0, bytearray()
    code_size, next_code, growth = lzw + 1, clear + 2, 2 * clear

    def put(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += code_size
        while nbits >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    head = b"GIF89a" + struct.pack("<HHBBB", side, side, 0x81, 0, 0) + bytes(12)
    head += b"," + struct.pack("<HHHHB", 0, 0, side, side, 0) + bytes([lzw])
    budget = (limit - len(head) - 2) * 255 // 256 - 4
    put(clear)
    put(0)
    while len(data) < budget:
        if next_code < 4096:
            put(next_code)
            next_code += 1
            if next_code >= growth and growth < 4096:
                growth *= 2
                code_size += 1
        else:
            put(4095)
    put(end)
    if nbits:
        data.append(bits & 0xFF)
    blocks = b"".join(bytes([len(data[i : i + 255])]) + data[i : i + 255] for i in range(0, len(data), 255))
    return head + blocks + b"\x00;"


def ico(entries):
    """entries: (directory side, picture bytes)."""
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    pictures = b""
    for side, picture in entries:
        out += struct.pack("<BBBBHHII", side & 0xFF, side & 0xFF, 0, 0, 1, 32, len(picture), offset + len(pictures))
        pictures += picture
    return out + pictures


def bitmap(side):
    """A 32-bit DIB as icons hold it: the height counts the AND mask too."""
    header = struct.pack("<IiiHHIIiiII", 40, side, side * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"\x28\x78\x14\xff" * side * side
    mask_row = ((side + 31) // 32) * 4
    return header + pixels + b"\x00" * mask_row * side


SEEDS = {
    "png-16": png(16, 16),
    "png-wide": png(60, 12),
    "gif-1x1": gif(1, 1, extension=True),
    "gif-screen-larger-than-frame": gif(40, 30, 5, 5),
    "gif-screen-3000-frame-1": gif(3000, 3000),
    "gif-frame-past-screen": gif(4, 4, 10, 10),
    "gif-16-longest-lzw-codes": gif_of_longest_codes(),
    "jpeg-8": JPEG,
    "jpeg-progressive-1024": PROGRESSIVE_JPEG,
    "jpeg-progressive-1024-last-scan-21000": repeated_last_scan(PROGRESSIVE_JPEG),
    "ico-bitmap-16": ico([(16, bitmap(16))]),
    "ico-png-32": ico([(32, png(32, 32))]),
    "ico-two-entries": ico([(16, bitmap(16)), (0, png(64, 64))]),
    "ico-says-16-holds-png-1100": ico([(16, png(1100, 1100))]),
    "png-1-30-ztxt": png(1, 1, extra=ZTXT * 30),
    "png-1-30-itxt": png(1, 1, extra=ITXT * 30),
    "ico-png-1-30-ztxt": ico([(1, png(1, 1, extra=ZTXT * 30))]),
    "png-16-ancillary": png(16, 16, extra=ANCILLARY),
    "png-1-idat-200k": png(1, 1, image_data=zlib.compress(b"\x00" * 5) + b"\x00" * 200_000),
    "png-16-damaged-crc": damaged_crc(png(16, 16)),
    "png-33x17-rgba16-interlaced-stored": stored_png(33, 17, 16, 6, 1),
    "png-13x7-grey1-stored": stored_png(13, 7, 1, 0, 0),
    "png-9x9-palette4-trns-interlaced-stored": stored_png(
        9, 9, 4, 3, 1, extra=chunk(b"PLTE", b"\x10\x80\x20" * 16) + chunk(b"tRNS", b"\x80")),
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print(f"{len(SEEDS)} seeds in {OUT}")
