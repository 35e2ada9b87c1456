# Encrypts a workbook as Excel 2007 does (ECMA-376 standard encryption: AES-128, SHA-1
# with 50,000 rounds) into an OLE2 compound file holding EncryptionInfo and
# EncryptedPackage. Usage: encrypt_workbook.py plain.xlsx encrypted.xlsx password
# (Debian's msoffcrypto-tool decrypts but cannot encrypt.)
import sys, struct, hashlib, os, io
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

def std_encrypt(plain, password):
    salt = os.urandom(16)
    h = hashlib.sha1(salt + password.encode("utf-16-le")).digest()
    for i in range(50000):
        h = hashlib.sha1(struct.pack("<I", i) + h).digest()
    h = hashlib.sha1(h + struct.pack("<I", 0)).digest()
    x1 = hashlib.sha1(bytes(b ^ 0x36 for b in h.ljust(64, b"\0"))).digest()
    key = x1[:16]
    enc = lambda d: Cipher(algorithms.AES(key), modes.ECB()).encryptor().update(d)
    verifier = os.urandom(16)
    vhash = hashlib.sha1(verifier).digest().ljust(32, b"\0")
    csp = "Microsoft Enhanced RSA and AES Cryptographic Provider\0".encode("utf-16-le")
    header = struct.pack("<IIIIIIII", 0x24, 0, 0x660E, 0x8004, 128, 0x18, 0, 0) + csp
    info = struct.pack("<HHI", 3, 2, 0x24) + struct.pack("<I", len(header)) + header
    info += struct.pack("<I", 16) + salt + enc(verifier) + struct.pack("<I", 20) + enc(vhash)
    padded = plain + b"\0" * (-len(plain) % 16)
    package = struct.pack("<Q", len(plain)) + enc(padded)
    return info, package

def cfb(streams):
    # streams: [(name, bytes)], small ones (< 4096) in the mini stream.
    SECT, MINI = 512, 64
    ENDC, FREE, FATS = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD
    mini = b""; mini_fat = []; big = []
    entries = []
    for name, data in streams:
        if len(data) < 4096:
            start = len(mini) // MINI
            n = max(1, -(-len(data) // MINI))
            mini_fat += [start + k + 1 for k in range(n - 1)] + [ENDC]
            mini += data.ljust(n * MINI, b"\0")
            entries.append([name, 2, start, len(data), None])
        else:
            entries.append([name, 2, None, len(data), data])
    # Sector layout: FAT, directory, mini FAT, mini stream, big streams.
    sectors = []
    def alloc(data):
        n = max(1, -(-len(data) // SECT)); first = len(sectors)
        for k in range(n): sectors.append(data[k * SECT:(k + 1) * SECT].ljust(SECT, b"\0"))
        return first, n
    nfat = 1
    chains = []
    fat_first = 0; sectors.append(None)  # the FAT, filled last
    dir_data = b""
    dir_first, dir_n = 1, 1; sectors.append(None)
    mf = b"".join(struct.pack("<I", v) for v in mini_fat)
    mf_first, mf_n = alloc(mf.ljust(SECT, b"\xff"))
    ms_first, ms_n = alloc(mini)
    chains += [(dir_first, dir_n), (mf_first, mf_n), (ms_first, ms_n)]
    for e in entries:
        if e[4] is not None:
            f, n = alloc(e[4]); e[2] = f; chains.append((f, n))
    assert len(sectors) <= 128
    fat = [FREE] * 128
    fat[0] = FATS
    for f, n in chains:
        for k in range(n): fat[f + k] = f + k + 1 if k < n - 1 else ENDC
    sectors[0] = b"".join(struct.pack("<I", v) for v in fat)
    def dirent(name, typ, left, right, child, start, size):
        nm = (name + "\0").encode("utf-16-le")
        return (nm.ljust(64, b"\0") + struct.pack("<HBB", len(nm), typ, 1) +
                struct.pack("<III", left, right, child) + b"\0" * 16 + struct.pack("<I", 0) + b"\0" * 16 +
                struct.pack("<II", start, size) + b"\0" * 4)
    NOS = 0xFFFFFFFF
    # Tree: the root's child is the last entry; each entry's left sibling the one before.
    d = dirent("Root Entry", 5, NOS, NOS, len(entries), ms_first, len(mini))
    for i, e in enumerate(entries):
        d += dirent(e[0], 2, i if i > 0 else NOS, NOS, NOS, e[2], e[3])
    sectors[1] = d.ljust(SECT, b"\0")
    hdr = (bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 16 + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6 +
           struct.pack("<IIIIIIIII", 0, nfat, dir_first, 0, 4096, mf_first, mf_n, ENDC, 0) +
           struct.pack("<I", 0) + b"\xff" * (109 * 4 - 4))
    return hdr + b"".join(sectors)

src, dst, pw = sys.argv[1], sys.argv[2], sys.argv[3]
info, package = std_encrypt(open(src, "rb").read(), pw)
# The entries in the order of the compound file's tree: shorter names first.
open(dst, "wb").write(cfb([("EncryptionInfo", info), ("EncryptedPackage", package)]))
