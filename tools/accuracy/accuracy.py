#!/usr/bin/env python3
"""Accuracy of the engine's transcription against espeak-ng pt-br.

Figures over a sample of the wbrazilian word list:
  stress agreement: share of words whose stressed vowel is the one espeak-ng stresses (the
  two transcriptions are aligned phoneme by phoneme, so that a vowel one of them reads as a
  glide does not shift the count);
  phoneme error rate: edit distance between our phonemes (sabia --phonemes) and espeak-ng's
  phonemes mapped to br4 names (espeak_br4.tsv), over the length of espeak-ng's.

  accuracy.py --sabia BUILD/sabia [--data DIR] [--sample N] [--seed S]
              [--min-stress PCT] [--max-per PCT] [--errors N] [--words FILE]
Exit status 1 when a threshold given is missed.
"""
import argparse
import collections
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import espeak_phonemes  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
VOWELS = {"a", "an", "@", "e", "ee", "en", "i", "in", "o", "oo", "on", "u", "un"}
NASAL = {"a": "an", "&": "an", "e": "en", "E": "en", "i": "in", "o": "on", "O": "on", "u": "un"}
CONSONANT_START = set("pbtdkgfvszmnlSZxhR*r")


def load_map():
    table = {}
    with open(os.path.join(HERE, "espeak_br4.tsv"), encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            src, dst = line.rstrip("\n").split("\t")
            table[src] = [] if dst == "-" else dst.split()
    return table


MAP = load_map()
KEYS = sorted(MAP, key=len, reverse=True)


def espeak_to_br4(text):
    """espeak-ng -x text of one word -> (br4 phonemes, index of the stressed phoneme or None)."""
    out, stress = [], None
    i = 0
    s = text.replace(" ", "")
    while i < len(s):
        c = s[i]
        if c == "'":
            out.append("'")
            i += 1
            continue
        if c == ",":
            i += 1
            continue
        # eIN before a consonant inside the word is a plain nasal e (tempo); before
        # the final s of a plural it is the diphthong of -em (homens, viagens).
        if (s.startswith("eIm", i) or s.startswith("eIN", i)) and i + 3 < len(s) and \
                s[i + 3] in CONSONANT_START and s[i + 3:] not in ("s", "s#", "z"):
            out.append("en")
            i += 3
            continue
        if s.startswith("eIN", i):
            final = i + 3 >= len(s) or s[i + 3:] in ("s", "s#", "z")
            out += ["en"] + (["y"] if final else [])
            i += 3
            continue
        # vowel + "~" or + "N" not before a vowel: nasal vowel
        if c in NASAL and i + 1 < len(s) and (s[i + 1] == "~" or (
                s[i + 1] == "N" and (i + 2 >= len(s) or s[i + 2] not in "a&eEiIoOuUy"))):
            if not s.startswith("&U~", i) and not s.startswith("&~", i):
                out.append(NASAL[c])
                i += 2
                continue
        for k in KEYS:
            if s.startswith(k, i):
                if k == "*":
                    nxt = s[i + 1] if i + 1 < len(s) else ""
                    out.append("r2" if (nxt == "" or nxt in CONSONANT_START or nxt in "@-") else "r")
                else:
                    out += MAP[k]
                i += len(k)
                break
        else:
            if c != "#":
                out.append("?" + c)
            i += 1
    out = _coda(out)
    if "'" in out:
        stress = out.index("'")
        out.remove("'")
    return out, stress


VOICED = {"b", "d", "g", "j", "l", "m", "n", "v"}
NASAL_VOWELS = {"an", "en", "in", "on", "un", "@"}
ORAL_TO_NASAL = {"a": "an", "e": "en", "i": "in", "o": "on", "u": "un"}
ALL_VOWELS = VOWELS | {"y", "w"}


def prev_any(res):
    return any(q != "'" for q in res)


def _coda(ph):
    res = []
    for j, p in enumerate(ph):
        rest = [q for q in ph[j + 1:] if q != "'"]
        nxt = rest[0] if rest else None
        if p == "'":
            res.append(p)
            continue
        before_cons = nxt is None or nxt not in ALL_VOWELS
        if p == "l" and before_cons and prev_any(res):
            p = "w"  # espeak-ng's dark l at a syllable's end; Brazilians say w
        if p == "z" and nxt in VOICED and prev_any(res):
            pass  # a coda s before a voiced consonant is voiced: mesmo, desde
        elif p in ("s", "z") and before_cons and prev_any(res):
            p = "s2"
        prev = [q for q in res if q != "'"]
        if p in ("m", "n") and prev and before_cons:
            if prev[-1] in NASAL_VOWELS:
                continue
            if prev[-1] in ORAL_TO_NASAL and nxt is not None:
                k = max(i for i, q in enumerate(res) if q != "'")
                res[k] = ORAL_TO_NASAL[res[k]]  # espeak's "om", "im" before a consonant
                continue
        res.append(p)
    return res


def clean(ph):
    return ph.lstrip(">\xa8¨")


def nucleus_of(phs, k):
    """The syllable nucleus that carries the stress mark at phoneme k: the marked
    vowel; for a glide after a vowel, that vowel; for a consonant, the next vowel."""
    if k is None or not phs:
        return None
    k = min(k, len(phs) - 1)
    if phs[k] in VOWELS:
        return k
    if phs[k] in ("y", "w"):
        if k > 0 and phs[k - 1] in VOWELS:
            return k - 1
        if not (k + 1 < len(phs) and phs[k + 1] in VOWELS):
            return k  # a final unstressed vowel written y/w
    for j in range(k, len(phs)):
        if phs[j] in VOWELS:
            return j
    return k


SIMILAR = [{"u", "w"}, {"i", "y"}, {"e", "ee"}, {"o", "oo"}, {"s", "s2", "z"}, {"r", "r2"}]


def _cost(a, b):
    if a == b:
        return 0.0
    for group in SIMILAR:
        if a in group and b in group:
            return 0.5
    return 1.0


def align(a, b):
    """Index map from a to b along a least-cost alignment (None where a phoneme of a
    has no partner)."""
    n, m = len(a), len(b)
    d = [[0.0] * (m + 1) for _ in range(n + 1)]
    for i in range(1, n + 1):
        d[i][0] = i
    for j in range(1, m + 1):
        d[0][j] = j
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            d[i][j] = min(d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + _cost(a[i - 1], b[j - 1]))
    mapping = [None] * n
    i, j = n, m
    while i > 0 and j > 0:
        if d[i][j] == d[i - 1][j - 1] + _cost(a[i - 1], b[j - 1]):
            mapping[i - 1] = j - 1
            i, j = i - 1, j - 1
        elif d[i][j] == d[i - 1][j] + 1:
            i -= 1
        else:
            j -= 1
    return mapping


def stress_agrees(ph, st, ref, rst):
    a = nucleus_of(ph, st)
    b = nucleus_of(ref, rst)
    if a is None or b is None:
        # Whether a word of one syllable is stressed is a matter of the phrase
        # (clitics: o, de, que, num), not of which syllable: only a word of more
        # syllables disagrees by having none.
        return (a is None and b is None) or sum(p in VOWELS for p in ref) <= 1
    return align(ph, ref)[a] == b


def ours(sabia, data, words):
    """sabia --phonemes for many words at once: word -> (phonemes, stressed index)."""
    text = " , ".join(words)
    args = [sabia, "--phonemes"] + (["--data", data] if data else [])
    res = subprocess.run(args, input=text.encode("utf-8"), capture_output=True, check=True)
    result = {}
    token, phs, stress = None, [], None
    for line in res.stdout.decode("utf-8").split("\n"):
        if line.startswith(";") and len(line) >= 5 and line[4] == "|":
            token, phs, stress = line[5:], [], None
            continue
        if token is None:
            continue
        if line == "":
            if token and token not in result:
                result[token] = (phs, stress)
            token = None
            continue
        if line.startswith("_"):
            token = None
            continue
        if line.startswith(">") and stress is None:
            stress = len(phs)
        name = clean(line)
        if name:
            phs.append(name)
    return result


def edit_distance(a, b):
    prev = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        cur = [i] + [0] * len(b)
        for j, y in enumerate(b, 1):
            cur[j] = min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (x != y))
        prev = cur
    return prev[-1]


def sentence_words(sabia, data, sentences):
    """sabia --phonemes on each sentence: (word, phonemes, stressed index) for every
    alphabetic token, in the context of its sentence."""
    items = []
    for sentence in sentences:
        args = [sabia, "--phonemes"] + (["--data", data] if data else [])
        res = subprocess.run(args, input=sentence.encode("utf-8"), capture_output=True, check=True)
        token, phs, stress = None, [], None
        for line in res.stdout.decode("utf-8").split("\n"):
            if line.startswith(";") and len(line) >= 5 and line[4] == "|":
                token, phs, stress = line[5:], [], None
                continue
            if token is None:
                continue
            if line == "" or line.startswith("_"):
                if token and token.isalpha():
                    items.append((token.lower(), phs, stress))
                token = None
                continue
            if line.startswith(">") and stress is None:
                stress = len(phs)
            name = clean(line)
            if name:
                phs.append(name)
    return items


def in_context(items):
    """espeak-ng's -x text of each word as it reads the words together, or None for
    each when its words do not line up with ours. In a phrase espeak-ng leaves some
    words with a secondary stress only: that stress stands for the word's stress."""
    texts = espeak_phonemes.phonemes(" ".join(w for w, _, _ in items)).split()
    if len(texts) != len(items):
        return [None] * len(items)
    out = []
    for t in texts:
        if "'" not in t and "," in t:
            k = t.rindex(",")
            t = t[:k] + "'" + t[k + 1:]
        out.append(t)
    return out


def compare(items, excluded, errors_wanted, dump, contexts=None):
    """Figures over (word, our phonemes, our stressed index) items; contexts, when
    given, holds espeak-ng's text of each word in its sentence."""
    n = agree = exact = 0
    errs = total = 0
    bad = []
    left_out = collections.Counter()
    unknown = collections.Counter()
    for k, (w, ph, st) in enumerate(items):
        if w in excluded:
            left_out[w] += 1
            continue
        ref_text = (contexts[k] if contexts else None) or espeak_phonemes.phonemes(w)
        ref, rst = espeak_to_br4(ref_text)
        for p in ref:
            if p.startswith("?"):
                unknown[p] += 1
        n += 1
        # A word espeak-ng leaves unstressed agrees with a word we leave unstressed.
        same = stress_agrees(ph, st, ref, rst)
        agree += same
        d = edit_distance(ph, ref)
        exact += same and d == 0
        errs += d
        total += len(ref)
        if d or not same:
            bad.append((w, " ".join(ph), " ".join(ref), st, rst, ref_text))
        if dump:
            dump.write("%s\t%s\t%s\t%s\t%s\n" % (w, " ".join(ph), " ".join(ref), st, rst))
    if not n:
        print("no words compared")
        return None
    stress_pct = 100.0 * agree / n
    per = 100.0 * errs / max(total, 1)
    print("words: %d" % n)
    print("stress agreement: %.2f %%" % stress_pct)
    print("exact word match: %.2f %%" % (100.0 * exact / n))
    print("phoneme error rate: %.2f %%" % per)
    if left_out:
        print("left out (espeak-ng wrong): %d: %s" % (sum(left_out.values()), " ".join(sorted(left_out))))
    if unknown:
        print("unmapped espeak symbols:", dict(unknown.most_common(10)))
    for row in bad[:errors_wanted]:
        print("%-20s ours: %-30s espeak: %-30s stress %s/%s  (%s)" % row)
    return stress_pct, per


def load_excluded(path):
    words = set()
    if path:
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.split("#", 1)[0].strip()
                if line:
                    words.add(line.split()[0].lower())
    return words


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sabia", required=True)
    ap.add_argument("--data", default="")
    ap.add_argument("--words", default="/usr/share/dict/brazilian")
    ap.add_argument("--sample", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=8)
    ap.add_argument("--sentences", help="a file of sentences, one a line: words read in context")
    ap.add_argument("--exclude", default=os.path.join(HERE, "espeak_wrong.txt"),
                    help="words where espeak-ng itself is wrong, left out of the figures")
    ap.add_argument("--min-stress", type=float)
    ap.add_argument("--max-per", type=float)
    ap.add_argument("--errors", type=int, default=0, help="show this many differing words")
    ap.add_argument("--dump", help="write word, ours, espeak per line to this file")
    args = ap.parse_args()
    excluded = load_excluded(args.exclude if os.path.exists(args.exclude) else "")
    dump = open(args.dump, "w", encoding="utf-8") if args.dump else None

    if args.sentences:
        with open(args.sentences, encoding="utf-8") as f:
            sentences = [l.strip() for l in f if l.strip() and not l.startswith("#")]
        items, contexts = [], []
        for sentence in sentences:
            words = sentence_words(args.sabia, args.data, [sentence])
            items += words
            contexts += in_context(words)
    else:
        with open(args.words, encoding="utf-8") as f:
            words = [w.strip() for w in f]
        # Plain lower-case words: names and words with apostrophes or hyphens are left out.
        words = [w for w in words if w and w.isalpha() and w == w.lower()]
        words = sorted(set(words))
        if args.sample and args.sample < len(words):
            words = random.Random(args.seed).sample(words, args.sample)
        mine = ours(args.sabia, args.data, words)
        items = [(w,) + mine[w] for w in words if w in mine]
        contexts = None
    figures = compare(items, excluded, args.errors, dump, contexts)
    if figures is None:
        return 1
    stress_pct, per = figures
    ok = True
    if args.min_stress is not None and stress_pct < args.min_stress:
        print("stress agreement below %.2f %%" % args.min_stress)
        ok = False
    if args.max_per is not None and per > args.max_per:
        print("phoneme error rate above %.2f %%" % args.max_per)
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
