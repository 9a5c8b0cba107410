#!/usr/bin/env python3
"""Generates intrinsic_table.inl, the constant overload tables of the intrinsic table, from
intrinsic_table.def, and from the matcher lists below intrinsic_matcher_index.inl (the
enumerations of the matcher indices) and intrinsic_matcher_instances.inl (the matcher objects and
the arrays through which the indices select them).

Usage: python3 gen_intrinsic_table.py [--check]

With --check nothing is written; the script fails when a generated file differs from what the
definition file and the lists give (a hand edit or stale output).
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEF_FILE = os.path.join(HERE, "intrinsic_table.def")
OUT_FILE = os.path.join(HERE, "intrinsic_table.inl")
INDEX_FILE = os.path.join(HERE, "intrinsic_matcher_index.inl")
INSTANCES_FILE = os.path.join(HERE, "intrinsic_matcher_instances.inl")
BUILTINS_DEF = os.path.join(HERE, "..", "builtin", "builtins.def")

# The type matchers in the order of MatcherArrays::type_matchers, each with the C++ matcher
# object that serves it; a string is a comment for the generated enumeration. 0 to 3 are the
# template-type matchers. The generator writes the type_matcher::Index enumeration and the
# matcher objects with the table that maps one to the other from this list, so the numbers in
# the overload tables, the enumerators and the matchers cannot fall out of step.
TYPE_MATCHER_DEFS = [
    ("<T0>", "TemplateTypeMatcher{0}"), ("<T1>", "TemplateTypeMatcher{1}"),
    ("<T2>", "TemplateTypeMatcher{2}"), ("<T3>", "TemplateTypeMatcher{3}"),
    "Scalars",
    ("Bool", "ScalarMatcher<ScalarKind::kBool>"),
    ("Ia", "ScalarMatcher<ScalarKind::kAbstractInt>"),
    ("Fa", "ScalarMatcher<ScalarKind::kAbstractFloat>"),
    ("I32", "ScalarMatcher<ScalarKind::kI32>"), ("U32", "ScalarMatcher<ScalarKind::kU32>"),
    ("F32", "ScalarMatcher<ScalarKind::kF32>"), ("F16", "ScalarMatcher<ScalarKind::kF16>"),
    "Vectors and matrices of fixed shape; read: element type",
    ("Vec2", "VecN<2>"), ("Vec3", "VecN<3>"), ("Vec4", "VecN<4>"),
    ("Mat2X2", "MatCxR<2, 2>"), ("Mat2X3", "MatCxR<2, 3>"), ("Mat2X4", "MatCxR<2, 4>"),
    ("Mat3X2", "MatCxR<3, 2>"), ("Mat3X3", "MatCxR<3, 3>"), ("Mat3X4", "MatCxR<3, 4>"),
    ("Mat4X2", "MatCxR<4, 2>"), ("Mat4X3", "MatCxR<4, 3>"), ("Mat4X4", "MatCxR<4, 4>"),
    "kVec reads: number (width), type (element)",
    ("Vec", "VecMatcher"),
    "kMat reads: number (columns), number (rows), type (element)",
    ("Mat", "MatMatcher"),
    "kPtr reads: number (address space), type (store type), number (access)",
    ("Ptr", "PtrMatcher"),
    "kAtomic and kArray read: type (element)",
    ("Atomic", "AtomicMatcher"), ("Array", "ArrayMatcher"),
    ("Sampler", "SamplerMatcher<type::SamplerKind::kSampler>"),
    ("SamplerComparison", "SamplerMatcher<type::SamplerKind::kComparisonSampler>"),
    "Sampled textures read: type (sampled type)",
    ("Texture1D", "SampledTextureMatcher<TextureDimension::k1d>"),
    ("Texture2D", "SampledTextureMatcher<TextureDimension::k2d>"),
    ("Texture2DArray", "SampledTextureMatcher<TextureDimension::k2dArray>"),
    ("Texture3D", "SampledTextureMatcher<TextureDimension::k3d>"),
    ("TextureCube", "SampledTextureMatcher<TextureDimension::kCube>"),
    ("TextureCubeArray", "SampledTextureMatcher<TextureDimension::kCubeArray>"),
    ("TextureMultisampled2D", "MultisampledTextureMatcher"),
    ("TextureDepth2D", "DepthTextureMatcher<TextureDimension::k2d>"),
    ("TextureDepth2DArray", "DepthTextureMatcher<TextureDimension::k2dArray>"),
    ("TextureDepthCube", "DepthTextureMatcher<TextureDimension::kCube>"),
    ("TextureDepthCubeArray", "DepthTextureMatcher<TextureDimension::kCubeArray>"),
    ("TextureDepthMultisampled2D", "DepthMultisampledTextureMatcher"),
    "Storage textures read: number (texel format), number (access)",
    ("TextureStorage1D", "StorageTextureMatcher<TextureDimension::k1d>"),
    ("TextureStorage2D", "StorageTextureMatcher<TextureDimension::k2d>"),
    ("TextureStorage2DArray", "StorageTextureMatcher<TextureDimension::k2dArray>"),
    ("TextureStorage3D", "StorageTextureMatcher<TextureDimension::k3d>"),
    ("TextureExternal", "ExternalTextureMatcher"),
    "kPackedVec3 reads: type (element)",
    ("PackedVec3", "PackedVec3Matcher"),
    "Builtin result structures. kModfResult, kFrexpResult and kAtomicCompareExchangeResult\n"
    "read: type; kModfResultVec and kFrexpResultVec read: number (width), type (element)",
    ("ModfResult", "ResultMatcher<ResultKind::kModf>"),
    ("ModfResultVec", "ResultVecMatcher<ResultKind::kModf>"),
    ("FrexpResult", "ResultMatcher<ResultKind::kFrexp>"),
    ("FrexpResultVec", "ResultVecMatcher<ResultKind::kFrexp>"),
    ("AtomicCompareExchangeResult", "ResultMatcher<ResultKind::kAtomicCompareExchange>"),
    "Type sets, used as template constraints only",
] + [(name, f"TypeSet<TypeSetId::k{name}>") for name in [
    "Scalar", "ConcreteScalar", "ScalarNoF32", "ScalarNoF16", "ScalarNoI32", "ScalarNoU32",
    "ScalarNoBool", "FiaFiu32F16", "FiaFi32F16", "FiaFiu32", "FaF32", "FaF32F16", "IaIu32", "IaI32",
    "Fiu32F16", "Fiu32", "Fi32F16", "Fi32", "F32F16", "Iu32",
]]
TYPE_MATCHERS = [d[0] for d in TYPE_MATCHER_DEFS if isinstance(d, tuple)]
NUM_TEMPLATE_TYPE_MATCHERS = 4
# The number matchers in the order of MatcherArrays::number_matchers, as TYPE_MATCHER_DEFS.
# 0 to 2 are the template numbers.
NUMBER_MATCHER_DEFS = [
    ("<N0>", "TemplateNumberMatcher{0}"), ("<N1>", "TemplateNumberMatcher{1}"),
    ("<N2>", "TemplateNumberMatcher{2}"),
    ("F32TexelFormat", "NumberSet<NumberSetId::kF32TexelFormat>"),
    ("I32TexelFormat", "NumberSet<NumberSetId::kI32TexelFormat>"),
    ("U32TexelFormat", "NumberSet<NumberSetId::kU32TexelFormat>"),
    ("Write", "NumberValue<NumberValueId::kWrite>"),
    ("ReadWrite", "NumberValue<NumberValueId::kReadWrite>"),
    ("FunctionPrivateWorkgroup", "NumberSet<NumberSetId::kFunctionPrivateWorkgroup>"),
    ("WorkgroupOrStorage", "NumberSet<NumberSetId::kWorkgroupOrStorage>"),
    ("Storage", "NumberValue<NumberValueId::kStorage>"),
    ("Workgroup", "NumberValue<NumberValueId::kWorkgroup>"),
]
NUMBER_MATCHERS = [d[0] for d in NUMBER_MATCHER_DEFS if isinstance(d, tuple)]
NUM_TEMPLATE_NUMBER_MATCHERS = 3
UNCONSTRAINED = 255
# The first type matcher that only template records use (the type sets).
FIRST_CONSTRAINT_MATCHER = TYPE_MATCHERS.index("Scalar")

TYPE_INDEX = {name: i for i, name in enumerate(TYPE_MATCHERS)}
NUMBER_INDEX = {name: i for i, name in enumerate(NUMBER_MATCHERS)}

# Spellings of the fixed type matchers in signatures.
FIXED_TYPES = {
    "bool": "Bool", "Ia": "Ia", "Fa": "Fa", "i32": "I32", "u32": "U32", "f32": "F32", "f16": "F16",
    "sampler": "Sampler", "sampler_comparison": "SamplerComparison",
    "texture_depth_2d": "TextureDepth2D", "texture_depth_2d_array": "TextureDepth2DArray",
    "texture_depth_cube": "TextureDepthCube", "texture_depth_cube_array": "TextureDepthCubeArray",
    "texture_depth_multisampled_2d": "TextureDepthMultisampled2D",
    "texture_external": "TextureExternal",
}
# Type matchers that read one element type: spelling -> matcher.
ONE_TYPE_ARG = {
    "vec2": "Vec2", "vec3": "Vec3", "vec4": "Vec4",
    "atomic": "Atomic", "array": "Array", "packedVec3": "PackedVec3",
    "texture_1d": "Texture1D", "texture_2d": "Texture2D", "texture_2d_array": "Texture2DArray",
    "texture_3d": "Texture3D", "texture_cube": "TextureCube",
    "texture_cube_array": "TextureCubeArray", "texture_multisampled_2d": "TextureMultisampled2D",
    "ModfResult": "ModfResult", "FrexpResult": "FrexpResult",
    "AtomicCompareExchangeResult": "AtomicCompareExchangeResult",
}
for c in "234":
    for r in "234":
        ONE_TYPE_ARG[f"mat{c}x{r}"] = f"Mat{c}X{r}"
# Type matchers that read a number and then a type.
NUMBER_TYPE_ARGS = {"ModfResultVec": "ModfResultVec", "FrexpResultVec": "FrexpResultVec"}
# Storage textures read the texel format and the access.
STORAGE_TEXTURES = {
    "texture_storage_1d": "TextureStorage1D", "texture_storage_2d": "TextureStorage2D",
    "texture_storage_2d_array": "TextureStorage2DArray", "texture_storage_3d": "TextureStorage3D",
}
# Spellings of the number matchers in signatures.
FIXED_NUMBERS = {"write": "Write", "read_write": "ReadWrite", "storage": "Storage",
                 "workgroup": "Workgroup"}

PARAMETER_USAGES = [
    "array_index", "bias", "component", "coords", "ddx", "ddy", "depth_ref", "level", "offset",
    "sample_index", "sampler", "texture", "value", "w", "x", "xy", "xyz", "y", "yz", "z", "zw",
    "zyw",
]

BINARY_OPERATORS = ["+", "-", "*", "/", "%", "^", "&", "|", "&&", "||", "==", "!=", "<", ">", "<=",
                    ">=", "<<", ">>"]
UNARY_OPERATORS = ["!", "~", "-"]
CTOR_CONV_TYPES = ["i32", "u32", "f32", "f16", "bool", "vec2", "vec3", "vec4", "mat2x2", "mat2x3",
                   "mat2x4", "mat3x2", "mat3x3", "mat3x4", "mat4x2", "mat4x3", "mat4x4",
                   "packedVec3"]

KINDS = {"fn": "builtin", "binary": "binary", "unary": "unary", "ctor": "ctorconv",
         "conv": "ctorconv"}
KIND_FLAG = {"fn": "kBuiltin", "binary": "kOperator", "unary": "kOperator", "ctor": "kConstructor",
             "conv": "kConverter"}
FLAG_WORDS = {"vertex": "kVertexStage", "fragment": "kFragmentStage", "compute": "kComputeStage",
              "must_use": "kMustUse", "deprecated": "kDeprecated"}
# Bit positions of OverloadFlags.
FLAG_BITS = {"kBuiltin": 0, "kOperator": 1, "kConstructor": 2, "kConverter": 3,
             "kVertexStage": 4, "kFragmentStage": 5, "kComputeStage": 6, "kMustUse": 7,
             "kDeprecated": 8}


class DefError(Exception):
    pass


class Overload:
    def __init__(self, kind, name, lineno):
        self.kind = kind
        self.name = name
        self.lineno = lineno
        self.template_types = []    # [(name, matcher index or UNCONSTRAINED)]
        self.template_numbers = []  # [(name, matcher index or UNCONSTRAINED)]
        self.parameters = []        # [(usage or None, [matcher indices])]
        self.return_type = None     # [matcher indices] or None
        self.flags = []             # OverloadFlags names
        self.const_eval = None      # ConstEval member name or None


class Row:
    def __init__(self, table, name):
        self.table = table
        self.name = name
        self.overloads = []


TOKEN_RE = re.compile(r"\s*([A-Za-z_][A-Za-z0-9_]*|->|[<>\[\](),:])")


def tokenize(text):
    tokens = []
    pos = 0
    text = text.rstrip()
    while pos < len(text):
        m = TOKEN_RE.match(text, pos)
        if not m:
            raise DefError(f"unexpected text '{text[pos:].strip()}'")
        tokens.append(m.group(1))
        pos = m.end()
    return tokens


class SignatureParser:
    def __init__(self, tokens, overload):
        self.tokens = tokens
        self.pos = 0
        self.o = overload

    def peek(self):
        return self.tokens[self.pos] if self.pos < len(self.tokens) else None

    def take(self, expected=None):
        tok = self.peek()
        if tok is None:
            raise DefError("unexpected end of signature")
        if expected is not None and tok != expected:
            raise DefError(f"expected '{expected}', got '{tok}'")
        self.pos += 1
        return tok

    def template_type_index(self, name):
        for i, (n, _) in enumerate(self.o.template_types):
            if n == name:
                return i
        return None

    def template_number_index(self, name):
        for i, (n, _) in enumerate(self.o.template_numbers):
            if n == name:
                return i
        return None

    def templates(self, closing, matchers, out):
        while True:
            name = self.take()
            if not re.fullmatch(r"[A-Z]", name):
                raise DefError(f"template name must be one capital letter, got '{name}'")
            if any(n == name for n, _ in self.o.template_types + self.o.template_numbers):
                raise DefError(f"template '{name}' declared twice")
            constraint = UNCONSTRAINED
            if self.peek() == ":":
                self.take()
                cls = self.take()
                if cls not in matchers or cls.startswith("<"):
                    raise DefError(f"unknown constraint matcher '{cls}'")
                constraint = matchers[cls]
            out.append((name, constraint))
            tok = self.take()
            if tok == closing:
                return
            if tok != ",":
                raise DefError(f"expected ',' or '{closing}', got '{tok}'")

    def number(self, out):
        tok = self.take()
        idx = self.template_number_index(tok)
        if idx is not None:
            out.append(idx)
        elif tok in FIXED_NUMBERS:
            out.append(NUMBER_INDEX[FIXED_NUMBERS[tok]])
        elif tok in NUMBER_INDEX and not tok.startswith("<"):
            out.append(NUMBER_INDEX[tok])
        else:
            raise DefError(f"unknown number '{tok}'")

    def number_by_name(self, name, out):
        idx = self.template_number_index(name)
        if idx is None:
            raise DefError(f"unknown template number '{name}'")
        out.append(idx)

    def type(self, out):
        tok = self.take()
        idx = self.template_type_index(tok)
        if idx is not None:
            out.append(idx)
            return
        if tok in FIXED_TYPES:
            out.append(TYPE_INDEX[FIXED_TYPES[tok]])
            return
        if tok in ONE_TYPE_ARG:
            out.append(TYPE_INDEX[ONE_TYPE_ARG[tok]])
            self.take("<")
            self.type(out)
            self.take(">")
            return
        if tok in NUMBER_TYPE_ARGS:
            out.append(TYPE_INDEX[NUMBER_TYPE_ARGS[tok]])
            self.take("<")
            self.number(out)
            self.take(",")
            self.type(out)
            self.take(">")
            return
        if tok in STORAGE_TEXTURES:
            out.append(TYPE_INDEX[STORAGE_TEXTURES[tok]])
            self.take("<")
            self.number(out)
            self.take(",")
            self.number(out)
            self.take(">")
            return
        if tok == "ptr":
            out.append(TYPE_INDEX["Ptr"])
            self.take("<")
            self.number(out)
            self.take(",")
            self.type(out)
            self.take(",")
            self.number(out)
            self.take(">")
            return
        m = re.fullmatch(r"vec([A-Z])", tok)
        if m:
            out.append(TYPE_INDEX["Vec"])
            self.number_by_name(m.group(1), out)
            self.take("<")
            self.type(out)
            self.take(">")
            return
        m = re.fullmatch(r"mat([A-Z])x([A-Z])", tok)
        if m:
            out.append(TYPE_INDEX["Mat"])
            self.number_by_name(m.group(1), out)
            self.number_by_name(m.group(2), out)
            self.take("<")
            self.type(out)
            self.take(">")
            return
        raise DefError(f"unknown type '{tok}'")

    def parse(self):
        o = self.o
        if self.peek() == "<":
            self.take()
            self.templates(">", TYPE_INDEX, o.template_types)
        if self.peek() == "[":
            self.take()
            self.templates("]", NUMBER_INDEX, o.template_numbers)
        self.take("(")
        if self.peek() == ")":
            self.take()
        else:
            while True:
                usage = None
                if self.pos + 1 < len(self.tokens) and self.tokens[self.pos + 1] == ":":
                    usage = self.take()
                    if usage not in PARAMETER_USAGES:
                        raise DefError(f"unknown parameter usage '{usage}'")
                    self.take(":")
                indices = []
                self.type(indices)
                o.parameters.append((usage, indices))
                tok = self.take()
                if tok == ")":
                    break
                if tok != ",":
                    raise DefError(f"expected ',' or ')', got '{tok}'")
        if self.peek() == "->":
            self.take()
            o.return_type = []
            self.type(o.return_type)
        if self.peek() is not None:
            raise DefError(f"unexpected '{self.peek()}' after the signature")


def parse_line(line, lineno):
    # Operators may contain '|' themselves: the last two columns are the flags and the entry.
    parts = line.rsplit("|", 2)
    if len(parts) != 3:
        raise DefError("expected '<signature> | <flags> | <entry>'")
    sig, flags, entry = parts[0].strip(), parts[1], parts[2].strip()
    kind, _, rest = sig.partition(" ")
    if kind not in KINDS:
        raise DefError(f"unknown kind '{kind}'")
    rest = rest.strip()
    if kind in ("binary", "unary"):
        name, _, rest = rest.partition(" ")
    else:
        m = re.match(r"[A-Za-z_][A-Za-z0-9_]*", rest)
        if not m:
            raise DefError("missing name")
        name, rest = m.group(0), rest[m.end():]
    o = Overload(kind, name, lineno)
    o.signature = sig
    SignatureParser(tokenize(rest), o).parse()
    o.flags = [KIND_FLAG[kind]]
    for word in flags.split():
        if word not in FLAG_WORDS:
            raise DefError(f"unknown flag '{word}'")
        if FLAG_WORDS[word] in o.flags:
            raise DefError(f"flag '{word}' given twice")
        o.flags.append(FLAG_WORDS[word])
    if entry != "-":
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", entry):
            raise DefError(f"bad evaluation entry '{entry}'")
        o.const_eval = entry
    return o


def builtin_function_names():
    """The builtin::Function enumerators in order, from the builtin enumeration definitions."""
    names = []
    in_enum = False
    with open(BUILTINS_DEF) as f:
        for line in f:
            if line.startswith("enum "):
                in_enum = line.split()[1] == "Function"
                continue
            if in_enum and line.startswith(" ") and line.strip() and not line.strip().startswith("#"):
                names.append(line.split()[0])
    return names


def parse(path):
    tables = {"builtin": [], "binary": [], "unary": [], "ctorconv": []}
    with open(path) as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            try:
                o = parse_line(line, lineno)
            except DefError as e:
                sys.exit(f"{path}:{lineno}: {e}")
            rows = tables[KINDS[o.kind]]
            if not rows or rows[-1].name != o.name:
                if any(r.name == o.name for r in rows):
                    sys.exit(f"{path}:{lineno}: the overloads of '{o.name}' are not contiguous")
                rows.append(Row(KINDS[o.kind], o.name))
            rows[-1].overloads.append(o)
    expected = {
        "builtin": builtin_function_names(),
        "binary": BINARY_OPERATORS,
        "unary": UNARY_OPERATORS,
        "ctorconv": CTOR_CONV_TYPES,
    }
    for table, names in expected.items():
        got = [r.name for r in tables[table]]
        if got != names:
            missing = [n for n in names if n not in got]
            extra = [n for n in got if n not in names]
            sys.exit(f"{path}: rows of the {table} table out of order or incomplete "
                     f"(missing {missing}, unexpected {extra})")
    return tables


class Tables:
    """The packed arrays: matcher-index bytes, template, parameter and overload records."""

    def __init__(self, tables):
        self.bytes = []
        self.template_types = []
        self.template_numbers = []
        self.parameters = []  # (usage, byte offset)
        self.overloads = []   # dicts
        self.rows = {}        # table -> [(first overload, count, name)]
        for table in ("builtin", "binary", "unary", "ctorconv"):
            out = []
            for row in tables[table]:
                out.append((len(self.overloads), len(row.overloads), row.name))
                for o in row.overloads:
                    self.add_overload(o)
            self.rows[table] = out

    def add_string(self, indices):
        """Offset of `indices` in the byte array, appended unless it already occurs there."""
        n = len(indices)
        for i in range(len(self.bytes) - n + 1):
            if self.bytes[i:i + n] == indices:
                return i
        # Overlap with the tail of the array where possible.
        for k in range(min(n, len(self.bytes)) - 1, 0, -1):
            if self.bytes[-k:] == indices[:k]:
                start = len(self.bytes) - k
                self.bytes.extend(indices[k:])
                return start
        start = len(self.bytes)
        self.bytes.extend(indices)
        return start

    @staticmethod
    def add_run(records, run):
        if not run:
            return None
        n = len(run)
        for i in range(len(records) - n + 1):
            if records[i:i + n] == run:
                return i
        for k in range(min(n, len(records)) - 1, 0, -1):
            if records[-k:] == run[:k]:
                start = len(records) - k
                records.extend(run[k:])
                return start
        start = len(records)
        records.extend(run)
        return start

    def add_overload(self, o):
        params_start = len(self.parameters) if o.parameters else None
        for usage, indices in o.parameters:
            self.parameters.append((usage, self.add_string(indices)))
        self.overloads.append({
            "o": o,
            "template_types": self.add_run(self.template_types, list(o.template_types)),
            "template_numbers": self.add_run(self.template_numbers, list(o.template_numbers)),
            "parameters": params_start,
            "return": None if o.return_type is None else self.add_string(o.return_type),
        })


def check_limits(tables):
    """Checks what the record layout and the matchers can represent."""
    for table in tables.values():
        for row in table:
            if len(row.overloads) > 255:
                sys.exit(f"row '{row.name}' has more than 255 overloads")
            for o in row.overloads:
                where = f"{DEF_FILE}:{o.lineno}"
                if len(o.template_types) > NUM_TEMPLATE_TYPE_MATCHERS:
                    sys.exit(f"{where}: more than {NUM_TEMPLATE_TYPE_MATCHERS} template types")
                if len(o.template_numbers) > NUM_TEMPLATE_NUMBER_MATCHERS:
                    sys.exit(f"{where}: more than {NUM_TEMPLATE_NUMBER_MATCHERS} template numbers")
                if len(o.parameters) > 255:
                    sys.exit(f"{where}: too many parameters")
                for name, matcher in o.template_types:
                    if matcher != UNCONSTRAINED and matcher < NUM_TEMPLATE_TYPE_MATCHERS:
                        sys.exit(f"{where}: template '{name}' constrained by a template")


def spell_string(data, start):
    """The string at `start` as nested matcher names, e.g. Vec<N0, T0>; also checks that every
    index it reads is in range."""
    pos = start

    def read(kind):
        nonlocal pos
        if pos >= len(data):
            sys.exit(f"matcher string at {start} runs past the end of the bytes")
        index = data[pos]
        pos += 1
        matchers = TYPE_MATCHERS if kind == "type" else NUMBER_MATCHERS
        if index >= len(matchers) or (kind == "type" and index >= FIRST_CONSTRAINT_MATCHER):
            sys.exit(f"matcher string at {start}: {kind} index {index} out of range")
        name = matchers[index]
        if name.startswith("<"):
            return name[1:-1]
        if kind == "number":
            return name
        if name in ("Vec", "ModfResultVec", "FrexpResultVec"):
            args = [read("number"), read("type")]
        elif name == "Mat":
            args = [read("number"), read("number"), read("type")]
        elif name == "Ptr":
            args = [read("number"), read("type"), read("number")]
        elif name.startswith("TextureStorage"):
            args = [read("number"), read("number")]
        elif name in ONE_TYPE_ARG.values():
            args = [read("type")]
        else:
            args = []
        return name + ("<" + ", ".join(args) + ">" if args else "")

    return read("type")


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def generate(tables):
    check_limits(tables)
    t = Tables(tables)
    out = []
    w = out.append
    w("// Generated by gen_intrinsic_table.py from intrinsic_table.def. Do not edit; edit the")
    w("// definition file and run the generator instead.")
    w("//")
    w("// The constant overload tables of the intrinsic table. Included once, by intrinsic_table.cc,")
    w("// inside namespace vesk::resolver, after intrinsic_table_impl.h.")
    w("")
    w("// clang-format off")
    w("")
    # Matcher-index bytes, with the matcher each byte selects when read as a string start.
    w("const MatcherIndex kMatcherIndexBytes[] = {")
    for i, b in enumerate(t.bytes):
        w(f"    /* [{i}] */ {b},")
    w("};")
    w(f"const size_t kNumMatcherIndexBytes = {len(t.bytes)};")
    w("")
    w("const TemplateTypeRecord kTemplateTypeRecords[] = {")
    for i, (name, m) in enumerate(t.template_types):
        cls = "unconstrained" if m == UNCONSTRAINED else TYPE_MATCHERS[m]
        w(f"    /* [{i}] */ {{{c_string(name)}, {m}}},  // {cls}")
    w("};")
    w(f"const size_t kNumTemplateTypeRecords = {len(t.template_types)};")
    w("")
    w("const TemplateNumberRecord kTemplateNumberRecords[] = {")
    for i, (name, m) in enumerate(t.template_numbers):
        cls = "unconstrained" if m == UNCONSTRAINED else NUMBER_MATCHERS[m]
        w(f"    /* [{i}] */ {{{c_string(name)}, {m}}},  // {cls}")
    w("};")
    w(f"const size_t kNumTemplateNumberRecords = {len(t.template_numbers)};")
    w("")
    w("const ParameterRecord kParameterRecords[] = {")
    for i, (usage, offset) in enumerate(t.parameters):
        u = "kNone" if usage is None else "k" + "".join(p.capitalize() for p in usage.split("_"))
        w(f"    /* [{i}] */ {{sem::ParameterUsage::{u}, &kMatcherIndexBytes[{offset}]}},"
          f"  // {spell_string(t.bytes, offset)}")
    w("};")
    w(f"const size_t kNumParameterRecords = {len(t.parameters)};")
    w("")
    w("const OverloadRecord kOverloadRecords[] = {")
    for i, d in enumerate(t.overloads):
        o = d["o"]
        tt = "nullptr" if d["template_types"] is None else f"&kTemplateTypeRecords[{d['template_types']}]"
        tn = ("nullptr" if d["template_numbers"] is None
              else f"&kTemplateNumberRecords[{d['template_numbers']}]")
        ps = "nullptr" if d["parameters"] is None else f"&kParameterRecords[{d['parameters']}]"
        rt = "nullptr" if d["return"] is None else f"&kMatcherIndexBytes[{d['return']}]"
        bits = sum(1 << FLAG_BITS[f] for f in o.flags)
        flag_words = " ".join(f[1:] for f in o.flags)
        fn = "nullptr" if o.const_eval is None else f"&ConstEval::{o.const_eval}"
        ret = "" if d["return"] is None else f"  // returns {spell_string(t.bytes, d['return'])}"
        w(f"    // [{i}] {o.signature}")
        w(f"    {{{len(o.parameters)}, {len(o.template_types)}, {len(o.template_numbers)}, "
          f"{tt}, {tn},")
        w(f"     {ps}, {rt},{ret}")
        w(f"     OverloadFlags(0x{bits:x}), {fn}}},  // {flag_words}")
    w("};")
    w(f"const size_t kNumOverloadRecords = {len(t.overloads)};")
    for table, var in (("builtin", "kBuiltinFunctionTable"), ("binary", "kBinaryOperatorTable"),
                       ("unary", "kUnaryOperatorTable"),
                       ("ctorconv", "kConstructorConversionTable")):
        w("")
        w(f"const IntrinsicRecord {var}[] = {{")
        for i, (first, count, name) in enumerate(t.rows[table]):
            w(f"    /* [{i}] {name} */ {{{count}, &kOverloadRecords[{first}]}},")
        w("};")
        w(f"const size_t kNum{var[1:]}Rows = {len(t.rows[table])};")
    w("")
    w("// The rows of kConstructorConversionTable are indexed by CtorConvIntrinsic.")
    for i, name in enumerate(CTOR_CONV_TYPES):
        w(f"static_assert(static_cast<int32_t>(CtorConvIntrinsic::k{name[0].upper()}{name[1:]}) == "
          f"{i});")
    w("")
    w("// clang-format on")
    return "\n".join(out) + "\n"

def matcher_enumerator(name):
    """The enumerator of a matcher: kTemplateType0 for <T0>, kTemplateNumber0 for <N0>, kBool
    for Bool."""
    if name.startswith("<T"):
        return "kTemplateType" + name[2:-1]
    if name.startswith("<N"):
        return "kTemplateNumber" + name[2:-1]
    return "k" + name


def matcher_member(name):
    """The member of IntrinsicMatchers::Instances that holds the matcher `name`."""
    return matcher_enumerator(name)[1:].lower() + "_"


GENERATED_HEADER = [
    "// Generated by gen_intrinsic_table.py from its matcher lists. Do not edit; edit the lists",
    "// and run the generator instead.",
    "//",
]


def generate_index():
    out = list(GENERATED_HEADER)
    w = out.append
    w("// The indices of the type and number matchers. Included once, by intrinsic_table_data.h,")
    w("// inside namespace vesk::resolver.")
    w("")
    for ns, defs, count, what, doc in (
            ("type_matcher", TYPE_MATCHER_DEFS, len(TYPE_MATCHERS), "kNumTypeMatchers",
             ["/// The indices of MatcherArrays::type_matchers. The template-type matchers come",
              "/// first: index i stands for template type i of the overload being matched."]),
            ("number_matcher", NUMBER_MATCHER_DEFS, len(NUMBER_MATCHERS), "kNumNumberMatchers",
             ["/// The indices of MatcherArrays::number_matchers. Index i below "
              f"{NUM_TEMPLATE_NUMBER_MATCHERS} stands for template", "/// number i."])):
        out.extend(doc)
        w(f"namespace {ns} {{")
        w("enum Index : MatcherIndex {")
        index = 0
        for d in defs:
            if isinstance(d, str):
                for line in d.split("\n"):
                    w(f"    // {line}")
                continue
            w(f"    {matcher_enumerator(d[0])} = {index},")
            index += 1
        w("};")
        w(f"}}  // namespace {ns}")
        w("")
        w(f"/// The number of {ns.replace('_', ' ')}s")
        w(f"static constexpr size_t {what} = {count};")
        w("")
    return "\n".join(out).rstrip("\n") + "\n"


def generate_instances():
    out = list(GENERATED_HEADER)
    w = out.append
    w("// The members of IntrinsicMatchers::Instances: one object of each matcher class, and the")
    w("// function that points the matcher arrays at them. Included once, by intrinsic_matchers.cc,")
    w("// inside the definition of IntrinsicMatchers::Instances.")
    w("")
    for defs in (TYPE_MATCHER_DEFS, NUMBER_MATCHER_DEFS):
        for d in defs:
            if isinstance(d, str):
                continue
            name, cls = d
            init = ""
            if cls.endswith("}"):
                cls, _, init = cls.partition("{")
                init = "{" + init
            w(f"{cls} {matcher_member(name)}{init};")
    w("")
    w("/// Points every entry of `arrays` at its matcher.")
    w("void Fill(MatcherArrays& arrays) const {")
    for ns, defs, arr in (("type_matcher", TYPE_MATCHER_DEFS, "type_matchers"),
                          ("number_matcher", NUMBER_MATCHER_DEFS, "number_matchers")):
        for d in defs:
            if isinstance(d, str):
                continue
            w(f"    arrays.{arr}[{ns}::{matcher_enumerator(d[0])}] = &{matcher_member(d[0])};")
    w("}")
    return "\n".join(out) + "\n"


def main():
    check = "--check" in sys.argv[1:]
    outputs = ((OUT_FILE, generate(parse(DEF_FILE))), (INDEX_FILE, generate_index()),
               (INSTANCES_FILE, generate_instances()))
    stale = []
    for path, text in outputs:
        old = open(path).read() if os.path.exists(path) else None
        if old == text:
            continue
        if check:
            stale.append(os.path.basename(path))
        else:
            with open(path, "w") as out:
                out.write(text)
    if stale:
        sys.exit(f"out of date: {', '.join(stale)} (run gen_intrinsic_table.py)")


if __name__ == "__main__":
    main()
