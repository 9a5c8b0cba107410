# Copyright 2026 The vesk Authors
#
# The differential tester's program representation: types, expressions, statements and
# functions of a WGSL compute program, each able to print itself as WGSL and to evaluate itself.
# The evaluator is the reference: it gives the words that the output buffer must hold after
# the dispatch, computed from this representation alone.
#
# Values: u32 and i32 are Python ints (u32 in [0, 2^32), i32 in [-2^31, 2^31)), bool a Python
# bool, f32 a Python float that must stay an exactly representable integer, vectors and
# matrices (a list of columns), arrays and structures lists of their elements or members.

import copy
import struct as pystruct

M32 = 0xFFFFFFFF


class Reject(Exception):
    """The program leaves the exact, defined subset (a float that would round, say)."""


class GenBug(Exception):
    """The generator built something that is not valid: a fault of the tester."""


# ----------------------------------------------------------------------------------- types
class Type:
    def __eq__(self, other):
        return type(self) is type(other) and self.key() == other.key()

    def __hash__(self):
        return hash((type(self).__name__, self.key()))

    def __repr__(self):
        return self.wgsl()


class Scalar(Type):
    def __init__(self, name):
        self.name = name

    def key(self):
        return self.name

    def wgsl(self):
        return self.name


class Vec(Type):
    def __init__(self, n, elem):
        self.n, self.elem = n, elem

    def key(self):
        return (self.n, self.elem.key())

    def wgsl(self):
        return 'vec%d<%s>' % (self.n, self.elem.wgsl())


class Mat(Type):
    def __init__(self, c, r):
        self.c, self.r = c, r
        self.elem = F32

    def key(self):
        return (self.c, self.r)

    def column(self):
        return Vec(self.r, F32)

    def wgsl(self):
        return 'mat%dx%d<f32>' % (self.c, self.r)


class Arr(Type):
    def __init__(self, elem, n):
        self.elem, self.n = elem, n

    def key(self):
        return (self.elem.key(), self.n)

    def wgsl(self):
        if self.n is None:
            return 'array<%s>' % self.elem.wgsl()
        return 'array<%s, %d>' % (self.elem.wgsl(), self.n)


class Member:
    def __init__(self, name, ty, align=None, size=None):
        self.name, self.ty, self.align, self.size = name, ty, align, size


class Struct(Type):
    def __init__(self, name, members):
        self.name, self.members = name, members

    def key(self):
        return self.name

    def wgsl(self):
        return self.name

    def decl(self):
        parts = []
        for m in self.members:
            attrs = ''
            if m.align is not None:
                attrs += '@align(%d) ' % m.align
            if m.size is not None:
                attrs += '@size(%d) ' % m.size
            parts.append('  %s%s : %s,' % (attrs, m.name, m.ty.wgsl()))
        return 'struct %s {\n%s\n}\n' % (self.name, '\n'.join(parts))


class Atomic(Type):
    def __init__(self, elem):
        self.elem = elem

    def key(self):
        return self.elem.key()

    def wgsl(self):
        return 'atomic<%s>' % self.elem.wgsl()


U32, I32, BOOL, F32 = Scalar('u32'), Scalar('i32'), Scalar('bool'), Scalar('f32')


def is_int(t):
    return t in (U32, I32)


def elem_of(t):
    return t.elem if isinstance(t, Vec) else t


def zero(t):
    if t in (U32, I32):
        return 0
    if t == BOOL:
        return False
    if t == F32:
        return 0.0
    if isinstance(t, Vec):
        return [zero(t.elem) for _ in range(t.n)]
    if isinstance(t, Mat):
        return [zero(t.column()) for _ in range(t.c)]
    if isinstance(t, Arr):
        return [zero(t.elem) for _ in range(t.n)]
    if isinstance(t, Struct):
        return [zero(m.ty) for m in t.members]
    if isinstance(t, Atomic):
        return 0
    raise GenBug('no zero of %s' % t)


def round_up(k, n):
    return (n + k - 1) // k * k


def align_of(t):
    if isinstance(t, (Scalar, Atomic)):
        return 4
    if isinstance(t, Vec):
        return 8 if t.n == 2 else 16
    if isinstance(t, Mat):
        return align_of(t.column())
    if isinstance(t, Arr):
        return align_of(t.elem)
    return max(m.align or align_of(m.ty) for m in t.members)


def size_of(t):
    if isinstance(t, (Scalar, Atomic)):
        return 4
    if isinstance(t, Vec):
        return 4 * t.n
    if isinstance(t, Mat):
        return t.c * round_up(align_of(t.column()), size_of(t.column()))
    if isinstance(t, Arr):
        return (t.n or 0) * round_up(align_of(t.elem), size_of(t.elem))
    return round_up(align_of(t), struct_offsets(t)[-1])


def struct_offsets(t):
    """The byte offset of every member, and the end of the last one."""
    offsets, at = [], 0
    for m in t.members:
        at = round_up(m.align or align_of(m.ty), at)
        offsets.append(at)
        at += m.size or size_of(m.ty)
    return offsets + [at]


def decode(t, words, at):
    """The value of type `t` at byte offset `at` of a buffer of u32 `words`."""
    if t in (U32, I32):
        w = words[at // 4]
        return w - (1 << 32) if t == I32 and w >= 1 << 31 else w
    if t == F32:
        return pystruct.unpack('<f', pystruct.pack('<I', words[at // 4]))[0]
    if isinstance(t, Vec):
        return [decode(t.elem, words, at + 4 * i) for i in range(t.n)]
    if isinstance(t, Mat):
        stride = round_up(align_of(t.column()), size_of(t.column()))
        return [decode(t.column(), words, at + stride * i) for i in range(t.c)]
    if isinstance(t, Arr):
        stride = round_up(align_of(t.elem), size_of(t.elem))
        n = t.n if t.n is not None else (len(words) * 4 - at) // stride
        return [decode(t.elem, words, at + stride * i) for i in range(n)]
    offsets = struct_offsets(t)
    return [decode(m.ty, words, at + offsets[i]) for i, m in enumerate(t.members)]


def encode_words(t, value):
    """The words of `value` of type `t` laid out as in a storage buffer."""
    words = [0] * (round_up(4, size_of(t)) // 4)
    encode(t, value, words, 0)
    return words


def encode(t, v, words, at):
    if t in (U32, I32):
        words[at // 4] = v & M32
    elif t == F32:
        words[at // 4] = pystruct.unpack('<I', pystruct.pack('<f', v))[0]
    elif isinstance(t, Vec):
        for i, x in enumerate(v):
            encode(t.elem, x, words, at + 4 * i)
    elif isinstance(t, Mat):
        stride = round_up(align_of(t.column()), size_of(t.column()))
        for i, c in enumerate(v):
            encode(t.column(), c, words, at + stride * i)
    elif isinstance(t, Arr):
        stride = round_up(align_of(t.elem), size_of(t.elem))
        for i, x in enumerate(v):
            encode(t.elem, x, words, at + stride * i)
    else:
        offs = struct_offsets(t)
        for i, m in enumerate(t.members):
            encode(m.ty, v[i], words, at + offs[i])


# ------------------------------------------------------------------------------ arithmetic
def wrap(t, v):
    v &= M32
    if t == I32 and v >= 1 << 31:
        v -= 1 << 32
    return v


def check_float(v):
    if v != v or abs(v) > (1 << 24) or v != int(v):
        raise Reject('inexact float')
    return float(v)


def int_binary(op, t, a, b):
    """`a op b` on one component of integer type `t`, as a run-time operation."""
    ua, ub = a & M32, b & M32
    if op == '+':
        return wrap(t, a + b)
    if op == '-':
        return wrap(t, a - b)
    if op == '*':
        return wrap(t, a * b)
    if op in ('/', '%'):
        if b == 0 or (t == I32 and a == -(1 << 31) and b == -1):
            b = 1
        q = abs(a) // abs(b)
        if (a < 0) != (b < 0):
            q = -q
        return wrap(t, q) if op == '/' else wrap(t, a - q * b)
    if op == '&':
        return wrap(t, ua & ub)
    if op == '|':
        return wrap(t, ua | ub)
    if op == '^':
        return wrap(t, ua ^ ub)
    if op == '<<':
        return wrap(t, ua << (ub & 31))
    if op == '>>':
        return wrap(t, a >> (ub & 31)) if t == I32 else ua >> (ub & 31)
    raise GenBug(op)


def const_int_binary(op, t, a, b):
    """`a op b` as a constant expression: None where a constant expression is an error or
    where compilers may differ (overflow)."""
    if op in '+-*':
        exact = a + b if op == '+' else a - b if op == '-' else a * b
        return exact if exact == wrap(t, exact) else None
    if op in ('/', '%'):
        if b == 0 or (t == I32 and a == -(1 << 31) and b == -1):
            return None
        return int_binary(op, t, a, b)
    if op in ('<<', '>>'):
        if not 0 <= b < 32:
            return None
        if op == '<<':
            exact = a << b
            if a < 0 or exact != wrap(t, exact):
                return None
        return int_binary(op, t, a, b)
    return int_binary(op, t, a, b)


def compare(op, a, b):
    return {'==': a == b, '!=': a != b, '<': a < b, '<=': a <= b, '>': a > b, '>=': a >= b}[op]


def lanes(t, v):
    return v if isinstance(t, Vec) else [v]


def unlanes(t, vs):
    return vs if isinstance(t, Vec) else vs[0]


def first_leading_bit(t, v):
    if t == U32:
        return wrap(U32, -1) if v == 0 else v.bit_length() - 1
    if v in (0, -1):
        return -1
    x = ~v if v < 0 else v
    return x.bit_length() - 1


def first_trailing_bit(t, v):
    u = v & M32
    if u == 0:
        return wrap(t, -1)
    return (u & -u).bit_length() - 1


def extract_bits(t, e, off, cnt):
    o = min(off, 32)
    c = min(cnt, 32 - o)
    if c == 0:
        return 0
    bits = ((e & M32) >> o) & ((1 << c) - 1)
    if t == I32 and bits >> (c - 1):
        bits -= 1 << c
    return wrap(t, bits)


def insert_bits(t, e, nb, off, cnt):
    o = min(off, 32)
    c = min(cnt, 32 - o)
    mask = ((1 << c) - 1) << o
    return wrap(t, ((e & M32) & ~mask) | (((nb & M32) << o) & mask))


def int_builtin1(name, t, v):
    u = v & M32
    if name == 'abs':
        return wrap(t, abs(v))
    if name == 'countOneBits':
        return bin(u).count('1')
    if name == 'countLeadingZeros':
        return 32 - u.bit_length()
    if name == 'countTrailingZeros':
        return 32 if u == 0 else (u & -u).bit_length() - 1
    if name == 'reverseBits':
        return wrap(t, int('{:032b}'.format(u)[::-1], 2))
    if name == 'firstLeadingBit':
        return wrap(t, first_leading_bit(t, v))
    if name == 'firstTrailingBit':
        return first_trailing_bit(t, v)
    raise GenBug(name)


# ------------------------------------------------------------------------- evaluation state
class Ref:
    """A memory location: a box (one-element list) and a path of indices into its value."""

    def __init__(self, box, path=()):
        self.box, self.path = box, tuple(path)

    def sub(self, i):
        return Ref(self.box, self.path + (i,))

    def length(self):
        v = self.box[0]
        for i in self.path:
            v = v[i]
        return len(v)

    def load(self):
        v = self.box[0]
        for i in self.path:
            v = v[i]
        return copy.deepcopy(v)

    def store(self, value):
        if not self.path:
            self.box[0] = copy.deepcopy(value)
            return
        v = self.box[0]
        for i in self.path[:-1]:
            v = v[i]
        v[self.path[-1]] = copy.deepcopy(value)


class BreakSig(Exception):
    pass


class ContinueSig(Exception):
    pass


class ReturnSig(Exception):
    def __init__(self, value):
        self.value = value


class Frame:
    """One invocation's view: its globals (shared ones included) and the current call's
    locals."""

    def __init__(self, globals_, locals_=None):
        self.globals, self.locals = globals_, locals_ if locals_ is not None else {}
        self.steps = 0

    def get(self, decl):
        if decl in self.locals:
            return self.locals[decl]
        return self.globals[decl]


class Decl:
    """A declared name: kind is one of const, let, var, param, ptr, private, workgroup,
    storage, uniform; `space` is a pointer parameter's address space."""

    def __init__(self, name, kind, ty, space=None):
        self.name, self.kind, self.ty, self.space = name, kind, ty, space

    def is_memory(self):
        return self.kind in ('var', 'private', 'workgroup', 'storage', 'uniform')


# ------------------------------------------------------------------------------ expressions
class Expr:
    const = False
    # The value of a constant expression, known when the expression is made.
    value = None
    side_effects = False

    def ev(self, f):
        raise NotImplementedError

    def ref(self, f):
        raise GenBug('not a reference: %s' % self.w())

    def children(self):
        return []


def finish_const(e):
    """Evaluates a constant expression once, when it is made; None when it is an error."""
    if e.const:
        try:
            e.value = e.ev(None)
        except (Reject, ValueError):
            return None
        if e.value is None:
            return None
    return e


def lit_text(t, v):
    if t == U32:
        return '%du' % v
    if t == I32:
        if v == -(1 << 31):
            return 'i32(-2147483648)'
        return '%di' % v if v >= 0 else '-%di' % -v
    if t == BOOL:
        return 'true' if v else 'false'
    if t == F32:
        return ('%.1ff' % v) if v >= 0 else '-%.1ff' % -v
    raise GenBug(t)


class Lit(Expr):
    const = True

    def __init__(self, ty, v):
        self.ty, self.v = ty, v
        self.value = v

    def w(self):
        return lit_text(self.ty, self.v)

    def ev(self, f):
        return self.v


class Ident(Expr):
    def __init__(self, decl):
        self.decl, self.ty = decl, decl.ty
        if decl.kind == 'const':
            self.const = True
            self.value = decl.value

    def w(self):
        return self.decl.name

    def ev(self, f):
        if self.const:
            return copy.deepcopy(self.decl.value)
        v = f.get(self.decl)
        if self.decl.is_memory():
            return v.load()
        return copy.deepcopy(v)

    def ref(self, f):
        if not self.decl.is_memory():
            raise GenBug('not memory: ' + self.decl.name)
        return f.get(self.decl)


class Deref(Expr):
    """`*p` of a pointer parameter `p`."""

    def __init__(self, decl):
        self.decl, self.ty = decl, decl.ty

    def w(self):
        return '(*%s)' % self.decl.name

    def ev(self, f):
        return f.get(self.decl).load()

    def ref(self, f):
        return f.get(self.decl)


class AddrOf(Expr):
    def __init__(self, lv):
        self.lv, self.ty = lv, lv.ty

    def w(self):
        return '&' + self.lv.w()

    def ev(self, f):
        return self.lv.ref(f)

    def children(self):
        return [self.lv]


class Access(Expr):
    """A structure member, a vector component (by a constant), a matrix column or an array
    element: base[index] or base.member. The index of an array or a matrix is an expression
    that the generator keeps in range."""

    def __init__(self, base, index, ty, member=None):
        self.base, self.index, self.ty, self.member = base, index, ty, member
        self.const = base.const and (member is not None or index.const)
        self.side_effects = base.side_effects or (member is None and index.side_effects)

    def w(self):
        if self.member is not None:
            return '%s.%s' % (self.base.w(), self.member)
        return '%s[%s]' % (self.base.w(), self.index.w())

    def _i(self, f, n):
        i = self.index if self.member is not None else self.index.ev(f)
        if getattr(self.index, 'clamped', False):
            i = min(i, n - 1)
        if not 0 <= i < n:
            raise GenBug('index %d out of %d in %s' % (i, n, self.w()))
        return i

    def ev(self, f):
        if self.is_ref():
            # An access into memory forms the reference first and loads it last, after the
            # index, whose calls may write the same memory.
            return self.ref(f).load()
        b = self.base.ev(f)
        return copy.deepcopy(b[self._i(f, len(b))])

    def is_ref(self):
        b = self.base
        while isinstance(b, Access):
            b = b.base
        return isinstance(b, Deref) or (isinstance(b, Ident) and b.decl.is_memory())

    def ref(self, f):
        r = self.base.ref(f)
        return r.sub(self._i(f, r.length()))

    def children(self):
        return [self.base] + ([] if self.member is not None else [self.index])


class Swizzle(Expr):
    def __init__(self, base, comps):
        self.base, self.comps = base, comps
        self.ty = Vec(len(comps), base.ty.elem)
        self.const, self.side_effects = base.const, base.side_effects

    def w(self):
        return '%s.%s' % (self.base.w(), ''.join('xyzw'[c] for c in self.comps))

    def ev(self, f):
        b = self.base.ev(f)
        return [b[c] for c in self.comps]

    def children(self):
        return [self.base]


class Unary(Expr):
    def __init__(self, op, e):
        self.op, self.e, self.ty = op, e, e.ty
        self.const, self.side_effects = e.const, e.side_effects

    def w(self):
        return '(%s %s)' % (self.op, self.e.w())

    def ev(self, f):
        v = self.e.ev(f)
        t = elem_of(self.ty)
        out = []
        for x in lanes(self.ty, v):
            if self.op == '!':
                out.append(not x)
            elif self.op == '~':
                out.append(wrap(t, ~x))
            elif t == F32:
                out.append(check_float(-x))
            elif f is None and x == -(1 << 31):
                raise ValueError('constant overflow')
            else:
                out.append(wrap(t, -x))
        return unlanes(self.ty, out)

    def children(self):
        return [self.e]


class Binary(Expr):
    def __init__(self, op, a, b, ty):
        self.op, self.a, self.b, self.ty = op, a, b, ty
        self.const = a.const and b.const
        self.side_effects = a.side_effects or b.side_effects

    def w(self):
        return '(%s %s %s)' % (self.a.w(), self.op, self.b.w())

    def ev(self, f):
        a, b = self.a.ev(f), self.b.ev(f)
        at, bt = self.a.ty, self.b.ty
        if isinstance(at, Mat) or isinstance(bt, Mat):
            return mat_binary(self.op, at, a, bt, b)
        n = max(len(lanes(at, a)), len(lanes(bt, b)))
        la = lanes(at, a) * (n if not isinstance(at, Vec) else 1)
        lb = lanes(bt, b) * (n if not isinstance(bt, Vec) else 1)
        t = elem_of(at)
        out = []
        for x, y in zip(la, lb):
            if self.op in ('==', '!=', '<', '<=', '>', '>='):
                out.append(compare(self.op, x, y))
            elif t == BOOL:
                out.append({'&': x and y, '|': x or y, '==': x == y, '!=': x != y}[self.op])
            elif t == F32:
                out.append(check_float({'+': x + y, '-': x - y, '*': x * y}[self.op]))
            elif f is None:
                r = const_int_binary(self.op, t, x, y)
                if r is None:
                    raise ValueError('constant error')
                out.append(r)
            else:
                out.append(int_binary(self.op, t, x, y))
        return unlanes(self.ty, out)

    def children(self):
        return [self.a, self.b]


def mat_binary(op, at, a, bt, b):
    if op in '+-':
        return [[check_float(x + y if op == '+' else x - y) for x, y in zip(ca, cb)]
                for ca, cb in zip(a, b)]
    if isinstance(at, Mat) and bt == F32:
        return [[check_float(x * b) for x in col] for col in a]
    if isinstance(at, Mat) and isinstance(bt, Vec):
        return [check_float(sum(a[c][r] * b[c] for c in range(at.c))) for r in range(at.r)]
    raise GenBug('matrix op')


class Logical(Expr):
    def __init__(self, op, a, b):
        self.op, self.a, self.b, self.ty = op, a, b, BOOL
        self.const = a.const and b.const
        self.side_effects = a.side_effects or b.side_effects

    def w(self):
        return '(%s %s %s)' % (self.a.w(), self.op, self.b.w())

    def ev(self, f):
        a = self.a.ev(f)
        if self.op == '&&':
            return a and self.b.ev(f)
        return a or self.b.ev(f)

    def children(self):
        return [self.a, self.b]


class Builtin(Expr):
    def __init__(self, name, args, ty):
        self.name, self.args, self.ty = name, args, ty
        self.const = all(a.const for a in args) and name not in ('arrayLength', 'atomicLoad')
        self.side_effects = any(a.side_effects for a in args)

    def w(self):
        return '%s(%s)' % (self.name, ', '.join(a.w() for a in self.args))

    def ev(self, f):
        n = self.name
        if n == 'arrayLength':
            return len(self.args[0].ev(f).load())
        if n == 'atomicLoad':
            return self.args[0].ev(f).load()
        vals = [a.ev(f) for a in self.args]
        if n == 'select':
            if isinstance(self.args[2].ty, Vec):
                return [t if c else e for e, t, c in zip(vals[0], vals[1], vals[2])]
            return vals[1] if vals[2] else vals[0]
        if n == 'dot':
            t = self.ty
            acc = 0
            for x, y in zip(vals[0], vals[1]):
                acc = int_binary('+', t, acc, int_binary('*', t, x, y))
            return acc
        if n in ('all', 'any'):
            return all(vals[0]) if n == 'all' else any(vals[0])
        t = elem_of(self.ty)
        ls = [lanes(a.ty, v) for a, v in zip(self.args, vals)]
        width = max(len(x) for x in ls)
        ls = [x * width if len(x) == 1 else x for x in ls]
        out = []
        for comps in zip(*ls):
            if n == 'min':
                out.append(min(comps))
            elif n == 'max':
                out.append(max(comps))
            elif n == 'clamp':
                out.append(min(max(comps[0], comps[1]), comps[2]))
            elif n == 'extractBits':
                out.append(extract_bits(t, *comps))
            elif n == 'insertBits':
                out.append(insert_bits(t, *comps))
            else:
                out.append(int_builtin1(n, t, comps[0]))
        return unlanes(self.ty, out)

    def children(self):
        return list(self.args)


class Construct(Expr):
    def __init__(self, ty, args):
        self.ty, self.args = ty, args
        self.const = all(a.const for a in args)
        self.side_effects = any(a.side_effects for a in args)

    def w(self):
        return '%s(%s)' % (self.ty.wgsl(), ', '.join(a.w() for a in self.args))

    def ev(self, f):
        vals = [a.ev(f) for a in self.args]
        t = self.ty
        if not vals:
            return zero(t)
        if isinstance(t, Vec):
            if len(vals) == 1 and not isinstance(self.args[0].ty, Vec):
                return [vals[0]] * t.n
            flat = []
            for a, v in zip(self.args, vals):
                flat += lanes(a.ty, v)
            return flat
        return vals

    def children(self):
        return list(self.args)


class Convert(Expr):
    """A value conversion (u32(x), i32(x), f32(x)) or a bitcast."""

    def __init__(self, ty, e, bitcast=False):
        self.ty, self.e, self.bitcast = ty, e, bitcast
        self.const, self.side_effects = e.const, e.side_effects

    def w(self):
        if self.bitcast:
            return 'bitcast<%s>(%s)' % (self.ty.wgsl(), self.e.w())
        return '%s(%s)' % (self.ty.wgsl(), self.e.w())

    def ev(self, f):
        v = self.e.ev(f)
        t = elem_of(self.ty)
        out = []
        for x in lanes(self.e.ty, v):
            if t == F32:
                out.append(check_float(float(x)))
            elif t == BOOL:
                out.append(x != 0)
            elif isinstance(x, bool):
                out.append(1 if x else 0)
            elif isinstance(x, float):
                if t == U32 and x < 0:
                    raise Reject('negative float to u32')
                out.append(wrap(t, int(check_float(x))))
            else:
                out.append(wrap(t, x))
        return unlanes(self.ty, out)

    def children(self):
        return [self.e]


class Call(Expr):
    def __init__(self, fn, args):
        self.fn, self.args, self.ty = fn, args, fn.ret
        self.side_effects = True

    def w(self):
        return '%s(%s)' % (self.fn.name, ', '.join(a.w() for a in self.args))

    def ev(self, f):
        vals = [a.ev(f) for a in self.args]
        return self.fn.call(f, vals)

    def children(self):
        return list(self.args)


class AtomicOp(Expr):
    """atomicAdd(&a, v) and its kind, whose result the programs never read."""

    def __init__(self, name, ptr, val):
        self.name, self.ptr, self.val, self.ty = name, ptr, val, ptr.ty.elem
        self.side_effects = True

    def w(self):
        return '%s(%s, %s)' % (self.name, self.ptr.w(), self.val.w())

    def ev(self, f):
        r = self.ptr.ev(f)
        old, v = r.load(), self.val.ev(f)
        t = self.ty
        if self.name == 'atomicAdd':
            new = wrap(t, old + v)
        elif self.name == 'atomicSub':
            new = wrap(t, old - v)
        elif self.name == 'atomicMax':
            new = max(old, v)
        elif self.name == 'atomicMin':
            new = min(old, v)
        elif self.name == 'atomicOr':
            new = wrap(t, (old | v) & M32)
        elif self.name == 'atomicAnd':
            new = wrap(t, (old & v) & M32)
        else:
            new = wrap(t, (old ^ v) & M32)
        r.store(new)
        return old

    def children(self):
        return [self.val]


# ------------------------------------------------------------------------------- statements
class Stmt:
    def children(self):
        return []


STEP_LIMIT = 200000


def run_block(stmts, f):
    for s in stmts:
        s.run(f)


def indent(lines):
    return ['  ' + x for x in lines]


class VarDecl(Stmt):
    def __init__(self, decl, init):
        self.decl, self.init = decl, init

    def lines(self):
        d = self.decl
        kw = {'var': 'var', 'let': 'let', 'const': 'const'}[d.kind]
        text = '%s %s : %s' % (kw, d.name, d.ty.wgsl())
        if self.init is not None:
            text += ' = ' + self.init.w()
        return [text + ';']

    def run(self, f):
        d = self.decl
        if d.kind == 'const':
            return
        v = self.init.ev(f) if self.init is not None else zero(d.ty)
        f.locals[d] = Ref([v]) if d.kind == 'var' else v


class Assign(Stmt):
    def __init__(self, lhs, rhs, op=None):
        self.lhs, self.rhs, self.op = lhs, rhs, op

    def lines(self):
        if self.rhs is None:
            return ['%s%s;' % (self.lhs.w(), self.op)]
        if self.lhs is None:
            return ['_ = %s;' % self.rhs.w()]
        return ['%s %s= %s;' % (self.lhs.w(), self.op or '', self.rhs.w())]

    def run(self, f):
        if self.lhs is None:
            self.rhs.ev(f)
            return
        # The reference is formed before the right-hand side is evaluated.
        r = self.lhs.ref(f)
        t = self.lhs.ty
        if self.rhs is None:
            old = r.load()
            r.store(wrap(t, old + (1 if self.op == '++' else -1)))
            return
        if self.op is None:
            r.store(self.rhs.ev(f))
            return
        # `a op= b` is `a = a op b` with the reference formed once: the load comes before the
        # right-hand side, whose calls may write the same memory.
        old = r.load()
        r.store(_combine(self.op, t, old, self.rhs.ty, self.rhs.ev(f)))

    def children(self):
        return [x for x in (self.lhs, self.rhs) if x is not None]


def _combine(op, at, a, bt, b):
    e = Binary(op, _V(at, a), _V(bt, b), at)
    return e.ev(Frame({}))


class _V(Expr):
    def __init__(self, ty, v):
        self.ty, self.v = ty, v

    def ev(self, f):
        return copy.deepcopy(self.v)



class CallStmt(Stmt):
    def __init__(self, call):
        self.call = call

    def lines(self):
        return [self.call.w() + ';']

    def run(self, f):
        self.call.ev(f)

    def children(self):
        return [self.call]


class If(Stmt):
    def __init__(self, cond, then, els):
        self.cond, self.then, self.els = cond, then, els

    def lines(self):
        out = ['if %s {' % self.cond.w()] + indent(block_lines(self.then))
        if self.els:
            out += ['} else {'] + indent(block_lines(self.els))
        return out + ['}']

    def run(self, f):
        run_block(self.then if self.cond.ev(f) else self.els, f)

    def children(self):
        return [self.cond]


class Switch(Stmt):
    def __init__(self, sel, cases, default):
        self.sel, self.cases, self.default = sel, cases, default

    def lines(self):
        out = ['switch %s {' % self.sel.w()]
        for values, body in self.cases:
            out += ['  case %s: {' % ', '.join(v.w() for v in values)]
            out += indent(indent(block_lines(body))) + ['  }']
        out += ['  default: {'] + indent(indent(block_lines(self.default))) + ['  }']
        return out + ['}']

    def run(self, f):
        v = self.sel.ev(f)
        body = self.default
        for values, b in self.cases:
            if v in [x.value for x in values]:
                body = b
        try:
            run_block(body, f)
        except BreakSig:
            pass

    def children(self):
        return [self.sel]


class Loop(Stmt):
    """A bounded loop over a counter that the body never writes: `for`, `while` (the counter
    stepped first in the body) or `loop` with the step and `break if` in its continuing."""

    def __init__(self, form, counter, trips, body):
        self.form, self.counter, self.trips, self.body = form, counter, trips, body

    def lines(self):
        c, n = self.counter.name, self.trips
        body = block_lines(self.body)
        if self.form == 'for':
            return ['for (var %s = 0u; %s < %du; %s++) {' % (c, c, n, c)] + indent(body) + ['}']
        if self.form == 'while':
            return (['{', '  var %s = 0u;' % c, '  while (%s < %du) {' % (c, n),
                     '    %s += 1u;' % c] + indent(indent(body)) + ['  }', '}'])
        return (['{', '  var %s = 0u;' % c, '  loop {'] + indent(indent(body)) +
                ['    continuing {', '      %s++;' % c, '      break if %s >= %du;' % (c, n),
                 '    }', '  }', '}'])

    def run(self, f):
        box = Ref([0])
        f.locals[self.counter] = box
        i = 0
        while True:
            if self.form != 'loop' and i >= self.trips:
                break
            if self.form == 'while':
                i += 1
                box.store(i)
            try:
                run_block(self.body, f)
            except BreakSig:
                break
            except ContinueSig:
                pass
            if self.form != 'while':
                i += 1
                box.store(i)
            if self.form == 'loop' and i >= self.trips:
                break


class Jump(Stmt):
    def __init__(self, kind, value=None):
        self.kind, self.value = kind, value

    def lines(self):
        if self.kind == 'return':
            return ['return %s;' % self.value.w() if self.value is not None else 'return;']
        return [self.kind + ';']

    def run(self, f):
        if self.kind == 'break':
            raise BreakSig()
        if self.kind == 'continue':
            raise ContinueSig()
        raise ReturnSig(self.value.ev(f) if self.value is not None else None)

    def children(self):
        return [self.value] if self.value is not None else []


class Barrier(Stmt):
    def lines(self):
        return ['workgroupBarrier();']

    def run(self, f):
        raise GenBug('barrier outside the entry point')


class Block(Stmt):
    def __init__(self, body):
        self.body = body

    def lines(self):
        return ['{'] + indent(block_lines(self.body)) + ['}']

    def run(self, f):
        run_block(self.body, f)


def block_lines(stmts):
    out = []
    for s in stmts:
        out += s.lines()
    return out


# -------------------------------------------------------------------------- functions, module
class Function:
    def __init__(self, name, params, ret, body):
        self.name, self.params, self.ret, self.body = name, params, ret, body

    def text(self):
        ps = []
        for p in self.params:
            if p.kind == 'ptr' and p.space == 'storage':
                ps.append('%s : ptr<storage, %s, %s>' % (p.name, p.ty.wgsl(), p.access))
            elif p.kind == 'ptr':
                ps.append('%s : ptr<%s, %s>' % (p.name, p.space, p.ty.wgsl()))
            else:
                ps.append('%s : %s' % (p.name, p.ty.wgsl()))
        head = 'fn %s(%s) -> %s {' % (self.name, ', '.join(ps), self.ret.wgsl())
        return '\n'.join([head] + indent(block_lines(self.body)) + ['}']) + '\n'

    def call(self, f, vals):
        callee = Frame(f.globals, dict(zip(self.params, vals)))
        try:
            run_block(self.body, callee)
        except ReturnSig as r:
            return r.value
        raise GenBug('function %s did not return' % self.name)


class Module:
    """The program: structures, module-scope declarations, functions, and the entry point's
    phases (blocks of statements with a workgroup barrier between each two)."""

    def __init__(self):
        self.structs = []
        self.globals = []  # (Decl, initializer or None)
        self.functions = []
        self.phases = []
        self.invocations = 4
        self.slots = 0
        self.lid = Decl('lid', 'let', U32)
        self.base = Decl('base', 'let', U32)
        self.inputs = {}  # binding -> (Decl, words)
        # Does an index go out of range, where robustness defines the result
        self.robust = False

    def out_words(self):
        return self.slots * self.invocations

    def text(self):
        out = []
        if any(p.kind == 'ptr' and p.space in ('workgroup', 'storage')
               for fn in self.functions for p in fn.params):
            # Pointer parameters into workgroup and storage memory.
            out.append('enable quorvane_experimental_full_ptr_parameters;\n')
        for s in self.structs:
            out.append(s.decl())
        for d, init in self.globals:
            if d.kind == 'const':
                out.append('const %s : %s = %s;\n' % (d.name, d.ty.wgsl(), init.w()))
            elif d.kind == 'private':
                out.append('var<private> %s : %s%s;\n' % (
                    d.name, d.ty.wgsl(), ' = ' + init.w() if init is not None else ''))
            elif d.kind == 'workgroup':
                out.append('var<workgroup> %s : %s;\n' % (d.name, d.ty.wgsl()))
            elif d.kind == 'storage':
                out.append('@group(0) @binding(%d) var<storage, %s> %s : %s;\n' % (
                    d.binding, d.access, d.name, d.ty.wgsl()))
            elif d.kind == 'uniform':
                out.append('@group(0) @binding(%d) var<uniform> %s : %s;\n' % (
                    d.binding, d.name, d.ty.wgsl()))
        for fn in self.functions:
            out.append(fn.text())
        body = ['let base = lid * %du;' % self.slots]
        for i, phase in enumerate(self.phases):
            if i:
                body.append('workgroupBarrier();')
            body += block_lines(phase)
        out.append('@compute @workgroup_size(%d)\nfn main(@builtin(local_invocation_index) '
                   'lid : u32) {\n%s\n}\n' % (self.invocations, '\n'.join(indent(body))))
        return '\n'.join(out)

    def evaluate(self):
        """The words of the output buffer after one workgroup runs the entry point."""
        shared = {}
        for d, init in self.globals:
            if d.kind == 'workgroup':
                shared[d] = Ref([zero(d.ty)])
            elif d.kind in ('storage', 'uniform'):
                if d.name == 'out':
                    shared[d] = Ref([[0] * self.out_words()])
                else:
                    shared[d] = Ref([decode(d.ty, self.inputs[d.binding], 0)])
        frames = []
        for lid in range(self.invocations):
            g = dict(shared)
            for d, init in self.globals:
                if d.kind == 'private':
                    g[d] = Ref([init.ev(None) if init is not None else zero(d.ty)])
            f = Frame(g)
            f.locals[self.lid] = lid
            f.locals[self.base] = lid * self.slots
            frames.append(f)
        for phase in self.phases:
            for f in frames:
                run_block(phase, f)
        out = next(d for d, _ in self.globals if d.name == 'out')
        return [w & M32 for w in shared[out].load()]
