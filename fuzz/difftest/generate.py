# Copyright 2026 The vesk Authors
#
# The differential tester's generator: a random, valid, defined WGSL compute program from a
# seed, in the representation of program.py. Every index is kept in range by the program
# itself (min() against the length), loops run a fixed number of times over counters that
# their bodies never write, constant expressions are checked when they are made, and the
# workgroup's invocations write disjoint words between barriers, so the reference result
# does not depend on the order of the invocations.

import random
import threading

from program import (
    BOOL, F32, I32, U32, AddrOf, Access, Arr, Assign, Atomic, AtomicOp, Binary, Builtin, Call,
    CallStmt, Construct, Convert, Decl, Deref, Function, Ident, If, Jump, Lit, Logical, Loop,
    Mat, Member, Module, Reject, Scalar, Struct, Switch, Swizzle, Unary, Vec, VarDecl, Block,
    elem_of, encode, finish_const, is_int, size_of, align_of, struct_offsets, round_up, wrap)

EDGES = {
    U32: [0, 1, 2, 3, 7, 31, 32, 33, 63, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF, 0x10000],
    I32: [0, 1, -1, 2, -2, 31, 32, 33, -32, 0x7FFFFFFF, -0x80000000, -0x7FFFFFFF, 100, -7],
}


class Unsuitable(Exception):
    """This choice cannot be made here: the generator tries another."""


class Scope:
    def __init__(self, parent=None):
        self.parent, self.decls = parent, []

    def all(self):
        s, out = self, []
        while s:
            out += s.decls
            s = s.parent
        return out


class Ctx:
    """Where code is being generated."""

    def __init__(self, fn=None, in_main=False):
        self.fn = fn  # the Function being made, or None for main
        self.in_main = in_main
        self.loop_depth = 0
        self.in_switch = False
        self.private_ok = True  # may the code name module-scope private variables
        self.callable = []  # the functions that may be called here
        self.ret = None


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)
        self.names = 0
        self.m = Module()
        self.funcs = []
        self.scope = Scope()
        self.structs = []
        self.index_depth = 0
        self.wg_arrays = {}  # type -> the workgroup array that pointer arguments name
        _memo.d = {}

    # --------------------------------------------------------------------------- helpers
    def name(self, prefix):
        self.names += 1
        # An underscore keeps names such as i32 and f32 apart from the types.
        return '%s_%d' % (prefix, self.names)

    def chance(self, p):
        return self.r.random() < p

    def int_type(self):
        return self.r.choice([U32, I32])

    def int_value(self, t):
        if self.chance(0.6):
            return self.r.choice(EDGES[t])
        return wrap(t, self.r.randint(-50, 50) if t == I32 else self.r.randint(0, 100))

    def random_value(self, t):
        if is_int(t):
            return self.int_value(t)
        if t == F32:
            return float(self.r.randint(-8, 8))
        if isinstance(t, Vec):
            return [self.random_value(t.elem) for _ in range(t.n)]
        if isinstance(t, Mat):
            return [self.random_value(t.column()) for _ in range(t.c)]
        if isinstance(t, Arr):
            return [self.random_value(t.elem) for _ in range(t.n)]
        return [self.random_value(m.ty) for m in t.members]

    def data_type(self, depth=0, structs=True):
        k = self.r.random()
        if k < 0.3:
            return self.int_type()
        if k < 0.55:
            return Vec(self.r.randint(2, 4), self.int_type())
        if k < 0.65:
            return Mat(self.r.randint(2, 4), self.r.randint(2, 4))
        if k < 0.8 and depth < 2:
            return Arr(self.data_type(depth + 1, structs), self.r.randint(2, 4))
        if structs and self.structs and depth < 2:
            return self.r.choice(self.structs)
        return self.int_type()

    def make_struct(self):
        members = []
        for i in range(self.r.randint(1, 4)):
            t = self.data_type(1)
            align = size = None
            if self.chance(0.25):
                align = max(align_of(t), self.r.choice([8, 16, 32]))
            if self.chance(0.2):
                size = size_of(t) + 4 * self.r.randint(1, 4)
            members.append(Member('m%d' % i, t, align, size))
        s = Struct('S%d' % len(self.m.structs), members)
        self.m.structs.append(s)
        self.structs.append(s)
        return s

    # ------------------------------------------------------------------------ expressions
    def lit(self, t):
        if is_int(t):
            return Lit(t, self.int_value(t))
        if t == BOOL:
            return Lit(BOOL, self.chance(0.5))
        if t == F32:
            return Lit(F32, float(self.r.randint(-6, 6)))
        raise Unsuitable()

    def const_of(self, t, depth=2):
        """A constant expression of type `t`."""
        return self.expr(t, depth, Ctx(), const_only=True)

    def expr(self, t, depth, ctx, const_only=False):
        for _ in range(12):
            try:
                e = self.expr_once(t, depth, ctx, const_only)
            except Unsuitable:
                continue
            e = finish_const(e)
            if e is not None:
                return e
        return self.fallback(t, ctx, const_only)

    def fallback(self, t, ctx, const_only):
        if isinstance(t, Scalar):
            return self.lit(t)
        if isinstance(t, (Vec, Mat, Arr, Struct)):
            return Construct(t, [])
        raise Unsuitable()

    def expr_once(self, t, depth, ctx, const_only):
        r = self.r.random()
        if depth <= 0 or r < 0.15:
            if not const_only and self.chance(0.7):
                leaf = self.leaf(t, ctx)
                if leaf is not None:
                    return leaf
            if const_only and self.chance(0.4):
                leaf = self.leaf(t, ctx, const_only=True)
                if leaf is not None:
                    return leaf
            if isinstance(t, Scalar):
                return self.lit(t)
            return self.construct(t, 0, ctx, const_only)
        d = depth - 1
        if not const_only and ctx.callable and self.chance(0.08):
            fns = [f for f in ctx.callable if f.ret == t]
            if fns:
                return self.call(self.r.choice(fns), d, ctx)
        if is_int(t) or (isinstance(t, Vec) and is_int(t.elem)):
            return self.int_expr(t, d, ctx, const_only)
        if t == BOOL:
            return self.bool_expr(d, ctx, const_only)
        if t == F32:
            k = self.r.random()
            if k < 0.3:
                return Binary(self.r.choice('+-'), self.expr(F32, d, ctx, const_only),
                              self.lit(F32), F32)
            if k < 0.6:
                return Convert(F32, Binary('&', self.expr(U32, d, ctx, const_only),
                                           Lit(U32, 15), U32))
            leaf = None if const_only else self.leaf(t, ctx)
            return leaf or self.lit(F32)
        if isinstance(t, Mat):
            k = self.r.random()
            if k < 0.3:
                return Binary(self.r.choice('+-'), self.expr(t, d, ctx, const_only),
                              self.expr(t, d, ctx, const_only), t)
            if k < 0.45:
                return Binary('*', self.expr(t, d, ctx, const_only), self.lit(F32), t)
            return self.construct(t, d, ctx, const_only)
        if isinstance(t, Vec) and t.elem == F32:
            return self.construct(t, d, ctx, const_only)
        return self.construct(t, d, ctx, const_only)

    def construct(self, t, d, ctx, const_only):
        if isinstance(t, Scalar):
            return self.lit(t)
        if self.chance(0.15):
            return Construct(t, [])
        if isinstance(t, Vec):
            if self.chance(0.3):
                return Construct(t, [self.expr(t.elem, d, ctx, const_only)])
            return Construct(t, [self.expr(t.elem, d, ctx, const_only) for _ in range(t.n)])
        if isinstance(t, Mat):
            return Construct(t, [self.expr(t.column(), d, ctx, const_only)
                                 for _ in range(t.c)])
        if isinstance(t, Arr):
            return Construct(t, [self.expr(t.elem, d, ctx, const_only) for _ in range(t.n)])
        return Construct(t, [self.expr(m.ty, d, ctx, const_only) for m in t.members])

    def index_expr(self, n, d, ctx, const_only, length=None):
        """An index that is in range: min(e, n - 1) or a constant."""
        if self.index_depth >= 2 and length is not None:
            return Lit(U32, 0)
        if length is None and (self.chance(0.4) or n == 1 or self.index_depth >= 2):
            return Lit(U32, self.r.randrange(n))
        self.index_depth += 1
        try:
            e = self.expr(U32, min(d, 2), ctx, const_only)
        finally:
            self.index_depth -= 1
        if length is None and not const_only and not e.const and self.chance(0.002):
            # An index that may be out of range, which robustness clamps into it: the program
            # is defined only on the paths that apply robustness.
            e.clamped = True
            return e
        bound = Lit(U32, n - 1) if length is None else Binary('-', length, Lit(U32, 1), U32)
        return Builtin('min', [e, bound], U32)

    def int_expr(self, t, d, ctx, const_only):
        et = elem_of(t)
        vec = isinstance(t, Vec)
        k = self.r.random()
        sub = lambda ty=t: self.expr(ty, d, ctx, const_only)
        if k < 0.35:
            op = self.r.choice(['+', '-', '*', '/', '%', '&', '|', '^', '<<', '>>'])
            a = sub()
            if op in ('<<', '>>'):
                st = Vec(t.n, U32) if vec else U32
                b = sub(st)
                if b.const and any(x >= 32 for x in (b.value if vec else [b.value])):
                    b = Binary('&', b, Construct(st, [Lit(U32, 31)]) if vec else Lit(U32, 31),
                               st)
                return Binary(op, a, b, t)
            mix = vec and op in '+-*/%' and self.chance(0.3)
            b = sub() if not mix else sub(et)
            if op in ('/', '%') and b.const:
                vals = b.value if isinstance(b.ty, Vec) else [b.value]
                if 0 in vals:
                    raise Unsuitable()
            if vec and not isinstance(b.ty, Vec) and self.chance(0.5):
                a, b = b, a
                if op in ('/', '%') and b.const and 0 in b.value:
                    raise Unsuitable()
            return Binary(op, a, b, t)
        if k < 0.42:
            op = '~' if et == U32 or self.chance(0.5) else '-'
            return Unary(op, sub())
        if k < 0.62:
            name = self.r.choice(['abs', 'min', 'max', 'clamp', 'countOneBits',
                                  'countLeadingZeros', 'countTrailingZeros', 'reverseBits',
                                  'firstLeadingBit', 'firstTrailingBit', 'extractBits',
                                  'insertBits', 'select', 'dot'])
            if name in ('min', 'max'):
                return Builtin(name, [sub(), sub()], t)
            if name == 'clamp':
                lo, hi = sorted([self.int_value(et), self.int_value(et)])
                wrapv = (lambda v: Construct(t, [Lit(et, v)])) if vec else (lambda v: Lit(et, v))
                return Builtin(name, [sub(), wrapv(lo), wrapv(hi)], t)
            if name in ('extractBits', 'insertBits'):
                off, cnt = self.expr(U32, d, ctx, const_only), self.expr(U32, d, ctx, const_only)
                if off.const and cnt.const and off.value + cnt.value > 32:
                    off = Lit(U32, self.r.randint(0, 32))
                    cnt = Lit(U32, self.r.randint(0, 32 - off.value))
                args = [sub(), sub(), off, cnt] if name == 'insertBits' else [sub(), off, cnt]
                return Builtin(name, args, t)
            if name == 'select':
                ct = Vec(t.n, BOOL) if vec and self.chance(0.5) else BOOL
                return Builtin(name, [sub(), sub(), self.expr(ct, d, ctx, const_only)], t)
            if name == 'dot':
                if vec:
                    raise Unsuitable()
                vt = Vec(self.r.randint(2, 4), t)
                return Builtin(name, [sub(vt), sub(vt)], t)
            return Builtin(name, [sub()], t)
        if k < 0.72:
            other = U32 if et == I32 else I32
            ot = Vec(t.n, other) if vec else other
            return Convert(t, sub(ot), bitcast=self.chance(0.3))
        if k < 0.85:
            if vec:
                src = Vec(self.r.randint(2, 4), et)
                comps = [self.r.randrange(src.n) for _ in range(t.n)]
                return Swizzle(sub(src), comps)
            src = Vec(self.r.randint(2, 4), et)
            if self.chance(0.5):
                c = self.r.randrange(src.n)
                return Access(sub(src), c, et, member='xyzw'[c])
            return Access(sub(src), self.index_expr(src.n, d, ctx, const_only), et)
        if k < 0.9 and not vec:
            # A float matrix element, exact, converted back.
            m = Mat(self.r.randint(2, 4), self.r.randint(2, 4))
            me = self.expr(m, d, ctx, const_only)
            col = Access(me, self.index_expr(m.c, d, ctx, const_only), m.column())
            e = Convert(I32, Access(col, self.index_expr(m.r, d, ctx, const_only), F32))
            return e if t == I32 else Convert(U32, e)
        leaf = None if const_only else self.leaf(t, ctx)
        if leaf is not None:
            return leaf
        return self.construct(t, d, ctx, const_only) if vec else self.lit(t)

    def bool_expr(self, d, ctx, const_only):
        k = self.r.random()
        if k < 0.45:
            t = self.int_type()
            if self.chance(0.2):
                vt = Vec(self.r.randint(2, 4), t)
                op = self.r.choice(['==', '!=', '<', '<=', '>', '>='])
                cmpv = Binary(op, self.expr(vt, d, ctx, const_only),
                              self.expr(vt, d, ctx, const_only), Vec(vt.n, BOOL))
                return Builtin(self.r.choice(['all', 'any']), [cmpv], BOOL)
            return Binary(self.r.choice(['==', '!=', '<', '<=', '>', '>=']),
                          self.expr(t, d, ctx, const_only), self.expr(t, d, ctx, const_only), BOOL)
        if k < 0.75:
            return Logical(self.r.choice(['&&', '||']), self.expr(BOOL, d, ctx, const_only),
                           self.expr(BOOL, d, ctx, const_only))
        if k < 0.85:
            return Unary('!', self.expr(BOOL, d, ctx, const_only))
        return self.lit(BOOL)

    def call(self, fn, d, ctx):
        args = []
        for p in fn.params:
            if p.kind == 'ptr':
                lv = self.pointee(p.ty, p.space, ctx, getattr(p, 'access', None))
                if lv is None:
                    raise Unsuitable()
                args.append(AddrOf(lv))
            else:
                args.append(self.expr(p.ty, d, ctx))
        return Call(fn, args)

    def pointee(self, t, space, ctx, access=None):
        """A memory location of type `t` in `space` that a pointer argument may name: a whole
        variable, or a structure member or constant-indexed element of one. In workgroup
        memory, the entry point passes its invocation's own element of an array that only
        such calls use; in storage memory, a word of the output that it reserves, or a part
        of the input."""
        if space == 'storage' and access == 'read':
            for i, m in enumerate(self.inp.ty.members[:2]):
                if m.ty == t and self.chance(0.7):
                    return Access(Ident(self.inp), i, t, member=m.name)
        if ctx.in_main and space == 'workgroup' and self.chance(0.7):
            w = self.wg_arrays.get(t)
            if w is None:
                w = Decl('W_%d' % len(self.wg_arrays), 'workgroup', Arr(t, self.m.invocations))
                self.wg_arrays[t] = w
                self.m.globals.append((w, None))
            return Access(Ident(w), Ident(self.m.lid), t)
        if ctx.in_main and space == 'storage' and access == 'read_write' and t == U32 and \
                self.chance(0.7):
            slot = self.m.slots
            self.m.slots += 1
            return Access(Ident(self.out), Binary('+', Ident(self.m.base), Lit(U32, slot), U32),
                          U32)
        cands = []
        for decl in self.scope.all():
            if space != 'storage' and getattr(decl, 'readonly', False):
                continue
            if space == 'function' and decl.kind == 'var':
                cands.append(decl)
            elif space == 'private' and decl.kind == 'private' and ctx.private_ok:
                cands.append(decl)
            elif decl.kind == 'ptr' and decl.space == space and \
                    getattr(decl, 'access', None) == access:
                cands.append(decl)
        self.r.shuffle(cands)
        for decl in cands:
            if decl.ty == t:
                return Deref(decl) if decl.kind == 'ptr' else Ident(decl)
        return None

    def readable(self, ctx, const_only=False):
        out = []
        for decl in self.scope.all():
            if const_only:
                if decl.kind == 'const':
                    out.append(decl)
                continue
            if decl.kind == 'private' and not ctx.private_ok:
                continue
            if decl.kind == 'workgroup' and not getattr(decl, 'readable_now', False):
                continue
            out.append(decl)
        return out

    def leaf(self, t, ctx, const_only=False):
        cands = [d for d in self.readable(ctx, const_only) if reaches(d.ty, t)]
        if not cands:
            return None
        decl = self.r.choice(cands)
        base = Deref(decl) if decl.kind == 'ptr' else Ident(decl)
        return self.walk_to(base, t, ctx, const_only=const_only)

    def walk_to(self, e, t, ctx, const_index=False, const_only=False):
        """Accesses into `e` down to a part of type `t`, or None."""
        for _ in range(8):
            if e.ty == t and (not isinstance(t, (Arr, Struct)) or self.chance(0.7) or
                              not any(reaches(c, t) for c in child_types(e.ty))):
                return e
            ty = e.ty
            ci = const_index or const_only
            if isinstance(ty, Struct):
                ms = [m for m in ty.members if reaches(m.ty, t)]
                if not ms:
                    return None
                m = self.r.choice(ms)
                e = Access(e, ty.members.index(m), m.ty, member=m.name)
            elif isinstance(ty, Arr):
                if not reaches(ty.elem, t):
                    return None
                if ty.n is None:
                    length = Builtin('arrayLength', [AddrOf(e)], U32)
                    idx = self.index_expr(1 << 30, 1, ctx, False, length=length) if not ci \
                        else Lit(U32, 0)
                else:
                    idx = Lit(U32, self.r.randrange(ty.n)) if ci else \
                        self.index_expr(ty.n, 1, ctx, False)
                e = Access(e, idx, ty.elem)
            elif isinstance(ty, Mat):
                if not reaches(ty.column(), t):
                    return None
                idx = Lit(U32, self.r.randrange(ty.c)) if ci else self.index_expr(ty.c, 1, ctx,
                                                                                   False)
                e = Access(e, idx, ty.column())
            elif isinstance(ty, Vec):
                if ty.elem != t:
                    return None
                if self.chance(0.5) or ci:
                    c = self.r.randrange(ty.n)
                    e = Access(e, c, ty.elem, member='xyzw'[c])
                else:
                    e = Access(e, self.index_expr(ty.n, 1, ctx, False), ty.elem)
            else:
                return None
        return None

    # -------------------------------------------------------------------------- statements
    def writable(self, ctx):
        out = []
        for decl in self.scope.all():
            if getattr(decl, 'readonly', False):
                continue
            if decl.kind in ('var', 'ptr') or (decl.kind == 'private' and ctx.private_ok):
                out.append(decl)
        return out

    def lvalue(self, ctx):
        cands = self.writable(ctx)
        if not cands:
            return None
        decl = self.r.choice(cands)
        e = Deref(decl) if decl.kind == 'ptr' else Ident(decl)
        for _ in range(self.r.randint(0, 3)):
            kids = child_types(e.ty)
            if not kids:
                break
            t = self.r.choice(kids)
            nxt = self.walk_to(e, t, ctx) if t != e.ty else None
            if nxt is None:
                break
            e = nxt
        return e

    def stmt(self, ctx, depth):
        k = self.r.random()
        if k < 0.18:
            t = self.data_type()
            kind = self.r.choice(['var', 'var', 'let', 'const'])
            init = self.const_of(t) if kind == 'const' else (
                self.expr(t, 3, ctx) if kind == 'let' or self.chance(0.8) else None)
            decl = Decl(self.name('v'), kind, t)
            if kind == 'const':
                decl.value = init.value
            self.scope.decls.append(decl)
            return VarDecl(decl, init)
        if k < 0.45:
            lv = self.lvalue(ctx)
            if lv is None:
                raise Unsuitable()
            t = lv.ty
            isint = is_int(elem_of(t)) and not isinstance(t, (Arr, Struct, Mat))
            if isint and self.chance(0.35):
                op = self.r.choice(['+', '-', '*', '/', '%', '&', '|', '^', '<<', '>>'])
                if op in ('<<', '>>'):
                    rt = Vec(t.n, U32) if isinstance(t, Vec) else U32
                elif op in '+-*/%' and isinstance(t, Vec) and self.chance(0.4):
                    rt = t.elem
                else:
                    rt = t
                rhs = self.expr(rt, 2, ctx)
                if op in ('<<', '>>') and rhs.const:
                    vals = rhs.value if isinstance(rt, Vec) else [rhs.value]
                    if any(v >= 32 for v in vals):
                        raise Unsuitable()
                if op in ('/', '%') and rhs.const:
                    vals = rhs.value if isinstance(rt, Vec) else [rhs.value]
                    if 0 in vals:
                        raise Unsuitable()
                return Assign(lv, rhs, op)
            if is_int(t) and self.chance(0.2):
                return Assign(lv, None, self.r.choice(['++', '--']))
            return Assign(lv, self.expr(t, 3, ctx))
        if k < 0.55 and depth > 0:
            cond = self.expr(BOOL, 3, ctx)
            return If(cond, self.block(ctx, depth - 1, 3),
                      self.block(ctx, depth - 1, 2) if self.chance(0.5) else [])
        if k < 0.62 and depth > 0:
            t = self.int_type()
            sel = self.expr(t, 2, ctx)
            vals = self.r.sample(EDGES[t], self.r.randint(1, 4))
            cases, i = [], 0
            while i < len(vals):
                n = self.r.randint(1, 2)
                cases.append(([Lit(t, v) for v in vals[i:i + n]], None))
                i += n
            saved = ctx.in_switch
            ctx.in_switch = True
            cases = [(vs, self.block(ctx, depth - 1, 2)) for vs, _ in cases]
            default = self.block(ctx, depth - 1, 2)
            ctx.in_switch = saved
            return Switch(sel, cases, default)
        if k < 0.72 and depth > 0 and ctx.loop_depth < 2:
            counter = Decl(self.name('i'), 'var', U32)
            counter.readonly = True
            form = self.r.choice(['for', 'while', 'loop'])
            trips = self.r.randint(0 if form != 'loop' else 1, 4)
            ctx.loop_depth += 1
            saved = ctx.in_switch
            ctx.in_switch = False
            self.scope = Scope(self.scope)
            self.scope.decls.append(counter)
            body = self.block(ctx, depth - 1, 3, new_scope=False)
            self.scope = self.scope.parent
            ctx.in_switch = saved
            ctx.loop_depth -= 1
            return Loop(form, counter, trips, body)
        if k < 0.78 and ctx.loop_depth > 0:
            kind = self.r.choice(['break', 'continue'])
            return If(self.expr(BOOL, 2, ctx), [Jump(kind)], [])
        if k < 0.84 and ctx.callable:
            fn = self.r.choice(ctx.callable)
            return CallStmt(self.call(fn, 2, ctx))
        if k < 0.88 and ctx.fn is not None:
            return If(self.expr(BOOL, 2, ctx), [Jump('return', self.expr(ctx.ret, 2, ctx))], [])
        if k < 0.92:
            return Block(self.block(ctx, depth - 1, 2))
        if ctx.in_main:
            return self.emit(ctx)
        raise Unsuitable()

    def block(self, ctx, depth, n, new_scope=True):
        if new_scope:
            self.scope = Scope(self.scope)
        out = []
        for _ in range(self.r.randint(1, n)):
            for _ in range(10):
                try:
                    out.append(self.stmt(ctx, depth))
                    break
                except Unsuitable:
                    continue
        if new_scope:
            self.scope = self.scope.parent
        return out

    def emit(self, ctx, e=None):
        t = self.int_type()
        if e is None:
            e = self.expr(t, 3, ctx)
        slot = self.m.slots
        self.m.slots += 1
        value = e if e.ty == U32 else Convert(U32, e, bitcast=self.chance(0.5))
        idx = Binary('+', Ident(self.m.base), Lit(U32, slot), U32)
        return Assign(Access(Ident(self.out), idx, U32), value)

    def emit_all(self, decl, ctx, limit=6):
        """Stores of the int leaves of a variable."""
        out = []
        base = Deref(decl) if decl.kind == 'ptr' else Ident(decl)
        for e in leaves(base)[:limit]:
            out.append(self.emit(ctx, e))
        return out

    # --------------------------------------------------------------------------- functions
    def function(self):
        ptr = self.chance(0.4)
        fn = Function(self.name('f'), [], self.r.choice([U32, I32, self.data_type()]), [])
        ctx = Ctx(fn)
        ctx.ret = fn.ret
        self.scope = Scope(self.scope)
        if ptr:
            space = self.r.choice(['function', 'private', 'workgroup', 'storage'])
            p = Decl(self.name('p'), 'ptr', self.data_type(), space=space)
            if space == 'storage':
                # A word of the output that the call site reserves, or a part of the input.
                p.access = self.r.choice(['read_write', 'read'])
                if p.access == 'read_write':
                    p.ty = U32
                else:
                    p.ty = self.r.choice([self.inp.ty.members[0].ty, Arr(U32, 4)])
                    p.readonly = True
            fn.params.append(p)
            self.scope.decls.append(p)
            ctx.private_ok = False
            ctx.callable = [f for f in self.funcs if not f.touches_private]
        else:
            ctx.callable = list(self.funcs)
        for _ in range(self.r.randint(0, 2)):
            p = Decl(self.name('a'), 'param', self.data_type())
            fn.params.insert(self.r.randint(0, len(fn.params)), p)
            self.scope.decls.append(p)
        fn.body = self.block(ctx, 2, 4, new_scope=False)
        fn.body.append(Jump('return', self.expr(fn.ret, 3, ctx)))
        self.scope = self.scope.parent
        fn.touches_private = ctx.private_ok
        self.funcs.append(fn)
        self.m.functions.append(fn)

    # ------------------------------------------------------------------------------ module
    def module(self):
        m = self.m
        for _ in range(self.r.randint(0, 3)):
            self.make_struct()
        self.out = Decl('out', 'storage', Arr(U32, None))
        self.out.binding, self.out.access = 0, 'read_write'
        m.globals.append((self.out, None))
        # The input: a structure with a run-time sized array last, at binding 1.
        head = self.data_type()
        in_ty = Struct('In', [Member('h', head), Member('a', Arr(U32, 4)),
                              Member('v', Arr(I32, None))])
        m.structs.append(in_ty)
        inp = self.inp = Decl('inp', 'storage', in_ty)
        inp.binding, inp.access = 1, 'read'
        fixed = Struct('InFixed', in_ty.members[:2])
        n_runtime = self.r.randint(1, 5)
        start = round_up(4, struct_offsets(fixed)[-1])
        words = [0] * (start // 4 + n_runtime)
        encode(fixed, self.random_value(fixed), words, 0)
        for i in range(n_runtime):
            words[start // 4 + i] = self.int_value(I32) & 0xFFFFFFFF
        words += [0] * ((-len(words)) % 4)
        m.inputs[1] = words
        m.globals.append((inp, None))
        ub_ty = Struct('U', [Member('p', Vec(4, U32)), Member('q', Arr(Vec(4, I32), 2))])
        m.structs.append(ub_ty)
        ub = Decl('ub', 'uniform', ub_ty)
        ub.binding = 2
        uw = [0] * 12
        encode(ub_ty, self.random_value(ub_ty), uw, 0)
        m.inputs[2] = uw
        m.globals.append((ub, None))
        for d in (inp, ub):
            self.scope.decls.append(d)
        for _ in range(self.r.randint(0, 3)):
            t = self.data_type()
            d = Decl(self.name('C'), 'const', t)
            init = self.const_of(t)
            d.value = init.value
            m.globals.append((d, init))
            self.scope.decls.append(d)
        for _ in range(self.r.randint(0, 3)):
            t = self.data_type()
            d = Decl(self.name('P'), 'private', t)
            init = self.const_of(t) if self.chance(0.6) else None
            m.globals.append((d, init))
            self.scope.decls.append(d)
        wt = self.int_type()
        wg = Decl('wg', 'workgroup', Arr(wt, m.invocations))
        wa = Decl('wa', 'workgroup', Atomic(U32))
        wb = Decl('wb', 'workgroup', Atomic(I32))
        for d in (wg, wa, wb):
            m.globals.append((d, None))
        for _ in range(self.r.randint(0, 4)):
            self.function()
        ctx = Ctx(in_main=True)
        ctx.callable = list(self.funcs)
        self.scope = Scope(self.scope)
        lid, base = m.lid, m.base
        lid.readonly = base.readonly = True
        self.scope.decls += [lid, base]
        # Phase one: each invocation writes its own words.
        phase = self.block(ctx, 3, 6, new_scope=False)
        phase.append(Assign(Access(Ident(wg), Ident(lid), wt), self.expr(wt, 3, ctx)))
        for a in (wa, wb):
            # One kind of operation per atomic, so that the order of the invocations does not
            # change the final value (additions and subtractions commute with each other).
            family = self.r.choice([['atomicAdd', 'atomicSub'], ['atomicMax'], ['atomicMin'],
                                    ['atomicOr'], ['atomicAnd'], ['atomicXor']])
            for _ in range(self.r.randint(0, 2)):
                op = self.r.choice(family)
                phase.append(CallStmt(AtomicOp(op, AddrOf(Ident(a)),
                                               self.expr(a.ty.elem, 2, ctx))))
        phase += [self.emit(ctx) for _ in range(self.r.randint(1, 3))]
        m.phases.append(phase)
        # Phase two, after the barrier: the others' words and the atomics' sums are read.
        wg.readable_now = True
        self.scope.decls.append(wg)
        phase = []
        k = Binary('&', Binary('+', Ident(lid), Lit(U32, self.r.randint(1, 3)), U32),
                   Lit(U32, m.invocations - 1), U32)
        phase.append(self.emit(ctx, Access(Ident(wg), k, wt)))
        phase.append(self.emit(ctx, Builtin('atomicLoad', [AddrOf(Ident(wa))], U32)))
        phase.append(self.emit(ctx, Builtin('atomicLoad', [AddrOf(Ident(wb))], I32)))
        phase += self.block(ctx, 3, 5, new_scope=False)
        for decl in self.scope.all():
            if decl.kind in ('var', 'let', 'private') and not getattr(decl, 'readonly', False):
                phase += self.emit_all(decl, ctx)
        for t, w in self.wg_arrays.items():
            for e in leaves(Access(Ident(w), Ident(lid), t))[:6]:
                phase.append(self.emit(ctx, e))
        m.phases.append(phase)
        return m


def mentions(fn, other):
    text = fn.text()
    return (other.name + '(') in text


def child_types(t):
    if isinstance(t, Struct):
        return [m.ty for m in t.members]
    if isinstance(t, Arr):
        return [t.elem]
    if isinstance(t, Mat):
        return [t.column()]
    if isinstance(t, Vec):
        return [t.elem]
    return []


class _Memo(threading.local):
    def __init__(self):
        self.d = {}


_memo = _Memo()


def reaches(t, target):
    if t == target:
        return True
    if isinstance(t, Atomic):
        return False
    key = (t, target)
    d = _memo.d
    if key not in d:
        d[key] = any(reaches(c, target) for c in child_types(t))
    return d[key]


def leaves(e):
    """Every integer scalar inside the value of `e`, by constant accesses."""
    t = e.ty
    if is_int(t):
        return [e]
    out = []
    if isinstance(t, Struct):
        for i, m in enumerate(t.members):
            out += leaves(Access(e, i, m.ty, member=m.name))
    elif isinstance(t, Arr) and t.n is not None:
        for i in range(t.n):
            out += leaves(Access(e, Lit(U32, i), t.elem))
    elif isinstance(t, Vec) and is_int(t.elem):
        for i in range(t.n):
            out.append(Access(e, i, t.elem, member='xyzw'[i]))
    elif isinstance(t, Mat):
        for c in range(t.c):
            for r in range(t.r):
                out.append(Convert(I32, Access(Access(e, Lit(U32, c), t.column()), Lit(U32, r),
                                               F32)))
    return out


def clamps(m):
    """Whether an index of `m` is left to robustness."""
    todo, seen = [m.structs, m.globals, m.functions, m.phases], set()
    while todo:
        x = todo.pop()
        if id(x) in seen or isinstance(x, (int, float, str, bool)) or x is None:
            continue
        seen.add(id(x))
        if getattr(x, 'clamped', False):
            return True
        if isinstance(x, (list, tuple)):
            todo += x
        elif hasattr(x, '__dict__'):
            todo += list(x.__dict__.values())
    return False


def generate(seed):
    """The program of `seed`, with its expected output words."""
    sub = 0
    while True:
        g = Gen(seed * 1000 + sub)
        m = g.module()
        m.robust = clamps(m)
        try:
            expected = m.evaluate()
            return m, expected
        except Reject:
            sub += 1
