#!/usr/bin/env python3
# Copyright 2026 The vesk Authors
#
# The differential tester's evaluator against programs whose output words were worked out by
# hand: each case builds a small program in the representation of program.py and names the
# words it must give. A case that gives other words is a fault of the evaluator, which would
# otherwise blame the compiler.

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from program import (  # noqa: E402
    BOOL, F32, I32, U32, AddrOf, Access, Arr, Assign, Atomic, AtomicOp, Binary, Builtin, Call,
    CallStmt, Construct, Convert, Decl, Deref, Function, Ident, If, Jump, Lit, Logical, Loop,
    Mat, Member, Module, Struct, Switch, Vec, VarDecl, encode_words)

INT_MIN = -(1 << 31)


class Prog:
    """A program of `invocations` invocations whose input holds `h` (of type `h_ty`), the
    words `a` and the run-time sized `v`; emit() adds one output word per invocation."""

    def __init__(self, a=(0, 0, 0, 0), v=(0,), h_ty=U32, h=0, invocations=1):
        self.m = m = Module()
        m.invocations = invocations
        self.out = Decl('out', 'storage', Arr(U32, None))
        self.out.binding, self.out.access = 0, 'read_write'
        in_ty = Struct('In', [Member('h', h_ty), Member('a', Arr(U32, 4)),
                              Member('v', Arr(I32, None))])
        m.structs.append(in_ty)
        self.inp = Decl('inp', 'storage', in_ty)
        self.inp.binding, self.inp.access = 1, 'read'
        fixed = Struct('F', in_ty.members[:2])
        words = encode_words(fixed, [h, list(a)])
        m.inputs[1] = words + [x & 0xFFFFFFFF for x in v]
        u_ty = Struct('U', [Member('p', Vec(4, U32))])
        m.structs.append(u_ty)
        self.ub = Decl('ub', 'uniform', u_ty)
        self.ub.binding = 2
        m.inputs[2] = [0, 0, 0, 0]
        m.globals += [(self.out, None), (self.inp, None), (self.ub, None)]
        self.body = []
        m.phases.append(self.body)

    def a(self, i):
        return Access(Access(Ident(self.inp), 1, Arr(U32, 4), member='a'), Lit(U32, i), U32)

    def v(self, i):
        return Access(Access(Ident(self.inp), 2, Arr(I32, None), member='v'), Lit(U32, i), I32)

    def ia(self, i):
        """inp.a[i] as i32: a run-time value."""
        return Convert(I32, self.a(i), bitcast=True)

    def emit(self, e):
        slot = self.m.slots
        self.m.slots += 1
        value = e if e.ty == U32 else Convert(U32, e, bitcast=True)
        idx = Binary('+', Ident(self.m.base), Lit(U32, slot), U32)
        self.body.append(Assign(Access(Ident(self.out), idx, U32), value))

    def private(self, name, ty, init=None):
        d = Decl(name, 'private', ty)
        self.m.globals.append((d, init))
        return d

    def var(self, name, ty, init=None):
        d = Decl(name, 'var', ty)
        self.body.append(VarDecl(d, init))
        return d


def u(v):
    return Lit(U32, v)


def i(v):
    return Lit(I32, v)


def bump(p, name, digit):
    """fn NAME() -> u32 { P = P * 10u + DIGIT; return DIGIT; }"""
    body = [Assign(Ident(p), Binary('+', Binary('*', Ident(p), u(10), U32), u(digit), U32)),
            Jump('return', u(digit))]
    return Function(name, [], U32, body)


def case_division():
    p = Prog(a=(0xFFFFFFF9, 0, 2, 0xFFFFFFFF))  # -7, 0, 2, -1
    p.emit(Binary('/', p.ia(0), p.ia(1), I32))
    p.emit(Binary('%', p.ia(0), p.ia(1), I32))
    p.emit(Binary('%', p.ia(0), p.ia(2), I32))
    p.emit(Binary('/', p.a(0), p.a(1), U32))
    p.emit(Binary('%', p.a(0), p.a(1), U32))
    return p, [-7, 0, -1, 0xFFFFFFF9, 0]


def case_most_negative():
    p = Prog(a=(0x80000000, 0xFFFFFFFF, 0x7FFFFFFF, 0))
    p.emit(Binary('/', p.ia(0), p.ia(1), I32))
    p.emit(Binary('%', p.ia(0), p.ia(1), I32))
    p.emit(Binary('+', p.ia(2), i(1), I32))
    p.emit(Builtin('abs', [p.ia(0)], I32))
    p.emit(Binary('-', u(0), p.a(3), U32))
    p.emit(Binary('-', p.a(3), u(1), U32))
    return p, [INT_MIN, 0, INT_MIN, INT_MIN, 0, 0xFFFFFFFF]


def case_remainder_signs():
    p = Prog(a=(7, 0xFFFFFFFE, 0xFFFFFFF9, 2))  # 7, -2, -7, 2
    p.emit(Binary('%', p.ia(0), p.ia(1), I32))
    p.emit(Binary('%', p.ia(2), p.ia(3), I32))
    p.emit(Binary('/', p.ia(2), p.ia(3), I32))
    return p, [1, -1, -3]


def case_shifts():
    p = Prog(a=(33, 1, 0xFFFFFFF8, 32))
    p.emit(Binary('<<', p.a(1), p.a(0), U32))
    p.emit(Binary('>>', p.ia(2), p.a(0), I32))
    p.emit(Binary('>>', p.a(2), p.a(0), U32))
    p.emit(Binary('<<', p.a(1), p.a(3), U32))
    p.emit(Binary('<<', Binary('+', p.ia(1), i(2), I32), u(30), I32))
    return p, [2, -4, 0x7FFFFFFC, 1, INT_MIN + (1 << 30)]


def case_leading_trailing():
    p = Prog(a=(0, 0xFFFFFFFF, 0x80000000, 0xFFFFFFFE))
    p.emit(Builtin('countLeadingZeros', [p.a(0)], U32))
    p.emit(Builtin('firstLeadingBit', [p.a(0)], U32))
    p.emit(Builtin('firstLeadingBit', [p.ia(1)], I32))
    p.emit(Builtin('firstLeadingBit', [p.ia(2)], I32))
    p.emit(Builtin('firstLeadingBit', [p.ia(3)], I32))
    p.emit(Builtin('firstTrailingBit', [p.a(2)], U32))
    p.emit(Builtin('firstTrailingBit', [p.ia(0)], I32))
    p.emit(Builtin('countTrailingZeros', [p.a(0)], U32))
    return p, [32, 0xFFFFFFFF, -1, 30, 0, 31, -1, 32]


def case_bits():
    p = Prog(a=(0xF0, 100, 0xFF, 30))
    p.emit(Builtin('extractBits', [p.a(0), u(4), p.a(1)], U32))
    p.emit(Builtin('extractBits', [p.ia(0), u(4), u(4)], I32))
    p.emit(Builtin('insertBits', [u(0), p.a(2), p.a(3), u(8)], U32))
    p.emit(Builtin('reverseBits', [u(1)], U32))
    p.emit(Builtin('countOneBits', [p.a(1)], U32))
    p.emit(Builtin('extractBits', [p.a(0), p.a(1), u(3)], U32))
    return p, [0xF, -1, 0xC0000000, 0x80000000, 3, 0]


def case_short_circuit():
    p = Prog()
    pv = p.private('P', U32, u(0))
    f = bump(pv, 'f', 1)
    p.m.functions.append(f)
    one = Binary('==', Call(f, []), u(1), BOOL)
    p.body.append(If(Logical('&&', Lit(BOOL, False), one), [], []))
    p.body.append(If(Logical('||', Lit(BOOL, True), one), [], []))
    p.emit(Ident(pv))
    p.body.append(If(Logical('&&', Binary('==', p.a(0), u(0), BOOL), one), [], []))
    p.emit(Ident(pv))
    return p, [0, 1]


def case_order():
    p = Prog()
    pv = p.private('P', U32)
    f, g = bump(pv, 'f', 1), bump(pv, 'g', 2)
    p.m.functions += [f, g]
    p.emit(Binary('-', Call(f, []), Call(g, []), U32))
    p.emit(Ident(pv))
    return p, [0xFFFFFFFF, 12]


def case_compound_order():
    p = Prog()
    pv = p.private('P', U32, u(5))
    f = bump(pv, 'f', 1)
    p.m.functions.append(f)
    # P -= f(): the load of P (5) comes first; f sets P to 51 and gives 1; P = 5 - 1.
    p.body.append(Assign(Ident(pv), Call(f, []), '-'))
    p.emit(Ident(pv))
    return p, [4]


def case_index_call_order():
    p = Prog()
    arr = p.private('A', Arr(U32, 2), Construct(Arr(U32, 2), [u(3), u(4)]))
    # fn f() -> u32 { A[1] = 9u; return 1u; }
    f = Function('f', [], U32, [Assign(Access(Ident(arr), u(1), U32), u(9)),
                                Jump('return', u(1))])
    p.m.functions.append(f)
    # A[f()]: the index's call stores 9 into A[1] before A[1] is loaded.
    p.emit(Access(Ident(arr), Call(f, []), U32))
    return p, [9]


def case_clamped_index():
    p = Prog(a=(7, 0xFFFFFFFF, 1, 0))
    p.m.robust = True
    v = p.var('v', Arr(U32, 3), Construct(Arr(U32, 3), [u(10), u(20), u(30)]))
    vec = p.var('w', Vec(4, U32), Construct(Vec(4, U32), [u(1), u(2), u(3), u(4)]))

    def at(base, ty, idx):
        idx.clamped = True
        return Access(Ident(base), idx, ty)

    # Out-of-range indices read and write the last element; one in range stays as it is.
    p.emit(at(v, U32, p.a(0)))
    p.emit(at(vec, U32, p.a(1)))
    p.body.append(Assign(at(v, U32, p.a(1)), u(99)))
    p.emit(Access(Ident(v), u(2), U32))
    p.emit(at(v, U32, p.a(2)))
    return p, [30, 4, 99, 20]


def case_loops():
    p = Prog()
    out = []
    for form in ('for', 'while', 'loop'):
        s = p.var('s_' + form, U32, u(0))
        c = Decl('i_' + form, 'var', U32)
        p.body.append(Loop(form, c, 3, [Assign(Ident(s), Ident(c), '+')]))
        p.emit(Ident(s))
    out = [3, 6, 3]
    return p, out


def case_break_continue():
    p = Prog()
    s = p.var('s', U32, u(0))
    c = Decl('i', 'var', U32)
    body = [If(Binary('==', Ident(c), u(1), BOOL), [Jump('continue')], []),
            If(Binary('==', Ident(c), u(3), BOOL), [Jump('break')], []),
            Assign(Ident(s), Binary('+', Ident(c), u(10), U32), '+')]
    p.body.append(Loop('for', c, 5, body))
    c2 = Decl('k', 'var', U32)
    s2 = p.var('t', U32, u(0))
    p.body.append(Loop('loop', c2, 4, [If(Binary('==', Ident(c2), u(2), BOOL),
                                           [Jump('continue')], []),
                                        Assign(Ident(s2), u(1), '+')]))
    p.emit(Ident(s))
    p.emit(Ident(s2))
    return p, [22, 3]


def case_switch():
    p = Prog(a=(5, 0, 0, 0))
    x = p.var('x', U32, u(0))
    p.body.append(Switch(p.a(0), [([u(1), u(5)], [Assign(Ident(x), u(1)), Jump('break'),
                                                   Assign(Ident(x), u(2))]),
                                  ([u(6)], [Assign(Ident(x), u(6))])],
                         [Assign(Ident(x), u(3))]))
    p.emit(Ident(x))
    y = p.var('y', I32, i(0))
    p.body.append(Switch(p.ia(1), [([i(-1)], [Assign(Ident(y), i(1))])],
                         [Assign(Ident(y), i(-9))]))
    p.emit(Ident(y))
    return p, [1, -9]


def case_pointer_parameter():
    p = Prog()
    q = Decl('q', 'ptr', U32, space='function')
    f = Function('addfive', [q], U32, [Assign(Deref(q), u(5), '+'), Jump('return', Deref(q))])
    p.m.functions.append(f)
    v = p.var('v', U32, u(2))
    p.emit(Binary('*', Call(f, [AddrOf(Ident(v))]), u(10), U32))
    p.emit(Ident(v))
    pv = p.private('P', U32, u(1))
    qp = Decl('qp', 'ptr', U32, space='private')
    g = Function('twice', [qp], U32, [Assign(Deref(qp), u(2), '*'), Jump('return', u(0))])
    p.m.functions.append(g)
    p.body.append(CallStmt(Call(g, [AddrOf(Ident(pv))])))
    p.body.append(CallStmt(Call(g, [AddrOf(Ident(pv))])))
    p.emit(Ident(pv))
    return p, [70, 7, 4]


def case_component_store():
    s_ty = Struct('S', [Member('m0', U32), Member('m1', Vec(3, U32))])
    p = Prog()
    p.m.structs.insert(0, s_ty)
    s = p.var('s', s_ty)
    m1 = Access(Ident(s), 1, Vec(3, U32), member='m1')
    p.body.append(Assign(Access(m1, 1, U32, member='y'), u(9)))
    p.body.append(Assign(Access(m1, Lit(U32, 2), U32), u(4), '+'))
    p.body.append(Assign(Access(m1, 2, U32, member='z'), None, '++'))
    p.emit(Access(m1, 0, U32, member='x'))
    p.emit(Access(m1, 1, U32, member='y'))
    p.emit(Access(m1, 2, U32, member='z'))
    return p, [0, 9, 5]


def case_matrix():
    m2 = Mat(2, 2)
    col = m2.column()
    p = Prog()
    mv = p.var('m', m2, Construct(m2, [Construct(col, [Lit(F32, 1.0), Lit(F32, 2.0)]),
                                       Construct(col, [Lit(F32, 3.0), Lit(F32, 4.0)])]))
    prod = Binary('*', Ident(mv), Construct(col, [Lit(F32, 1.0), Lit(F32, -1.0)]), col)
    p.emit(Convert(I32, Access(prod, 0, F32, member='x')))
    p.emit(Convert(I32, Access(prod, 1, F32, member='y')))
    p.body.append(Assign(Access(Access(Ident(mv), Lit(U32, 1), col), Lit(U32, 0), F32),
                         Lit(F32, 7.0)))
    p.emit(Convert(I32, Access(Access(Ident(mv), Lit(U32, 1), col), Lit(U32, 0), F32)))
    scaled = Binary('*', Ident(mv), Lit(F32, 2.0), m2)
    p.emit(Convert(I32, Access(Access(scaled, Lit(U32, 0), col), Lit(U32, 1), F32)))
    return p, [-2, -2, 7, 4]


def case_workgroup():
    p = Prog(invocations=4)
    wg = Decl('wg', 'workgroup', Arr(U32, 4))
    p.m.globals.append((wg, None))
    p.body.append(Assign(Access(Ident(wg), Ident(p.m.lid), U32),
                         Binary('*', Ident(p.m.lid), u(10), U32)))
    p.body = []
    p.m.phases.append(p.body)
    k = Binary('&', Binary('+', Ident(p.m.lid), u(1), U32), u(3), U32)
    p.emit(Access(Ident(wg), k, U32))
    return p, [10, 20, 30, 0]


def case_atomics():
    p = Prog(invocations=4)
    wa = Decl('wa', 'workgroup', Atomic(U32))
    wb = Decl('wb', 'workgroup', Atomic(I32))
    p.m.globals += [(wa, None), (wb, None)]
    p.body.append(CallStmt(AtomicOp('atomicAdd', AddrOf(Ident(wa)),
                                    Binary('+', Ident(p.m.lid), u(1), U32))))
    p.body.append(CallStmt(AtomicOp('atomicMax', AddrOf(Ident(wb)),
                                    Binary('-', Convert(I32, Ident(p.m.lid)), i(2), I32))))
    p.body = []
    p.m.phases.append(p.body)
    p.emit(Builtin('atomicLoad', [AddrOf(Ident(wa))], U32))
    p.emit(Builtin('atomicLoad', [AddrOf(Ident(wb))], I32))
    return p, [10, 1] * 4


def case_layout():
    h_ty = Struct('H', [Member('x', U32), Member('y', Vec(2, U32), align=16),
                        Member('z', I32, size=12), Member('w', U32)])
    p = Prog(h_ty=h_ty, h=[5, [6, 7], -8, 9], a=(1, 2, 3, 4), v=(-5, 6))
    p.m.structs.insert(0, h_ty)
    h = Access(Ident(p.inp), 0, h_ty, member='h')
    p.emit(Access(Access(h, 1, Vec(2, U32), member='y'), 1, U32, member='y'))
    p.emit(Access(h, 3, U32, member='w'))
    p.emit(p.a(3))
    vv = Access(Ident(p.inp), 2, Arr(I32, None), member='v')
    p.emit(Builtin('arrayLength', [AddrOf(vv)], U32))
    p.emit(p.v(0))
    # x at 0, y at 16, z at 24 (12 bytes), w at 36, the struct 48 bytes; a at 48; v at 64.
    return p, [7, 9, 4, 2, -5]


def case_select_dot():
    v3 = Vec(3, I32)
    p = Prog(a=(0x7FFFFFFF, 2, 0, 0))
    a = Construct(v3, [p.ia(0), i(3), i(-4)])
    b = Construct(v3, [p.ia(1), i(5), i(6)])
    p.emit(Builtin('dot', [a, b], I32))
    cond = Construct(Vec(3, BOOL), [Lit(BOOL, True), Lit(BOOL, False), Lit(BOOL, True)])
    sel = Builtin('select', [Construct(v3, [i(1), i(2), i(3)]),
                             Construct(v3, [i(7), i(8), i(9)]), cond], v3)
    p.emit(Access(sel, 0, I32, member='x'))
    p.emit(Access(sel, 1, I32, member='y'))
    # 0x7FFFFFFF * 2 = -2 (wrapped), + 15 - 24 = -11
    return p, [-11, 7, 2]


def case_compound_shift():
    p = Prog(a=(35, 0, 0, 0))
    v = p.var('v', Vec(2, U32), Construct(Vec(2, U32), [u(1), u(3)]))
    p.body.append(Assign(Ident(v), Construct(Vec(2, U32), [p.a(0)]), '<<'))
    p.body.append(Assign(Ident(v), u(2), '-'))
    p.emit(Access(Ident(v), 0, U32, member='x'))
    p.emit(Access(Ident(v), 1, U32, member='y'))
    w = p.var('w', I32, i(-3))
    p.body.append(Assign(Ident(w), None, '--'))
    p.body.append(Assign(Ident(w), i(0), '/'))
    p.emit(Ident(w))
    return p, [6, 22, -4]


def case_constant_array():
    arr = Arr(I32, 3)
    p = Prog(a=(7, 1, 0, 0))
    c = Decl('C', 'const', arr)
    init = Construct(arr, [i(10), i(-20), i(30)])
    c.value = init.ev(None)
    p.m.globals.append((c, init))
    p.emit(Access(Ident(c), Builtin('min', [p.a(0), u(2)], U32), I32))
    p.emit(Access(Ident(c), Builtin('min', [p.a(1), u(2)], U32), I32))
    p.emit(Binary('+', Access(Ident(c), Lit(U32, 0), I32), Ident(p.m.lid), I32)
           if False else Access(Ident(c), Lit(U32, 0), I32))
    return p, [30, -20, 10]


def case_nested_calls():
    p = Prog(a=(3, 0, 0, 0))
    x = Decl('x', 'param', U32)
    f1 = Function('f1', [x], U32, [Jump('return', Binary('*', Ident(x), u(2), U32))])
    y = Decl('y', 'param', U32)
    f2 = Function('f2', [y], U32, [Jump('return', Binary('+', Call(f1, [Ident(y)]), u(1),
                                                          U32))])
    z = Decl('z', 'param', U32)
    q = Decl('q', 'ptr', U32, space='function')
    f3 = Function('f3', [z, q], U32, [Assign(Deref(q), Call(f2, [Ident(z)])),
                                      Jump('return', Call(f2, [Deref(q)]))])
    p.m.functions += [f1, f2, f3]
    v = p.var('v', U32)
    p.emit(Call(f3, [p.a(0), AddrOf(Ident(v))]))
    p.emit(Ident(v))
    return p, [15, 7]


CASES = [case_division, case_most_negative, case_remainder_signs, case_shifts,
         case_leading_trailing, case_bits, case_short_circuit, case_order, case_compound_order,
         case_index_call_order, case_clamped_index, case_loops,
         case_break_continue, case_switch, case_pointer_parameter, case_component_store,
         case_matrix, case_workgroup, case_atomics, case_layout, case_select_dot,
         case_compound_shift, case_constant_array, case_nested_calls]


def main():
    # With --tool, every case also runs through every path of vesk on the device, which
    # checks that the printed WGSL means what the evaluator computes.
    runner = None
    if len(sys.argv) == 3 and sys.argv[1] == '--tool':
        import shutil
        import tempfile
        from difftest import Runner, classify
        runner = Runner(sys.argv[2])
    passed = failed = 0
    for case in CASES:
        p, expected = case()
        words = [w & 0xFFFFFFFF for w in expected]
        try:
            got = p.m.evaluate()
        except Exception as e:  # noqa: BLE001 - reported as the case's failure
            got = 'raised %r' % e
        wrong = []
        if runner is not None:
            work = tempfile.mkdtemp(prefix='vesk-difftest-hand-')
            try:
                res = runner.check(p.m, words, work)
            except SystemExit as e:
                ci = os.environ.get('CI') == 'true'
                print('no Vulkan device%s' % (' in CI' if ci else ': skipped'))
                return 1 if ci else e.code
            finally:
                shutil.rmtree(work, ignore_errors=True)
            wrong = ['%s: %s %s' % (k, s, d) for k, (s, d) in sorted(res.items())
                     if s not in ('agree', 'skipped') and not classify(k, s, d)]
        if got == words and not wrong:
            passed += 1
        else:
            failed += 1
            print('%s: got %s, expected %s\n%s\n%s' % (case.__name__, got, words,
                                                      '\n'.join(wrong), p.m.text()))
    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
