#!/usr/bin/env python3
"""Writes the diphone list (portug.dfn): every pair of phonemes that our rules make
inside a word of the word list, every pair a word's last phoneme forms with a word's
first phoneme (also after the r and z that join words), and each phoneme beside silence.

  make_dfn.py --sabia BUILD/sabia --data DATA_DIR [--words FILE] > portug.dfn
"""
import argparse
import subprocess
import sys

PHONEMES = ("_ a an @ b d e ee en f g h i in j k l lh m m2 n nh o on oo p r r2 rr s s2 t u un "
            "v w x y z").split()


def words_phonemes(sabia, data, words):
    text = " , ".join(words)
    res = subprocess.run([sabia, "--phonemes", "--data", data], input=text.encode("utf-8"),
                         capture_output=True, check=True)
    cur = None
    for line in res.stdout.decode("utf-8").split("\n"):
        if line.startswith(";"):
            cur = []
            continue
        if cur is None:
            continue
        if line == "" or line.startswith("_"):
            if cur:
                yield cur
            cur = None
            continue
        name = line.lstrip(">\u00a8")
        if name:
            cur.append(name)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sabia", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--words", default="/usr/share/dict/brazilian")
    args = ap.parse_args()
    with open(args.words, encoding="utf-8") as f:
        words = sorted({w.strip() for w in f if w.strip().isalpha()})
    pairs, firsts, lasts = set(), set(), set()
    for ph in words_phonemes(args.sabia, args.data, words):
        firsts.add(ph[0])
        lasts.add(ph[-1])
        for a, b in zip(ph, ph[1:]):
            pairs.add((a, b))
    # Words join: a final r2/s2 becomes r/z before a vowel.
    lasts |= {"r", "z"}
    for a in lasts:
        for b in firsts:
            pairs.add((a, b))
    for p in PHONEMES:
        pairs.add(("_", p))
        pairs.add((p, "_"))
    known = set(PHONEMES)
    out = sys.stdout
    out.write("; Diphones of the br4 phoneme set that Portuguese words make (tools/accuracy/make_dfn.py).\n")
    for a, b in sorted(pairs):
        if a in known and b in known:
            out.write("%s %s\n" % (a, b))


if __name__ == "__main__":
    main()
