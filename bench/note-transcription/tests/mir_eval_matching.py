#!/usr/bin/python3
"""The bench's figures on two clips against mir_eval.transcription's on the
same notes: the bench writes its estimated notes, mir_eval scores them against
the annotation, and every figure must agree to the bench's printed precision.
Exit 77 (skipped) without mir_eval or the development set."""

import os
import re
import subprocess
import sys

CLIPS = ["solfege_1011", "solfege_407"]  # a tuning clip and a check clip
# (name printed by the bench, onset tolerance, offset ratio, figure)
FIGURES = [
    ("P@50", 0.05, None, 0), ("R@50", 0.05, None, 1), ("F1@50", 0.05, None, 2),
    ("P@150", 0.15, None, 0), ("R@150", 0.15, None, 1), ("F1@150", 0.15, None, 2),
    ("F1+offset", 0.05, 0.2, 2),
]
PRINTED = 0.0005 + 1e-9  # the bench prints three decimals


def read_notes(path):
    import numpy as np
    rows = [line.split() for line in open(path) if line.strip()]
    intervals = np.array([[float(r[0]), float(r[1])] for r in rows]).reshape(-1, 2)
    pitches = np.array([440.0 * 2.0 ** ((float(r[2]) - 69.0) / 12.0) for r in rows])
    return intervals, pitches


def main():
    bench, devset, out = sys.argv[1:4]
    try:
        import mir_eval.transcription
    except ImportError:
        print("mir_eval is not installed")
        return 77
    if not all(os.path.exists(os.path.join(devset, c + ".flac")) for c in CLIPS):
        print("the development set is missing")
        return 77
    run = subprocess.run([bench, "--devset", devset, "--detector", "yin", "--clips", ",".join(CLIPS),
                          "--notes-out", out], capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stdout, run.stderr)
        return 1
    failures = 0
    for clip in CLIPS:
        line = next(l for l in run.stdout.splitlines() if l.startswith("yin " + clip + " "))
        printed = {m.group(1): float(m.group(2)) for m in re.finditer(r"(\S+) (-?[0-9.]+)", line)}
        ref_i, ref_p = read_notes(os.path.join(devset, clip + ".notes"))
        est_i, est_p = read_notes(os.path.join(out, "yin", clip + ".notes"))
        for name, onset, ratio, which in FIGURES:
            theirs = mir_eval.transcription.precision_recall_f1_overlap(
                ref_i, ref_p, est_i, est_p, onset_tolerance=onset, offset_ratio=ratio)[which]
            ok = abs(printed[name] - theirs) <= PRINTED
            failures += not ok
            print(f"{clip} {name}: bench {printed[name]:.3f} mir_eval {theirs:.4f} {'ok' if ok else 'DIFFERS'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
