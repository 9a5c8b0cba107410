#!/usr/bin/env python3
# Copyright 2026 The vesk Authors
#
# The differential tester's runner: generates the programs of a range of seeds, computes each
# one's expected output, takes it through every path of vesk to the Vulkan device and compares
# every word of the output buffer. See README.md beside this file.
#
#   difftest.py --tool T --start N --count K [--jobs J] [--keep DIR] [--summary FILE]
#   difftest.py --tool T --reduce SEED --path PATH
#
# T is the built vesk_difftest_tool, which makes every translation of a program in one process
# and runs the SPIR-V on the Vulkan device.
#
# Exit codes: 0 when every program agrees on every path; 1 when one does not; 77 when the
# Vulkan device or glslangValidator is missing outside CI (with CI=true that is a failure).

import argparse
import concurrent.futures
import copy
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import program as P  # noqa: E402
from generate import generate  # noqa: E402

PATHS = ['spirv', 'spirv-no-robustness', 'hlsl', 'wgsl', 'spirv-roundtrip', 'naga']
# The processor seconds that the device may take for every path of one program. lavapipe
# compiles each shader with LLVM after inlining every call, which takes several seconds for a
# large program whose calls sit in nested loops; a run that takes longer goes again one path at
# a time, and a path that takes more than PATH_TIMEOUT there hangs.
RUN_TIMEOUT = 60
PATH_TIMEOUT = 240
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NAGA = os.path.join(ROOT, 'bench', 'peer', 'node_modules', 'naga-wasm')


# lavapipe without LLVM's optimization passes: its compile time of a large shader halves, and
# the results are the same (every value the programs compute is exact).
ENV = dict(os.environ, GALLIVM_PERF=os.environ.get('GALLIVM_PERF', 'nopt'))


def sh(cmd, timeout=60):
    """Runs `cmd`. `timeout` counts the processor seconds it may take, not the seconds that pass:
    a machine busy with other work makes a run slower but not a hang. A run that waits without
    computing is stopped after ten times as many seconds on the clock."""
    def limit():
        resource.setrlimit(resource.RLIMIT_CPU, (timeout, timeout + 5))

    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=10 * timeout, env=ENV, preexec_fn=limit)
    except subprocess.TimeoutExpired as e:
        # What the command printed before it timed out comes first.
        done = e.output.decode(errors='replace') if e.output else ''
        return 1, done + 'timed out: ' + ' '.join(cmd)
    out = p.stdout.decode(errors='replace')
    if p.returncode in (-signal.SIGXCPU, -signal.SIGKILL):
        return 1, out + 'timed out: ' + ' '.join(cmd)
    return p.returncode, out


# HLSL's cast of 0 to an array type: `(T[N]...)0`.
ZERO_ARRAY = re.compile(r'\((\w+)((?:\[\d+\])+)\)0(?![\w.])')


def zero_arrays_as_braces(text):
    """`text` with each zero-array cast of scalars, vectors or matrices written as a brace
    list of zeros of its element type, which means the same in an initializer."""

    def braces(elem, dims):
        if not dims:
            mat = re.fullmatch(r'(?:float|int|uint)(\d)x(\d)', elem)
            # glslang folds a second `(floatCxR)0` of a brace list into infinities: a matrix's
            # zero is its constructor of zeros.
            if mat:
                return '%s(%s)' % (elem, ', '.join(['0'] * (int(mat.group(1)) *
                                                            int(mat.group(2)))))
            return '(%s)0' % elem
        return '{' + ', '.join([braces(elem, dims[1:])] * dims[0]) + '}'

    def one(m):
        # Arrays of structures stay as they are.
        if not re.fullmatch(r'(?:bool|float|int|uint)(?:\d(?:x\d)?)?', m.group(1)):
            return m.group(0)
        return braces(m.group(1), [int(d) for d in re.findall(r'\d+', m.group(2))])

    return ZERO_ARRAY.sub(one, text)


class Runner:
    def __init__(self, tool, keep=None, only=None):
        self.tool, self.keep = tool, keep
        # The paths that run on the device, or None for all
        self.only = only
        self.naga = os.path.isdir(NAGA) and shutil.which('node') is not None

    def buffers(self, m):
        out_words = m.out_words()
        lines = ['BUF s 0' + ' 0' * out_words,
                 'BUF s 1 ' + ' '.join(str(w) for w in m.inputs[1]),
                 'BUF u 2 ' + ' '.join(str(w) for w in m.inputs[2])]
        return lines

    def check(self, m, expected, workdir, got_words=None):
        """Runs `m` through every path. Returns {path: (status, detail)}; status is one of
        agree, wrong, refused, invalid, hang, crash, parse, skipped. The words that each path
        that ran gave go into `got_words` when it is a dict."""
        text = m.text()
        res = {}
        wgsl = os.path.join(workdir, 'p.wgsl')
        with open(wgsl, 'w') as f:
            f.write(text)

        def j(name):
            return os.path.join(workdir, name)

        spvs = {}
        rc, log = sh([self.tool, 'all', wgsl, workdir], timeout=120)
        if rc != 0:
            for path in PATHS[:-1]:
                res[path] = ('crash', log.strip()[-3000:])
            return res
        if os.path.exists(j('p.err')):
            for path in PATHS[:-1]:
                res[path] = ('parse', open(j('p.err')).read().strip())
            return res

        def made(path, name):
            if os.path.exists(j(name + '.err')):
                res[path] = ('refused', open(j(name + '.err')).read().strip())
                return False
            if name.endswith('.spv'):
                rc, log = sh(['spirv-val', '--target-env', 'vulkan1.1', j(name)])
                if rc != 0:
                    res[path] = ('invalid', 'spirv-val: ' + log.strip())
                    return False
            spvs[path] = j(name)
            return True

        made('spirv', 'a.spv')
        if getattr(m, 'robust', False):
            res['spirv-no-robustness'] = ('skipped', 'an index out of range, which only '
                                          'robustness defines')
        else:
            made('spirv-no-robustness', 'b.spv')
        if os.path.exists(j('d.wgsl.err')):
            res['wgsl'] = ('refused', open(j('d.wgsl.err')).read().strip())
        else:
            made('wgsl', 'e.spv')
        if 'spirv' in spvs:
            made('spirv-roundtrip', 'f.spv')
        elif 'spirv-roundtrip' not in res:
            res['spirv-roundtrip'] = ('skipped', 'no SPIR-V')
        if made('hlsl', 'c.hlsl'):
            rc, log = sh(['glslangValidator', '-D', '-V', '-S', 'comp', '-e', 'main', j('c.hlsl'),
                          '-o', j('c.spv')])
            if rc > 0 and ZERO_ARRAY.search(open(j('c.hlsl')).read()):
                # glslang does not read the zero-array cast; the same zeros as a brace list
                # it does, where the cast initializes a declaration.
                with open(j('c0.hlsl'), 'w') as f:
                    f.write(zero_arrays_as_braces(open(j('c.hlsl')).read()))
                rc0, log0 = sh(['glslangValidator', '-D', '-V', '-S', 'comp', '-e', 'main',
                                j('c0.hlsl'), '-o', j('c.spv')])
                if rc0 == 0:
                    rc, log = rc0, log0
            if rc < 0:
                res['hlsl'] = ('invalid', 'glslang crashed (signal %d)' % -rc)
                del spvs['hlsl']
            elif rc != 0:
                # The first line that glslang names, for the classification of the fault.
                src = open(j('c.hlsl')).read().splitlines()
                m_line = re.search(r'c\.hlsl:(\d+):', log)
                line = src[int(m_line.group(1)) - 1].strip() if m_line else ''
                res['hlsl'] = ('invalid', 'glslang on [%s]: %s' % (line, log.strip()))
                del spvs['hlsl']
            else:
                spvs['hlsl'] = j('c.spv')
        if not self.naga:
            res['naga'] = ('skipped', 'naga-wasm is not installed')
        if self.only is not None:
            for path in list(spvs):
                if path not in self.only:
                    del spvs[path]
                    res[path] = ('skipped', 'not asked for')
            for path in list(res):
                if path not in self.only:
                    res[path] = ('skipped', 'not asked for')
        jobs = []
        for path, spv in spvs.items():
            jobs.append('JOB %s %s main 1' % (path, spv))
            jobs += self.buffers(m)
            if path == 'hlsl':
                jobs.append('BUF u 30 %d %d 0 0' % (m.out_words() * 4, len(m.inputs[1]) * 4))
            jobs.append('END')
        with open(j('jobs.txt'), 'w') as f:
            f.write('\n'.join(jobs) + '\n')
        if spvs:
            rc, log = sh([self.tool, 'run', j('jobs.txt')], timeout=RUN_TIMEOUT)
            if rc == 77:
                raise SystemExit(77)
            got = {}

            def collect(log):
                for line in log.splitlines():
                    parts = line.split(' ', 2)
                    if len(parts) >= 2 and parts[0] in spvs:
                        got[parts[0]] = parts

            collect(log)
            if 'timed out: ' in log:
                # One path at a time, with longer, for those that the first run did not reach.
                for path in spvs:
                    if path in got:
                        continue
                    at = jobs.index('JOB %s %s main 1' % (path, spvs[path]))
                    one = jobs[at:jobs.index('END', at) + 1]
                    with open(j('job-%s.txt' % path), 'w') as f:
                        f.write('\n'.join(one) + '\n')
                    rc, log = sh([self.tool, 'run', j('job-%s.txt' % path)],
                                 timeout=PATH_TIMEOUT)
                    collect(log)
            for path in spvs:
                parts = got.get(path)
                if parts is None:
                    hang = 'timed out: ' in log
                    res[path] = ('hang' if hang else 'invalid',
                                 'the run gave no result: ' + log[-2000:])
                elif parts[1] != 'OK':
                    res[path] = ('invalid', 'run: ' + ' '.join(parts[2:]))
                else:
                    words = [int(w) for w in parts[2].split()] if len(parts) > 2 else []
                    if got_words is not None:
                        got_words[path] = words
                    if words == expected:
                        res[path] = ('agree', '')
                    else:
                        diff = [i for i in range(max(len(words), len(expected)))
                                if i >= len(words) or i >= len(expected) or
                                words[i] != expected[i]]
                        res[path] = ('wrong', 'words %s: got %s, expected %s' % (
                            diff[:8], [words[i] for i in diff[:8] if i < len(words)],
                            [expected[i] for i in diff[:8] if i < len(expected)]))
            if res.get('hlsl', ('',))[0] == 'wrong' and self.negation_agrees(m, expected, j):
                res['hlsl'] = ('wrong', NEGATION + res['hlsl'][1])
        return res

    def negation_agrees(self, m, expected, j):
        """Whether the HLSL gives the expected words once the negations of unsigned values,
        which the writer writes only for atomicSub() of the u32 atomic `wa`, are written as
        subtractions from 0u. glslang compiles `-(a / b)` of unsigned values as `(-a) / b`
        (the negation moved into the dividend, as if the values were signed)."""
        # The text that glslang compiled: with its zero arrays as brace lists, where it has.
        text = open(j('c0.hlsl') if os.path.exists(j('c0.hlsl')) else j('c.hlsl')).read()
        fixed = re.sub(r'InterlockedAdd\(wa, -', 'InterlockedAdd(wa, 0u - ', text)
        if fixed == text:
            return False
        with open(j('c2.hlsl'), 'w') as f:
            f.write(fixed)
        rc, _ = sh(['glslangValidator', '-D', '-V', '-S', 'comp', '-e', 'main', j('c2.hlsl'),
                    '-o', j('c2.spv')])
        if rc != 0:
            return False
        job = ['JOB hlsl %s main 1' % j('c2.spv')] + self.buffers(m) + [
            'BUF u 30 %d %d 0 0' % (m.out_words() * 4, len(m.inputs[1]) * 4), 'END']
        with open(j('job-negation.txt'), 'w') as f:
            f.write('\n'.join(job) + '\n')
        rc, log = sh([self.tool, 'run', j('job-negation.txt')], timeout=PATH_TIMEOUT)
        for line in log.splitlines():
            parts = line.split(' ', 2)
            if parts[:2] == ['hlsl', 'OK']:
                return [int(w) for w in parts[2].split()] == expected
        return False


# The limits of the judges that the README lists: (name, path, status, pattern of the
# detail). A disagreement that matches one is counted under its name and does not fail the
# run: the path is not judged on that program.
KNOWN = [
    ('glslang-zero-array-cast', 'hlsl', 'invalid', r'glslang on \[.*\((\w+)(\[\d+\])+\)0'),
    ('glslang-crash', 'hlsl', 'invalid', r'^glslang crashed'),
    ('glslang-negated-unsigned-division', 'hlsl', 'wrong', r'^glslang negates'),
]
NEGATION = ('glslang negates the dividend of an unsigned division in place of the quotient '
            '(the words agree once the negation is a subtraction from 0u): ')

# The refusals that the README's list of what vesk does not do names: (name, path, pattern
# of the message). A refusal that matches none is a fault, since every program is valid.
LISTED = [
    ('override', None, r'override-expressions should have been removed'),
]

# What a path's status counts as in the totals.
VESK_WRONG = ('wrong', 'invalid', 'hang', 'crash', 'parse')


def classify(path, status, detail):
    """The name of the judge's limit that a disagreement is, or None."""
    for name, p, st, pattern in KNOWN:
        if p == path and st == status and re.search(pattern, detail):
            return name
    return None


def listed_rule(path, detail):
    """The name of the listed rule that a refusal follows, or None."""
    for name, p, pattern in LISTED:
        if p in (None, path) and re.search(pattern, detail):
            return name
    return None


def totals(results):
    """The counts of a run: `results` maps each seed to {path: (status, detail, words)}."""
    t = {'programs': len(results), 'agreements': 0, 'vesk wrong': {}, 'refused, listed': 0,
         'refused, not listed': 0, 'reference wrong': 0, 'judge limits': {}}
    for seed, res in results.items():
        judged = {}
        bad = False
        for path, (status, detail, words) in res.items():
            if status == 'skipped':
                continue
            known = classify(path, status, detail)
            if known:
                t['judge limits'][known] = t['judge limits'].get(known, 0) + 1
                continue
            if status == 'refused':
                key = 'refused, listed' if listed_rule(path, detail) else 'refused, not listed'
                t[key] += 1
                bad = bad or key == 'refused, not listed'
                continue
            if status in VESK_WRONG:
                bad = True
            judged[path] = (status, words)
        ran = [w for st, w in judged.values() if st in ('agree', 'wrong')]
        # Every path that ran gave the same words, and not the evaluator's: the evaluator is
        # the one that is wrong (or the front end that every path shares).
        if len(ran) >= 2 and len(ran) == len(judged) and all(w == ran[0] for w in ran) and \
                all(st == 'wrong' for st, _ in judged.values()):
            t['reference wrong'] += 1
            continue
        for path, (status, _) in judged.items():
            if status in VESK_WRONG:
                t['vesk wrong'][path] = t['vesk wrong'].get(path, 0) + 1
        if not bad:
            t['agreements'] += 1
    return t


def print_totals(t):
    print('programs: %d' % t['programs'])
    print('agreements (every judged path gives the evaluator\'s words): %d' % t['agreements'])
    wrong = t['vesk wrong']
    print('vesk wrong: %d (%s)' % (sum(wrong.values()), ', '.join(
        '%s %d' % (p, wrong[p]) for p in PATHS if p in wrong) or 'no path'))
    print('refused with a listed rule: %d' % t['refused, listed'])
    print('refused without one: %d' % t['refused, not listed'])
    print('reference wrong (every path agrees with the others, not with the evaluator): %d' %
          t['reference wrong'])
    limits = t['judge limits']
    print('not judged, a judge\'s limit: %s' % (', '.join(
        '%s %d' % (k, limits[k]) for k in sorted(limits)) or 'none'))


def run_seed(runner, seed):
    m, expected = generate(seed)
    workdir = tempfile.mkdtemp(prefix='vesk-difftest-')
    try:
        words = {}
        res = runner.check(m, expected, workdir, words)
        return seed, {p: (st, d, words.get(p)) for p, (st, d) in res.items()}
    finally:
        if runner.keep:
            dest = os.path.join(runner.keep, str(seed))
            shutil.rmtree(dest, ignore_errors=True)
            shutil.copytree(workdir, dest)
        shutil.rmtree(workdir, ignore_errors=True)


# -------------------------------------------------------------------------------- reducer
def slots(node, out, seen):
    """Every place in `node`'s tree that holds a statement list or an expression: (holder,
    key) pairs, holder being a list or an object."""
    if id(node) in seen:
        return
    seen.add(id(node))
    items = node.__dict__.items() if hasattr(node, '__dict__') else []
    for k, v in items:
        if k in ('decl', 'fn', 'ty', 'counter', 'value'):
            continue
        if isinstance(v, list):
            if v and all(isinstance(x, P.Stmt) for x in v):
                out.append((v, None))
            for i, x in enumerate(v):
                if isinstance(x, (P.Expr, P.Stmt)):
                    if isinstance(x, P.Expr):
                        out.append((v, i))
                    slots(x, out, seen)
                elif isinstance(x, tuple):
                    for y in x:
                        if isinstance(y, list):
                            if y and all(isinstance(z, P.Stmt) for z in y):
                                out.append((y, None))
                            for z in y:
                                slots(z, out, seen)
        elif isinstance(v, (P.Expr, P.Stmt)):
            if isinstance(v, P.Expr) and k not in ('lhs', 'lv', 'ptr'):
                out.append((node, k))
            slots(v, out, seen)


def simple_of(t):
    if isinstance(t, P.Scalar):
        return P.Lit(t, P.zero(t) if t != P.U32 else 1)
    if isinstance(t, (P.Vec, P.Mat, P.Arr, P.Struct)):
        return P.Construct(t, [])
    return None


def candidates(m):
    """Smaller variants of `m`, as functions that apply themselves to a copy."""
    roots = [fn for fn in m.functions] + [m.phases]
    sl = []
    seen = set()
    for fn in m.functions:
        sl.append((fn.body, None))
        slots(fn, sl, seen)
    for ph in m.phases:
        sl.append((ph, None))
        for s in ph:
            slots(s, sl, seen)
    del roots
    out = []
    for fi in range(len(m.functions)):
        out.append(('drop-fn', fi))
    for gi in range(len(m.globals)):
        out.append(('drop-global', gi))
    for si in range(len(m.structs)):
        out.append(('drop-struct', si))
    for n, (holder, key) in enumerate(sl):
        if key is None:
            for i in range(len(holder)):
                out.append(('drop-stmt', n, i))
        else:
            out.append(('simplify', n))
    return out, sl


def apply(m, cand):
    m2 = copy.deepcopy(m)
    _, sl = candidates(m2)
    kind = cand[0]
    if kind == 'drop-fn':
        del m2.functions[cand[1]]
    elif kind == 'drop-global':
        if m2.globals[cand[1]][0].name in ('out', 'inp', 'ub'):
            return None
        del m2.globals[cand[1]]
    elif kind == 'drop-struct':
        if m2.structs[cand[1]].name in ('In', 'U'):
            return None
        del m2.structs[cand[1]]
    elif kind == 'drop-stmt':
        holder, _ = sl[cand[1]]
        if cand[2] >= len(holder):
            return None
        if isinstance(holder[cand[2]], P.Jump) and holder[cand[2]].kind == 'return' and \
                cand[2] == len(holder) - 1 and any(holder is fn.body for fn in m2.functions):
            return None
        del holder[cand[2]]
    else:
        holder, key = sl[cand[1]]
        old = holder[key] if isinstance(holder, list) else getattr(holder, key)
        if isinstance(old, (P.Lit, P.AddrOf)) or old is None:
            return None
        if isinstance(old, P.Construct) and not old.args:
            return None
        new = simple_of(old.ty)
        if new is None:
            return None
        if isinstance(holder, list):
            holder[key] = new
        else:
            setattr(holder, key, new)
    return m2


def reduce(runner, m, path, status):
    """Shrinks `m` while `path` still ends in `status` and the SPIR-V path still agrees."""

    def still_fails(cand):
        try:
            expected = cand.evaluate()
        except Exception:  # noqa: BLE001 - any fault of a broken candidate rejects it
            return False
        work = tempfile.mkdtemp(prefix='vesk-difftest-reduce-')
        try:
            res = runner.check(cand, expected, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        if res.get(path, ('',))[0] != status:
            return False
        return path == 'spirv' or res.get('spirv', ('',))[0] == 'agree'

    # Each pass tries every candidate once, from the end, keeping each one that still fails;
    # the indices of those before it stay the same.
    changed = True
    while changed:
        changed = False
        cands, _ = candidates(m)
        for cand in reversed(cands):
            m2 = apply(m, cand)
            if m2 is not None and still_fails(m2):
                m = m2
                changed = True
    return m


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--tool', required=True)
    ap.add_argument('--start', type=int, default=0)
    ap.add_argument('--count', type=int, default=100)
    ap.add_argument('--jobs', type=int, default=os.cpu_count())
    ap.add_argument('--keep')
    ap.add_argument('--reduce', type=int)
    ap.add_argument('--path')
    ap.add_argument('--summary', help='a file for one line per program and path')
    ap.add_argument('--seeds', help='a file of seeds, one a line, in place of the range')
    ap.add_argument('--only', help='the paths to judge, separated by commas')
    ap.add_argument('--filed', help='a file of faults found and filed but not yet mended: '
                    'lines of SEED PATH NAME, whose disagreements do not fail the run')
    args = ap.parse_args()
    ci = os.environ.get('CI') == 'true'
    if shutil.which('glslangValidator') is None or shutil.which('spirv-val') is None:
        print('glslangValidator or spirv-val not found')
        return 1 if ci else 77
    runner = Runner(args.tool, args.keep, args.only.split(',') if args.only else None)
    if args.reduce is not None:
        m, expected = generate(args.reduce)
        work = tempfile.mkdtemp()
        status = runner.check(m, expected, work)[args.path][0]
        shutil.rmtree(work)
        small = reduce(runner, m, args.path, status)
        print(small.text())
        print('// %s: %s' % (args.path, status))
        return 0
    if not runner.naga:
        print('path naga: skipped, naga-wasm is not installed (npm ci in bench/peer)')
    filed = {}
    if args.filed:
        for line in open(args.filed):
            parts = line.split('#')[0].split()
            if len(parts) == 3:
                filed[(int(parts[0]), parts[1])] = parts[2]
    seeds = range(args.start, args.start + args.count)
    if args.seeds:
        seeds = [int(x) for x in open(args.seeds).read().split()]
    counts = {}
    results = {}
    failures = []
    mended = []
    summary = open(args.summary, 'w') if args.summary else None
    try:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futs = [pool.submit(run_seed, runner, s)
                    for s in seeds]
            for fut in concurrent.futures.as_completed(futs):
                seed, res = fut.result()
                results[seed] = res
                for path, (status, detail, _) in sorted(res.items()):
                    known = classify(path, status, detail) if status not in (
                        'agree', 'skipped') else None
                    if status == 'refused' and known is None:
                        rule = listed_rule(path, detail)
                        known = rule and 'listed:' + rule
                    if known is None and status not in ('agree', 'skipped'):
                        known = filed.get((seed, path))
                    elif status == 'agree' and (seed, path) in filed:
                        mended.append((seed, path, filed[(seed, path)]))
                    shown = status if known is None else 'known:' + known
                    counts[(path, shown)] = counts.get((path, shown), 0) + 1
                    if summary:
                        summary.write('%d %s %s %s\n' % (seed, path, shown,
                                                         detail.replace('\n', ' | ')[:3000]))
                        summary.flush()
                    if status not in ('agree', 'skipped') and known is None:
                        failures.append((seed, path, status, detail))
    except SystemExit as e:
        if e.code == 77:
            print('no Vulkan device')
            return 1 if ci else 77
        raise
    for seed, path, status, detail in sorted(failures)[:40]:
        print('seed %d, %s: %s: %s' % (seed, path, status, detail[:600]))
    for seed, path, name in sorted(mended):
        print('seed %d, %s: agrees now; %s can leave the list of filed faults' % (seed, path,
                                                                             name))
    for (path, status), n in sorted(counts.items()):
        print('%-20s %-8s %d' % (path, status, n))
    print_totals(totals(results))
    print('%d passed, %d failed' % (len(seeds) - len({f[0] for f in failures}),
                                    len({f[0] for f in failures})))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
