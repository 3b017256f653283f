#!/usr/bin/env python3
"""Puts the units of each target into unity-build groups.

A unity build compiles a group of .cpp files as one translation unit.
File-local names (an anonymous namespace, static functions, file-scope types
and using-declarations) then meet the other units' code: the same name twice
fails to compile, and worse, a name one unit calls may bind to another unit's
helper without a word. Two units of a target share no group when one declares
a file-local name that the other mentions at all (locals of the same name
included, so it is cautious), or when one opens a project namespace with a
using-directive at file scope that holds a name the other declares.

Input: lines "<target>\t<source>" (C++ sources of each target). Output: the
CMake commands that put each target in group mode and its units in groups;
a unit left without one compiles on its own.
"""
import collections
import os
import re
import sys

ALLGEMEIN = re.compile(r"^(?:[A-Z][A-Z0-9_]+|__\w+__)$")  # macros, attributes
SCHLUESSELWOERTER = set("""alignas auto bool char char8_t char16_t char32_t const consteval constexpr
    constinit decltype double explicit float inline int long mutable noexcept operator return short signed
    sizeof static struct class typename unsigned void volatile wchar_t""".split())


def ohne_kommentare(text):
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r'R"(\w*)\((?:.|\n)*?\)\1"', '""', text)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(?:\\.|[^'\\\n])+'", "''", text)
    return text


def lokale_namen(text):
    """File-local declarations: (name, kind); kind 'var' for objects and
    functions, 'typ' for types, 'alias' for same-meaning aliases."""
    text = re.sub(r"^[ \t]*#.*(?:\\\n.*)*$", "", ohne_kommentare(text), flags=re.M)
    namen, direktiven = set(), set()
    stapel, satz = [], ""

    def pruefe(satz, definition):
        s = " ".join(satz.split())
        anonym = "anon" in stapel
        global_ = not stapel
        m = re.match(r"using namespace ([\w:]+)$", s)
        if m and (global_ or anonym):
            direktiven.add(m.group(1).split("::")[-1])
            return
        m = re.match(r"namespace (\w+) ?= ?(.*)$", s)
        if m:
            namen.add((m.group(1), "alias=" + m.group(2).replace(" ", "")))
            return
        m = re.match(r"using (\w+) ?= ?(.*)$", s)
        if m and (global_ or anonym):
            namen.add((m.group(1), "alias=" + m.group(2).replace(" ", "")))
            return
        m = re.match(r"(?:template ?<.*> ?)?(?:struct|class|enum class|enum|union) (\w+)(?! ?::)", s)
        if m and (anonym or (global_ and definition)):
            namen.add((m.group(1), "typ"))
            return
        if not anonym and not (global_ and re.match(r"static ", s)):
            return
        if re.match(r"(?:TEST\w*|INSTANTIATE\w*|using|namespace|extern|friend|typedef|static_assert)\b", s):
            return
        m = re.match(r"(?:template ?<.*?> ?)?[\w:<>,\s*&\[\]]*?\b(\w+) ?(?:\(|=|\{|\[|$)", s)
        if m and not ALLGEMEIN.match(m.group(1)) and m.group(1) not in SCHLUESSELWOERTER:
            namen.add((m.group(1), "var"))

    for teil in re.split(r"([{};])", text):
        if teil == "{":
            if re.search(r"\bnamespace\s*$", satz):
                art = "anon"
            elif re.search(r"\bnamespace\s+[\w:]+\s*$", satz) or re.search(r'extern\s*""\s*$', satz):
                art = "ns"
            else:
                art = "block"
                if all(k != "block" for k in stapel):
                    pruefe(satz, True)
            stapel.append(art)
            satz = ""
        elif teil == "}":
            if stapel:
                stapel.pop()
            satz = ""
        elif teil == ";":
            if all(k != "block" for k in stapel):
                pruefe(satz, False)
            satz = ""
        else:
            satz += teil
    return namen, direktiven


def erwaehnte(text):
    """Identifiers the unit mentions unqualified: all of them, and those not
    followed by "::" (a variable or function cannot stand there)."""
    text = ohne_kommentare(text)
    text = re.sub(r"::\s*~?\w+", "::", text)
    text = re.sub(r"(\.|->)\s*~?\w+", " ", text)
    alle = set(re.findall(r"\b[A-Za-z_]\w*\b", text))
    frei = set(re.findall(r"\b([A-Za-z_]\w*)\b(?!\s*::)", text))
    return alle, frei


def main():
    ziele = collections.defaultdict(list)
    for zeile in sys.stdin:
        if "\t" in zeile:
            ziel, quelle = zeile.rstrip("\n").split("\t", 1)
            if quelle.endswith(".cpp") and os.path.isfile(quelle):
                ziele[ziel].append(quelle)
    kopf_cache = {}

    def namensraum_namen(ns, wurzel):
        # Names declared in the project headers that open namespace ns.
        if ns not in kopf_cache:
            menge = set()
            muster = re.compile(r"\bnamespace\s+" + re.escape(ns) + r"\b")
            for ordner, unter, dateien in os.walk(wurzel):
                # Build folders and hidden ones hold no project headers.
                unter[:] = [u for u in unter if not u.startswith((".", "build"))]
                for d in dateien:
                    if d.endswith(".h"):
                        p = os.path.join(ordner, d)
                        t = open(p, errors="replace").read()
                        if muster.search(t):
                            menge |= set(re.findall(r"\b[A-Za-z_]\w*\b", ohne_kommentare(t)))
            kopf_cache[ns] = menge
        return kopf_cache[ns]

    wurzel = sys.argv[1] if len(sys.argv) > 1 else "."
    allein = set()
    gruppe = {}
    # A source in several targets gets one group for all of them: it stays alone.
    zaehler = collections.Counter(q for quellen in ziele.values() for q in set(quellen))
    allein |= {q for q, n in zaehler.items() if n > 1}
    for ziel, quellen in ziele.items():
        quellen = sorted(set(quellen))
        info = {}
        for q in quellen:
            text = open(q, errors="replace").read()
            namen, direktiven = lokale_namen(text)
            alle, frei = erwaehnte(text)
            offen = set()
            for ns in direktiven:
                if ns not in ("std", "chrono_literals", "literals", "string_literals", "testing"):
                    offen |= namensraum_namen(ns, wurzel)
            info[q] = (namen, alle, frei, offen)
            # A test of a fixture from the anonymous namespace: fine alone, but
            # inside another file GCC warns of its linkage (-Wsubobject-linkage).
            # The same for a nested class defined here with a member of a
            # file-local type, and for a coroutine's frame.
            typen = {n for n, art in namen if art == "typ"}
            if any(t in typen for t in re.findall(r"\bTEST_[FP]\s*\(\s*(\w+)", text)):
                allein.add(q)
            elif typen and re.search(r"^\s*(?:class|struct)\s+\w+::\w+", text, flags=re.M):
                allein.add(q)
            elif re.search(r"\bco_(?:await|yield|return)\b", text):
                allein.add(q)

        def trennt(a, b):
            for eigene, fremde in ((a, b), (b, a)):
                namen = info[eigene][0]
                fremde_namen, alle, frei, offen = info[fremde]
                for name, art in namen:
                    if art.startswith("alias="):
                        # The same alias twice is fine; another meaning is not.
                        if any(n == name and k != art for n, k in fremde_namen):
                            return True
                    elif name in (alle if art == "typ" else frei) or name in offen:
                        return True
            return False

        # Greedy colouring: each unit joins the first group it does not clash with.
        gruppen = []
        for q in quellen:
            if q in allein:
                continue
            for i, g in enumerate(gruppen):
                if not any(trennt(q, b) for b in g):
                    g.append(q)
                    break
            else:
                gruppen.append([q])
        for i, g in enumerate(gruppen):
            for q in g:
                gruppe[q] = i
    for ziel in sorted(ziele):
        print(f"set_target_properties({ziel} PROPERTIES UNITY_BUILD_MODE GROUP)")
        for q in sorted(set(ziele[ziel])):
            if q in gruppe and q not in allein:
                print(f'set_source_files_properties("{q}" TARGET_DIRECTORY {ziel} '
                      f"PROPERTIES UNITY_GROUP gruppe{gruppe[q]})")


if __name__ == "__main__":
    main()
